// Stand-ins for toasts and the tray: a hidden "ZorvekTray" window whose
// WM_COMMAND ids are menu events, and toasts that show nothing. Replaced by
// the real modules.
#include <deque>

#include "app_win.hpp"
#include "toast_win.hpp"
#include "tray_win.hpp"

namespace zorvek {

void register_for_toasts() {}
void show_running_toast(bool) {}
void show_updated_toast() {}
void show_capture_toast(const std::filesystem::path&) {}
void show_clipboard_toast() {}
// None means no click is waiting, so a loop that drains the queue ends at once.
std::optional<ToastActivation> pop_toast_activation() { return std::nullopt; }

// The window points back to this record, so it must not move while the window exists.
struct TrayMenu {
    HWND window = nullptr;
    std::deque<UINT> menu_events;
};

namespace {
LRESULT CALLBACK tray_wnd_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    // Still null during WM_NCCREATE, which stores the pointer and then falls through to the
    // default handler so that creation goes on.
    auto* tray = reinterpret_cast<TrayMenu*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message == WM_NCCREATE) {
        SetWindowLongPtrW(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams));
    } else if (message == WM_COMMAND && tray) {
        tray->menu_events.push_back(LOWORD(wparam));
        return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}
}  // namespace

TrayMenuPtr start_tray(Config&, const std::filesystem::path&) {
    TrayMenuPtr tray(new TrayMenu);
    WNDCLASSW wc{};
    wc.lpfnWndProc = tray_wnd_proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = TRAY_WINDOW_CLASS;
    RegisterClassW(&wc);
    // Created without WS_VISIBLE, so it never shows by itself. The record travels as the creation
    // parameter.
    tray->window = CreateWindowExW(0, TRAY_WINDOW_CLASS, L"Zorvek", 0, 0, 0, 0, 0, nullptr, nullptr,
                                   wc.hInstance, tray.get());
    // Returning here runs the deleter, which skips the null window.
    if (!tray->window) return nullptr;
    return tray;
}

void set_auto_update_item_enabled(TrayMenu&, bool) {}
void set_edit_last_enabled(TrayMenu&) {}

void handle_tray_events(AppState& state) {
    if (!state.tray_menu) return;
    while (!state.tray_menu->menu_events.empty()) {
        const UINT id = state.tray_menu->menu_events.front();
        state.tray_menu->menu_events.pop_front();
        // Quit ends the process from the main loop, not from the window procedure; other ids are
        // removed and ignored.
        if (id == TRAY_ID_QUIT) ExitProcess(0);
    }
}

void TrayMenuDeleter::operator()(TrayMenu* tray) const {
    // Destroying the window sends it further messages, and its procedure still reads the record,
    // so the record is freed afterwards.
    if (tray->window) DestroyWindow(tray->window);
    delete tray;
}

}  // namespace zorvek
