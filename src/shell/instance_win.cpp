/*
 * Carries the arguments of a later start to the instance already running.
 * forward_to_first_instance finds that instance's window by class name and sends the encoded
 * arguments with WM_COPYDATA; instance_wnd_proc, running in the receiver, decodes and queues them
 * and posts the list's id to its own window. take_forwarded_args then fetches the list by that id.
 */
#include "shell/instance_win.hpp"

#include "shell/app_win.hpp"
#include "shell/instance.hpp"
#include "capture/snip.hpp"

namespace zorvek {

namespace {
ForwardedArgsQueue forwarded_args_queue;

// The full path of `path` against this process's working folder; the path
// itself when the system cannot make one.
std::wstring full_path(const std::wstring& path) {
    // Without a buffer the call returns the size including the NUL, while the second call returns
    // the length without it: for a.png in C:\pics, 14 and then 13.
    const DWORD need = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (need == 0) return path;
    std::wstring full(need, L'\0');
    const DWORD got = GetFullPathNameW(path.c_str(), need, full.data(), nullptr);
    // A result of need or more means the buffer no longer sufficed, so its content is not used.
    if (got == 0 || got >= need) return path;
    full.resize(got);
    return full;
}

std::wstring to_wstring(const std::u16string& s) { return std::wstring(s.begin(), s.end()); }
std::u16string to_u16(const std::wstring& s) { return std::u16string(s.begin(), s.end()); }
}  // namespace

HWND create_instance_window() {
    HINSTANCE module = GetModuleHandleW(nullptr);
    if (!module) return nullptr;
    WNDCLASSW wc{};
    wc.lpfnWndProc = instance_wnd_proc;
    wc.hInstance = module;
    wc.lpszClassName = INSTANCE_WINDOW_CLASS;
    RegisterClassW(&wc);  // a failure shows as the window creation failing
    return CreateWindowExW(0, INSTANCE_WINDOW_CLASS, L"Zorvek background", 0, 0, 0, 0, 0, nullptr, nullptr,
                           module, nullptr);
}

int forward_to_first_instance(std::vector<std::wstring> args, HANDLE mutex) {
    make_edit_path_absolute(args, full_path);
    HWND first = nullptr;
    // Waits up to 20 * 50 ms, about a second, for the window to appear; without one nothing is
    // sent and the result is still 0.
    for (int attempt = 0; attempt < INSTANCE_FIND_ATTEMPTS && !first; ++attempt) {
        first = FindWindowW(INSTANCE_WINDOW_CLASS, nullptr);
        if (!first) Sleep(INSTANCE_FIND_RETRY_MS);
    }
    if (first) {
        DWORD pid = 0;
        GetWindowThreadProcessId(first, &pid);
        // Windows restricts which processes may take the foreground, so this start passes its
        // permission on before sending.
        if (pid != 0) AllowSetForegroundWindow(pid);
        std::vector<std::u16string> units;
        for (const auto& a : args) units.push_back(to_u16(a));
        const std::u16string buffer = encode_forward_args(units);
        COPYDATASTRUCT cds{};
        cds.dwData = FORWARD_ARGS_TAG;
        cds.cbData = DWORD(buffer.size() * sizeof(char16_t));
        cds.lpData = buffer.empty() ? nullptr : const_cast<char16_t*>(buffer.data());
        // On failure or timeout, a bare message with id 0 is posted instead, without this start's
        // arguments.
        if (!SendMessageTimeoutW(first, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds), SMTO_ABORTIFHUNG,
                                 FORWARD_SEND_TIMEOUT_MS, nullptr))
            PostMessageW(first, WM_FORWARDED_ARGS, 0, 0);
    }
    if (mutex) CloseHandle(mutex);
    return 0;
}

std::optional<std::vector<std::wstring>> take_forwarded_args(WPARAM id) { return forwarded_args_queue.take(id); }

LRESULT CALLBACK instance_wnd_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    // The instance window also carries the main loop's own messages, so they
    // reach their handlers from inside any message loop.
    if (is_main_loop_message(message)) {
        deliver_main_message(window, message, wparam, lparam);
        return 0;
    }
    if (message != WM_COPYDATA) return DefWindowProcW(window, message, wparam, lparam);
    const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
    if (!cds || cds->dwData != FORWARD_ARGS_TAG) return 0;
    std::vector<std::wstring> args;
    // The sender's data is valid only during this call, so it is copied before returning.
    for (const auto& piece : decode_forward_args(cds->lpData, cds->cbData)) args.push_back(to_wstring(piece));
    const uint64_t id = forwarded_args_queue.push(std::move(args));
    // Posting lets the sender continue before the list is handled.
    PostMessageW(window, WM_FORWARDED_ARGS, WPARAM(id), 0);
    return 1;
}

}  // namespace zorvek
