// Stand-ins for the hotkey thread, the capture worker and the snip
// controller, with the least behaviour that lets start-up and the main loop
// run. Replaced by the real modules.
#include <thread>

#include "app_win.hpp"
#include "capture_win.hpp"
#include "editor_win.hpp"
#include "hotkey.hpp"
#include "hotkey_win.hpp"
#include "snip_win.hpp"
#include "toast_win.hpp"

namespace zorvek {

std::atomic<uint32_t> hook_modifiers{0};
std::atomic<uint32_t> hook_key{0};
std::atomic<bool> hook_reset{false};
std::atomic<bool> hook_bypass{false};
std::atomic<bool> capture_pending{false};
std::atomic<DWORD> hotkey_thread_id{0};
std::atomic<bool> capture_ready{false};

// None for every pair, so no shortcut is turned down.
std::optional<std::string> validate_hotkey(uint32_t, uint32_t) { return std::nullopt; }

// None means the message was posted; otherwise the caller gets the system error as an HRESULT.
std::optional<HRESULT> post_window_message(HWND window, UINT message, WPARAM wparam) {
    if (PostMessageW(window, message, wparam, 0)) return std::nullopt;
    return HRESULT_FROM_WIN32(GetLastError());
}

// Letters and digits have key codes equal to their characters: 0x41 gives "A", while 0x70 gives
// "Key 0x70". The longest result, with eight hex digits, takes 15 of the 16 bytes.
std::string key_display_name(uint32_t key) {
    if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9')) return std::string(1, char(key));
    char buf[16];
    snprintf(buf, sizeof buf, "Key 0x%02X", unsigned(key));
    return buf;
}

std::string format_hotkey(uint32_t modifiers, uint32_t key) {
    std::string text;
    // The list fixes the order of the names whatever the bit values: modifiers 6 with key S gives
    // "Ctrl+Shift+S".
    for (auto [bit, name] : {std::pair{8u, "Win"}, {2u, "Ctrl"}, {4u, "Shift"}, {1u, "Alt"}})
        if (modifiers & bit) text += std::string(name) + "+";
    return text + key_display_name(key);
}

void hotkey_thread_main(Sender<HotkeyStartReport> report, Sender<CaptureRequest> requests) {
    MSG msg;
    // Peeking creates the thread's message queue. It must exist before the id is published, or a
    // message posted to the thread could fail.
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
    hotkey_thread_id.store(GetCurrentThreadId());
    report.try_send(HotkeyStartReport{});
    // Ends on WM_QUIT, which returns 0, or on an error, which returns -1.
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    }
    (void)requests;
}

void capture_worker_main(Receiver<CaptureRequest> requests) {
    // Takes and drops requests until recv yields nothing.
    while (requests.recv()) {
    }
}

void on_capture_ready(AppState&) { capture_ready.store(false); }
void start_snip(AppState&, std::optional<PreGrab>) {}
void on_overlay_done(AppState&) {}
void on_overlay_cancel(AppState&) {}

// The first of the two flags in the list decides. "--edit" as the last argument opens nothing and
// shows no toast.
void handle_activation(AppState& state, std::vector<std::wstring> args, bool forwarded) {
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == L"--edit") {
            if (i + 1 < args.size()) open_image_in_editor(state, args[i + 1]);
            return;
        }
        if (args[i] == L"--background") return;
    }
    show_running_toast(forwarded);
}

void open_image_in_editor(AppState& state, const std::filesystem::path& path) {
    // While a snip or editor is active the path waits in the queue, at most once.
    if (state.snip_active || state.editor_window) {
        for (const auto& queued : state.pending_editor_paths)
            if (queued == path) return;
        state.pending_editor_paths.push_back(path);
        return;
    }
    // The editor gets an empty bitmap; the path appears only in its title.
    state.editor_window = open_editor(new Bitmap{}, state.config);
    if (state.editor_window) SetWindowTextW(state.editor_window, (L"Zorvek Editor - " + path.wstring()).c_str());
}

}  // namespace zorvek
