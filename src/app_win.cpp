/*
 * Carries the main thread from process start to exit. app_main claims the instance mutex or
 * forwards its arguments to the instance that holds it, then starts the capture and hotkey
 * threads, the tray and the updater before it fills AppState and enters run_main_loop. Each turn
 * of that loop handles messages, polls the sources that post none, and sleeps briefly. Nested
 * modal loops pass their messages through dispatch_modal_message, which keeps the main loop's ids
 * so that handle_main_message still acts on them one turn later. hotkey_armed is cleared by
 * ModalScope and set again when a dialog or editor closes with no snip active.
 */
#include "app_win.hpp"

#include <gdiplus.h>
#include <ole2.h>
#include <shellapi.h>
#include <shobjidl.h>

#include <cstdio>
#include <system_error>
#include <thread>

#include "capture_win.hpp"
#include "editor_win.hpp"
#include "hotkey.hpp"
#include "hotkey_win.hpp"
#include "instance_win.hpp"
#include "library_win.hpp"
#include "ocr_service.hpp"
#include "snip_win.hpp"
#include "text.hpp"
#include "toast_win.hpp"
#include "tray_win.hpp"
#include "update_win.hpp"

namespace zorvek {

DWORD main_thread_id = 0;
ULONG_PTR gdiplus_token = 0;
std::atomic<bool> hotkey_armed{true};
std::atomic<bool> auto_update_enabled{true};

AppState::AppState() = default;
AppState::~AppState() = default;

std::optional<std::string> save_app_config(const AppState& state) { return save_config(state.config, state.config_file); }

// ---- errors and boxes ----------------------------------------------------------

namespace {

std::wstring hex_hresult(HRESULT hr) {
    wchar_t buf[16];
    // The cast keeps negative HRESULTs printable with %X: access denied gives 0x80070005. Prefix,
    // eight digits and terminator fill 11 of the 16 characters.
    swprintf(buf, 16, L"0x%08X", static_cast<unsigned>(hr));
    return buf;
}

std::wstring message_text(DWORD code) {
    wchar_t* text = nullptr;
    // With ALLOCATE_BUFFER the function stores a pointer to its own buffer, hence the cast of
    // &text. IGNORE_INSERTS leaves placeholders such as %1 alone, because no arguments are passed
    // for them.
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    // An unknown code gives an empty string, which both error-text functions take as the sign to
    // show the hex value alone. The copy is made before the system's buffer is freed, and the line
    // break that system messages end with is trimmed below.
    std::wstring out = n && text ? std::wstring(text, n) : std::wstring();
    if (text) LocalFree(text);
    while (!out.empty() && iswspace(out.back())) out.pop_back();
    return out;
}

std::wstring widen(const std::string& utf8) {
    auto u16 = utf8_to_utf16(utf8);
    // Text that is not valid UTF-8 is widened byte by byte, so its ASCII part stays readable in
    // the box.
    if (!u16) return std::wstring(utf8.begin(), utf8.end());
    return std::wstring(u16->begin(), u16->end());
}

constexpr const wchar_t* BOX_CAPTION = L"Zorvek Hotkey";

void show_box_a(DWORD error) {
    const std::wstring text = L"Zorvek could not start: " + system_error_text(error);
    MessageBoxW(nullptr, text.c_str(), BOX_CAPTION, MB_ICONWARNING | MB_TOPMOST);
}

void show_box_b(const std::wstring& reason) {
    const std::wstring text = L"The capture shortcut could not start: " + reason;
    MessageBoxW(nullptr, text.c_str(), BOX_CAPTION, MB_ICONWARNING | MB_TOPMOST);
}

}  // namespace

void set_thread_name(std::thread& thread, const wchar_t* name) {
    using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
    // Looked up at run time, once, so the program also loads on a Windows without this function;
    // there fn is null and the thread stays unnamed.
    static auto fn = reinterpret_cast<SetDescription>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetThreadDescription")));
    if (fn) fn(pthread_gethandle(thread.native_handle()), name);
}

std::wstring hresult_error_text(HRESULT hr) {
    const std::wstring text = message_text(static_cast<DWORD>(hr));
    return text.empty() ? hex_hresult(hr) : text + L" (" + hex_hresult(hr) + L")";
}

std::wstring system_error_text(DWORD error) {
    // The text is looked up by the plain Win32 code but the number shown is its HRESULT form:
    // error 5 is displayed with 0x80070005.
    const HRESULT hr = HRESULT_FROM_WIN32(error);
    const std::wstring text = message_text(error);
    return text.empty() ? hex_hresult(hr) : text + L" (" + hex_hresult(hr) + L")";
}

std::vector<std::wstring> launch_arguments() {
    int count = 0;
    // The array and its strings are one allocation, so a single LocalFree releases both once they
    // are copied. On failure argv is null and the result is empty, as if no arguments were given.
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::wstring> args;
    for (int i = 1; argv && i < count; ++i) args.emplace_back(argv[i]);
    if (argv) LocalFree(argv);
    return args;
}

// ---- modal loops ---------------------------------------------------------------

namespace {

// Main-thread only: thread messages a nested loop took for the main loop.
std::deque<MSG> held_messages;

// These ids must match the cases of handle_main_message. An id handled there but missing here
// would be lost whenever a modal loop happened to take it.
bool is_main_loop_message(UINT id) {
    switch (id) {
        case WM_OVERLAY_DONE:
        case WM_OVERLAY_CANCEL:
        case WM_EDITOR_CLOSED:
        case WM_GALLERY_SHOW:
        case WM_GALLERY_CLOSED:
        case WM_GALLERY_OPEN_ITEM:
        case WM_CAPTURE_READY:
        case WM_FORWARDED_ARGS:
            return true;
    }
    return false;
}

}  // namespace

bool dispatch_modal_message(const MSG& msg) {
    if (msg.message == WM_QUIT) {
        // The nested loop has already removed WM_QUIT from the queue, so it is posted again with
        // the same exit code for the loop outside.
        PostQuitMessage(static_cast<int>(msg.wParam));
        return false;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
    if (is_main_loop_message(msg.message)) held_messages.push_back(msg);
    return true;
}

std::vector<MSG> take_held_messages() {
    // Copying and clearing first means that a message held while these are being handled, for
    // example because a handler opens a dialog, goes into the emptied queue and waits for the next
    // turn.
    std::vector<MSG> out(held_messages.begin(), held_messages.end());
    held_messages.clear();
    return out;
}

// The destructor looks at snip_active at that moment rather than restoring the old value, so a
// snip that began meanwhile keeps the hotkey off. The state must outlive the scope, which holds
// only a reference.
ModalScope::ModalScope(const AppState& state) : state_(state) { hotkey_armed.store(false, std::memory_order_relaxed); }
ModalScope::~ModalScope() { hotkey_armed.store(!state_.snip_active, std::memory_order_relaxed); }

// ---- the main loop ---------------------------------------------------------------

namespace {

// Opens the first queued image once nothing else is busy.
void serve_deferred_request(AppState& state) {
    // One path is served per call. The others wait for the next overlay or editor message, as
    // handle_main_message calls this only after those.
    if (state.snip_active || state.editor_window || state.pending_editor_paths.empty()) return;
    // The path leaves the queue before the image is opened, so the queue is already consistent
    // should the call below change it.
    std::filesystem::path path = std::move(state.pending_editor_paths.front());
    state.pending_editor_paths.pop_front();
    open_image_in_editor(state, path);
}

void on_editor_closed(AppState& state) {
    // Without pending settings the config is neither changed nor written to disk.
    std::optional<EditorSettings> settings = take_pending_editor_settings();
    state.editor_window = nullptr;
    if (settings) {
        Config& c = state.config;
        c.editor_color = settings->editor_color;
        c.editor_width = settings->editor_width;
        c.editor_font_size = settings->editor_font_size;
        c.editor_font = std::move(settings->editor_font);
        c.recent_colors = std::move(settings->recent_colors);
        c.editor_bold = settings->editor_bold;
        save_app_config(state);
    }
    hotkey_armed.store(!state.snip_active, std::memory_order_relaxed);
}

void drain_toast_activations(AppState& state) {
    // Takes every waiting click in turn. A click with a path opens that image; otherwise an open
    // editor is brought forward, and failing that the last capture is opened. With none of these
    // the click is simply used up.
    while (auto activation = pop_toast_activation()) {
        if (activation->path) {
            open_image_in_editor(state, *activation->path);
        } else if (state.editor_window) {
            // During a snip the click has no effect, so the editor does not come up over the
            // running selection.
            if (!state.snip_active) {
                ShowWindow(state.editor_window, SW_RESTORE);
                SetForegroundWindow(state.editor_window);
            }
        } else if (state.last_capture) {
            // The editor gets its own copy, so last_capture is still there for a later click.
            state.editor_window = open_editor(new Bitmap(*state.last_capture), state.config);
        }
    }
}

}  // namespace

void handle_main_message(AppState& state, const MSG& msg) {
    switch (msg.message) {
        case WM_OVERLAY_DONE:
            on_overlay_done(state);
            serve_deferred_request(state);
            break;
        case WM_OVERLAY_CANCEL:
            on_overlay_cancel(state);
            serve_deferred_request(state);
            break;
        case WM_EDITOR_CLOSED:
            on_editor_closed(state);
            serve_deferred_request(state);
            break;
        case WM_GALLERY_SHOW:
            // The request is dropped, not queued, when the gallery is switched off, an editor is
            // open or a gallery window already exists.
            if (state.config.gallery_enabled && !state.editor_window && !gallery_window_exists())
                show_gallery(state.main_thread_id, state.config.screenshots_dir);
            break;
        case WM_GALLERY_CLOSED:
            set_sentinel_mode(SentinelMode::Hidden, 0);
            break;
        case WM_GALLERY_OPEN_ITEM:
            // The exchange empties the request as it reads it, so a second message for the same
            // item finds nothing and does nothing.
            if (auto path = std::exchange(gallery_open_request, std::nullopt)) {
                close_gallery();
                open_image_in_editor(state, *path);
            }
            break;
        case WM_CAPTURE_READY:
            on_capture_ready(state);
            break;
        case WM_FORWARDED_ARGS:
            // True marks arguments that came from another launch; app_main passes false for its
            // own.
            handle_activation(state, pop_forwarded_args(), true);
            break;
    }
}

namespace {

void run_main_loop(AppState& state) {
    for (;;) {
        // 1. Messages: first those a modal loop held, then the queue.
        for (const MSG& held : take_held_messages()) handle_main_message(state, held);
        MSG msg;
        // The null window filter fetches both window messages and thread messages. The held ones
        // above were dispatched by the modal loop already, so they only need handling.
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) return;
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
            // Thread messages have no window, so DispatchMessageW does nothing with them; they
            // take effect here.
            handle_main_message(state, msg);
        }
        // 2. Toast clicks, which post no message.
        drain_toast_activations(state);
        // 3. The OCR engine goes after two idle minutes.
        unload_idle_ocr_engine(state.editor_window != nullptr, state.snip_active);
        // 4. The "New Snip" deadline.
        if (state.new_snip_deadline && std::chrono::steady_clock::now() >= *state.new_snip_deadline) {
            // Cleared before the snip starts, so that one deadline starts one snip.
            state.new_snip_deadline.reset();
            start_snip(state, std::nullopt);
        }
        // 5. Updates.
        run_install_gate(state);
        // 6. A PreGrab whose message a modal loop took is still served.
        if (capture_ready.load(std::memory_order_relaxed)) on_capture_ready(state);
        // 7. Tray menu and icon.
        handle_tray_events(state);
        // 8. Wait for input or a short time-out.
        const DWORD wait = state.new_snip_deadline ? 20 : 100;
        // The time-out sets the pace of the polled steps above: about every 100 ms normally, 20 ms
        // while a deadline is pending so that the snip starts close to its time.
        // MWMO_INPUTAVAILABLE also returns for input already in the queue, which would otherwise
        // wait for the time-out.
        MsgWaitForMultipleObjectsEx(0, nullptr, wait, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    }
}

}  // namespace

// ---- start-up --------------------------------------------------------------------

int app_main() {
    // 1.
    SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    // 2-3.
    HANDLE instance_mutex = CreateMutexW(nullptr, FALSE, INSTANCE_MUTEX_NAME);
    // Read at once, before another call can overwrite it. CreateMutexW also succeeds when the
    // mutex exists, and only this code tells the two cases apart.
    const DWORD mutex_error = GetLastError();
    if (!instance_mutex || instance_mutex == INVALID_HANDLE_VALUE) {
        show_box_a(mutex_error);
        return 0;
    }
    std::vector<std::wstring> args = launch_arguments();
    if (mutex_error == ERROR_ALREADY_EXISTS) return forward_to_first_instance(args, instance_mutex);
    // 4.
    if (!create_instance_window()) {
        show_box_a(GetLastError());
        return 0;
    }
    // 5-7.
    SetCurrentProcessExplicitAppUserModelID(L"Zorvek.Zorvek");
    OleInitialize(nullptr);
    Gdiplus::GdiplusStartupInput gdiplus_input;
    Gdiplus::GdiplusStartup(&gdiplus_token, &gdiplus_input, nullptr);
    // 8.
    register_for_toasts();
    // 9.
    const std::filesystem::path config_file = config_path();
    LoadedConfig loaded = load_config(config_file, default_config());
    // 10.
    const DWORD main_id = GetCurrentThreadId();
    MSG probe;
    // Peeking makes the system create this thread's message queue. It has to exist before the id
    // is published and the threads start, because posting to a thread without a queue fails.
    PeekMessageW(&probe, nullptr, 0, 0, PM_NOREMOVE);
    main_thread_id = main_id;
    // 11.
    {
        auto [report_tx, report_rx] = make_channel<HotkeyStartReport>();
        auto [request_tx, request_rx] = make_channel<CaptureRequest>(1);
        try {
            std::thread worker(capture_worker_main, std::move(request_rx));
            // Must come before detach, after which the thread object no longer has a handle to
            // name.
            set_thread_name(worker, L"snip-capture");
            worker.detach();
        } catch (const std::system_error& e) {
            show_box_b(L"Failed to start capture worker: " + widen(e.code().message()) + L" (os error " +
                       std::to_wstring(e.code().value()) + L")");
            CloseHandle(instance_mutex);
            return 0;
        }
        std::chrono::steady_clock::time_point started;
        try {
            std::thread hotkey(hotkey_thread_main, std::move(report_tx), std::move(request_tx));
            started = std::chrono::steady_clock::now();
            hotkey.detach();
        } catch (const std::system_error& e) {
            show_box_b(L"Failed to start the global hotkey listener: " + widen(e.code().message()) +
                       L" (os error " + std::to_wstring(e.code().value()) + L")");
            CloseHandle(instance_mutex);
            return 0;
        }
        // The time allowed counts from the thread's launch, not from this call. Start-up goes no
        // further until the listener has reported success.
        std::optional<HotkeyStartReport> report =
            report_rx.recv_until(started + std::chrono::seconds(HOTKEY_START_TIMEOUT_SECS));
        if (!report) {
            show_box_b(L"Timed out while starting the global hotkey listener.");
            CloseHandle(instance_mutex);
            return 0;
        }
        if (report->error) {
            show_box_b(widen(*report->error));
            CloseHandle(instance_mutex);
            return 0;
        }
    }
    // 12.
    Config config = std::move(loaded.config);
    // Checked before the stores below, so a rejected shortcut ends start-up without being handed
    // to the hook.
    if (auto rejected = validate_hotkey(config.hotkey_modifiers, config.hotkey_key)) {
        show_box_b(widen(*rejected));
        CloseHandle(instance_mutex);
        return 0;
    }
    // 13.
    hook_modifiers.store(config.hotkey_modifiers & 0xF, std::memory_order_relaxed);
    hook_key.store(config.hotkey_key, std::memory_order_relaxed);
    // Stored last and with release order: a reader that sees true through an acquire load also
    // sees the key and modifiers stored above. The mask there keeps the low four bits, so 0x13
    // would be stored as 0x3.
    hook_reset.store(true, std::memory_order_release);
    // 14.
    TrayMenuPtr tray = start_tray(config, config_file);
    if (!tray) return 0;  // start_tray reported why
    // 15.
    std::optional<Receiver<ReadyInstaller>> update_receiver = start_update_thread();
    set_auto_update_item_enabled(*tray, update_receiver.has_value());
    // 16.
    AppState state;
    // The config and tray are moved only now, because the steps above still use them.
    state.config = std::move(config);
    state.config_file = config_file;
    state.tray_menu = std::move(tray);
    state.update_receiver = std::move(update_receiver);
    state.main_thread_id = main_thread_id;
    // 17.
    if (loaded.was_updated && args.empty()) {
        // The notice replaces the normal activation only when there are no arguments; a launch
        // with arguments goes to handle_activation even right after an update.
        show_updated_toast();
    } else {
        handle_activation(state, std::move(args), false);
    }
    // 18.
    run_main_loop(state);
    // Only the install gate's WM_QUIT gets here.
    state.tray_menu.reset();
    // Closed after the tray is gone. Once no process holds a handle the mutex disappears, and the
    // next launch counts as the first instance.
    CloseHandle(instance_mutex);
    return 0;
}

}  // namespace zorvek
