#include "shell/app_win.hpp"

#include <gdiplus.h>
#include <ole2.h>
#include <shellapi.h>
#include <shobjidl.h>

#include <cstdio>
#include <system_error>
#include <thread>

#include "capture/capture_win.hpp"
#include "shell/editor_win.hpp"
#include "library/gallery_win.hpp"
#include "shell/hotkey.hpp"
#include "shell/hotkey_win.hpp"
#include "shell/instance_win.hpp"
#include "ocr_service.hpp"
#include "capture/snip_win.hpp"
#include "base/save_writer.hpp"
#include "base/text.hpp"
#include "shell/toast_win.hpp"
#include "shell/tray_win.hpp"
#include "update_win.hpp"

namespace zorvek {

DWORD main_thread_id = 0;
ULONG_PTR gdiplus_token = 0;
std::atomic<bool> hotkey_armed{true};
std::atomic<bool> auto_update_enabled{true};

AppState::AppState() = default;
AppState::~AppState() = default;

void save_app_config(const AppState& state) { save_config_in_background(state.config, state.config_file, save_writer()); }

// ---- errors and boxes ----------------------------------------------------------

namespace {

std::wstring hex_hresult(HRESULT hr) {
    wchar_t buf[16];
    swprintf(buf, 16, L"0x%08X", static_cast<unsigned>(hr));
    return buf;
}

std::wstring message_text(DWORD code) {
    wchar_t* text = nullptr;
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring out = n && text ? std::wstring(text, n) : std::wstring();
    if (text) LocalFree(text);
    while (!out.empty() && iswspace(out.back())) out.pop_back();
    return out;
}

std::wstring widen(const std::string& utf8) {
    auto u16 = utf8_to_utf16(utf8);
    if (!u16) return std::wstring(utf8.begin(), utf8.end());
    return std::wstring(u16->begin(), u16->end());
}

constexpr const wchar_t* BOX_CAPTION = L"Zorvek Hotkey";

void set_thread_description(HANDLE thread, const wchar_t* name) {
    using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
    static auto fn = reinterpret_cast<SetDescription>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetThreadDescription")));
    if (fn) fn(thread, name);
}

// The start-up warning box: no owner, topmost.
void show_start_up_box(const std::wstring& text) {
    MessageBoxW(nullptr, text.c_str(), BOX_CAPTION, MB_ICONWARNING | MB_TOPMOST);
}

void show_box_a(DWORD error) { show_start_up_box(L"Zorvek could not start: " + system_error_text(error)); }

void show_box_b(const std::wstring& reason) { show_start_up_box(L"The capture shortcut could not start: " + reason); }

// Starts a detached thread running `body`; 0, or the system's error code
// when the thread could not be created.
template <class Body>
DWORD start_thread(Body body, const wchar_t* name) {
    auto* boxed = new (std::nothrow) Body(std::move(body));
    if (!boxed) return ERROR_NOT_ENOUGH_MEMORY;
    const auto entry = [](LPVOID param) -> DWORD {
        std::unique_ptr<Body> owned(static_cast<Body*>(param));
        (*owned)();
        return 0;
    };
    HANDLE thread = CreateThread(nullptr, 0, entry, boxed, 0, nullptr);
    if (!thread) {
        const DWORD error = GetLastError();
        delete boxed;
        return error != 0 ? error : ERROR_GEN_FAILURE;
    }
    if (name) set_thread_description(thread, name);
    CloseHandle(thread);
    return 0;
}

}  // namespace

void set_thread_name(std::thread& thread, const wchar_t* name) {
    set_thread_description(pthread_gethandle(thread.native_handle()), name);
}

std::wstring hresult_error_text(HRESULT hr) {
    const std::wstring text = message_text(static_cast<DWORD>(hr));
    return text.empty() ? hex_hresult(hr) : text + L" (" + hex_hresult(hr) + L")";
}

std::wstring os_error_reason(DWORD error) {
    return message_text(error) + L" (os error " + std::to_wstring(error) + L")";
}

std::wstring system_error_text(DWORD error) {
    const HRESULT hr = HRESULT_FROM_WIN32(error);
    const std::wstring text = message_text(error);
    return text.empty() ? hex_hresult(hr) : text + L" (" + hex_hresult(hr) + L")";
}

void end_process_now() {
    // A save another program still blocks is not waited for, only told.
    save_writer().log_unlanded_saves();
    TerminateProcess(GetCurrentProcess(), 0);
    // Not reached: a process can always end itself.
    ExitProcess(0);
}

std::vector<std::wstring> launch_arguments() {
    int count = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::wstring> args;
    for (int i = 1; argv && i < count; ++i) args.emplace_back(argv[i]);
    if (argv) LocalFree(argv);
    return args;
}

// ---- main-loop messages ------------------------------------------------------------

namespace {

// Main-thread only, like everything the handlers touch.
HWND g_main_message_window = nullptr;
AppState* g_bound_state = nullptr;
int g_handler_depth = 0;
int g_modal_scopes = 0;
std::deque<MSG> g_held_messages;
// Counts deliveries, so the dispatcher can tell whether a window procedure
// already handed a message on.
unsigned g_deliveries = 0;

void run_handler(const MSG& msg) {
    ++g_handler_depth;
    handle_main_message(*g_bound_state, msg);
    --g_handler_depth;
}

}  // namespace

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

void set_main_message_window(HWND window) { g_main_message_window = window; }
HWND main_message_window() { return g_main_message_window; }

bool post_main_message(UINT message, WPARAM wparam, LPARAM lparam) {
    const HWND window = g_main_message_window;
    return window != nullptr && PostMessageW(window, message, wparam, lparam) != FALSE;
}

void deliver_main_message(const MSG& msg) {
    ++g_deliveries;
    if (!g_bound_state || g_handler_depth > 0) {
        g_held_messages.push_back(msg);
        return;
    }
    run_handler(msg);
    run_held_main_messages();
}

void deliver_main_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    MSG msg{};
    msg.hwnd = window;
    msg.message = message;
    msg.wParam = wparam;
    msg.lParam = lparam;
    deliver_main_message(msg);
}

void run_held_main_messages() {
    if (!g_bound_state || g_handler_depth > 0) return;
    while (!g_held_messages.empty()) {
        const MSG msg = g_held_messages.front();
        g_held_messages.pop_front();
        run_handler(msg);
    }
}

MainLoopBinding::MainLoopBinding(AppState& state) { g_bound_state = &state; }
MainLoopBinding::~MainLoopBinding() { g_bound_state = nullptr; }

void dispatch_main_thread_message(const MSG& msg) {
    const unsigned before = g_deliveries;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
    if (g_deliveries == before && is_main_loop_message(msg.message)) deliver_main_message(msg);
}

bool dispatch_modal_message(const MSG& msg) {
    if (msg.message == WM_QUIT) {
        PostQuitMessage(static_cast<int>(msg.wParam));
        return false;
    }
    dispatch_main_thread_message(msg);
    return true;
}

std::vector<MSG> take_held_messages() {
    std::vector<MSG> out(g_held_messages.begin(), g_held_messages.end());
    g_held_messages.clear();
    return out;
}

ModalScope::ModalScope(const AppState& state) : state_(state) {
    ++g_modal_scopes;
    hotkey_armed.store(false, std::memory_order_relaxed);
}
ModalScope::~ModalScope() {
    --g_modal_scopes;
    rearm_hotkey(state_);
}

void rearm_hotkey(const AppState& state) {
    hotkey_armed.store(!state.snip_active && g_modal_scopes == 0, std::memory_order_relaxed);
}

// ---- the main loop ---------------------------------------------------------------

namespace {

// Opens the first queued image once nothing else is busy.
void serve_deferred_request(AppState& state) {
    if (state.snip_active || state.editor_window || state.pending_editor_paths.empty()) return;
    std::filesystem::path path = std::move(state.pending_editor_paths.front());
    state.pending_editor_paths.pop_front();
    open_image_in_editor(state, path);
}

// wParam 1: an editor could not be opened; the editor that may have opened
// since stays the open one.
void on_editor_closed(AppState& state, WPARAM nothing_was_open) {
    std::optional<EditorSettings> settings = take_pending_editor_settings();
    if (!nothing_was_open) state.editor_window = nullptr;
    if (settings) {
        apply_editor_settings(state.config, std::move(*settings));
        save_app_config(state);
    }
    rearm_hotkey(state);
}

}  // namespace

void drain_toast_activations(AppState& state) {
    while (auto activation = pop_toast_activation()) {
        if (activation->path) {
            open_image_in_editor(state, *activation->path);
        } else if (state.editor_window) {
            if (!state.snip_active) {
                ShowWindow(state.editor_window, SW_RESTORE);
                SetForegroundWindow(state.editor_window);
            }
        } else if (state.last_capture) {
            state.editor_window = open_editor(new Bitmap(*state.last_capture), state.config);
        }
    }
}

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
            on_editor_closed(state, msg.wParam);
            serve_deferred_request(state);
            break;
        case WM_GALLERY_SHOW:
        case WM_GALLERY_CLOSED:
        case WM_GALLERY_OPEN_ITEM:
            handle_gallery_message(state, msg.message);
            break;
        case WM_CAPTURE_READY:
            on_capture_ready(state);
            break;
        case WM_FORWARDED_ARGS:
            if (auto args = take_forwarded_args(msg.wParam)) handle_activation(state, std::move(*args), true);
            break;
    }
}

namespace {

constexpr DWORD LOOP_WAIT_MS = 100;
constexpr DWORD NEW_SNIP_WAIT_MS = 20;

// Main thread only: set while the polled steps run, so a modal loop opened
// by one of them (a tray command's box or dialog) does not run them again.
bool g_polled_steps_running = false;

// Steps 2 to 7 of a turn: what no message announces. With `requests_only`
// only what the user asked for is served (toast clicks, "New Snip", a
// capture, the tray); updates and the engine's unloading wait for the loop.
void run_polled_steps(AppState& state, bool requests_only) {
    g_polled_steps_running = true;
    // 2. Toast clicks, which post no message.
    drain_toast_activations(state);
    // 3. The OCR engine goes after two idle minutes.
    if (!requests_only) unload_idle_ocr_engine(state.editor_window != nullptr, state.snip_active);
    // 4. The "New Snip" deadline.
    if (state.new_snip_deadline && std::chrono::steady_clock::now() >= *state.new_snip_deadline) {
        state.new_snip_deadline.reset();
        start_snip(state, std::nullopt);
    }
    // 5. Updates.
    if (!requests_only) run_install_gate(state);
    // 6. A PreGrab whose message a modal loop took is still served.
    if (capture_ready.load(std::memory_order_relaxed)) on_capture_ready(state);
    // 7. Tray menu and icon.
    handle_tray_events(state);
    g_polled_steps_running = false;
}

// The timer of the start-up box: its modal loop dispatches this, so the
// tray, toast clicks and "New Snip" are served while the box is open, not
// when it closes.
void CALLBACK poll_while_start_up_box_is_open(HWND, UINT, UINT_PTR, DWORD) {
    if (!g_bound_state || g_handler_depth > 0 || g_polled_steps_running) return;
    run_polled_steps(*g_bound_state, true);
}

// The start-up warning about rejected settings, with the main loop's work
// going on while it is open: its messages through the binding, the rest
// through the box's timer.
void show_start_up_notice(AppState& state, const std::wstring& text) {
    MainLoopBinding binding(state);
    const UINT_PTR timer = SetTimer(nullptr, 0, NEW_SNIP_WAIT_MS, poll_while_start_up_box_is_open);
    show_start_up_box(text);
    if (timer) KillTimer(nullptr, timer);
}

void run_main_loop(AppState& state) {
    MainLoopBinding binding(state);
    for (;;) {
        // 1. Messages: first those held before the loop ran, then the queue.
        run_held_main_messages();
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) return;
            dispatch_main_thread_message(msg);
        }
        // 2-7.
        run_polled_steps(state, false);
        // 8. Wait for input or a short time-out.
        const DWORD wait = state.new_snip_deadline ? NEW_SNIP_WAIT_MS : LOOP_WAIT_MS;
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
    const DWORD mutex_error = GetLastError();
    if (!instance_mutex || instance_mutex == INVALID_HANDLE_VALUE) {
        show_box_a(mutex_error);
        return 0;
    }
    std::vector<std::wstring> args = launch_arguments();
    if (mutex_error == ERROR_ALREADY_EXISTS) return forward_to_first_instance(args, instance_mutex);
    // 4.
    const HWND instance_window = create_instance_window();
    if (!instance_window) {
        show_box_a(GetLastError());
        return 0;
    }
    set_main_message_window(instance_window);
    // 5-7.
    SetCurrentProcessExplicitAppUserModelID(L"Zorvek.Zorvek");
    OleInitialize(nullptr);
    Gdiplus::GdiplusStartupInput gdiplus_input;
    Gdiplus::GdiplusStartup(&gdiplus_token, &gdiplus_input, nullptr);
    // 8.
    register_for_toasts();
    // 9. Saves land on the save writer's thread; what keeps one from landing
    // goes to save.log beside the settings.
    if (std::optional<std::filesystem::path> dir = toast_data_dir()) {
        save_writer().set_log([log = *dir / "save.log"](const std::string& line) { append_toast_log(log, line); });
    }
    LoadedConfig loaded = load_config(config_path(), default_config(), [](const Config& c, const std::filesystem::path& p) {
        save_config_in_background(c, p, save_writer());
        return std::optional<std::string>();
    });
    // A rejected file that could not be kept elsewhere is never overwritten.
    const std::filesystem::path config_file =
        loaded.rejected_file_kept_in_place ? std::filesystem::path() : config_path();
    // 10.
    const DWORD main_id = GetCurrentThreadId();
    MSG probe;
    PeekMessageW(&probe, nullptr, 0, 0, PM_NOREMOVE);
    main_thread_id = main_id;
    // 11.
    {
        auto [report_tx, report_rx] = make_channel<HotkeyStartReport>();
        auto [request_tx, request_rx] = make_channel<CaptureRequest>(1);
        if (const DWORD error = start_thread(
                [rx = std::move(request_rx)]() mutable { capture_worker_main(std::move(rx)); }, L"snip-capture")) {
            show_box_b(L"Failed to start capture worker: " + os_error_reason(error));
            CloseHandle(instance_mutex);
            return 0;
        }
        // The capture worker runs from here on, so every later ending goes
        // through end_process_now.
        const auto started = std::chrono::steady_clock::now();
        if (const DWORD error = start_thread(
                [tx = std::move(report_tx), rq = std::move(request_tx)]() mutable {
                    hotkey_thread_main(std::move(tx), std::move(rq));
                },
                nullptr)) {
            show_box_b(L"Failed to start the global hotkey listener: " + os_error_reason(error));
            end_process_now();
        }
        std::optional<HotkeyStartReport> report =
            report_rx.recv_until(started + std::chrono::seconds(HOTKEY_START_TIMEOUT_SECS));
        if (!report) {
            show_box_b(L"Timed out while starting the global hotkey listener.");
            end_process_now();
        }
        if (report->error) {
            show_box_b(widen(*report->error));
            end_process_now();
        }
    }
    // 12.
    Config config = std::move(loaded.config);
    if (auto rejected = validate_hotkey(config.hotkey_modifiers, config.hotkey_key)) {
        show_box_b(widen(*rejected));
        end_process_now();
    }
    // 13.
    hook_modifiers.store(config.hotkey_modifiers & 0xF, std::memory_order_relaxed);
    hook_key.store(config.hotkey_key, std::memory_order_relaxed);
    hook_reset.store(true, std::memory_order_release);
    // 14.
    TrayMenuPtr tray = start_tray(config, config_file);
    if (!tray) end_process_now();  // start_tray reported why
    // 15.
    std::optional<Receiver<ReadyInstaller>> update_receiver = start_update_thread();
    set_auto_update_item_enabled(*tray, update_receiver.has_value());
    {
        // 16.
        AppState state;
        state.config = std::move(config);
        state.config_file = config_file;
        state.tray_menu = std::move(tray);
        state.update_receiver = std::move(update_receiver);
        state.main_thread_id = main_thread_id;
        // 17.
        if (loaded.was_updated && args.empty()) {
            show_updated_toast();
        } else {
            handle_activation(state, std::move(args), false);
        }
        // A rejected settings file is told once, now that the program runs; the
        // main loop's work (a snip, a forwarded start, the tray) goes on meanwhile.
        if (std::optional<std::string> notice = rejected_settings_notice(config_path(), loaded))
            show_start_up_notice(state, widen(*notice));
        // 18.
        run_main_loop(state);
        // Only the install gate's WM_QUIT gets here, after it wrote the update
        // log. Dropping the state removes the tray icon.
    }
    // The installer is replacing this program's files: OCR, thumbnail or
    // update threads may still run, and no DLL's detach code may keep the
    // process (and its open files) alive.
    end_process_now();
}

}  // namespace zorvek
