/*
 * Shows a modal window that records a key combination and, on Assign, makes it the capture hotkey.
 * run_hotkey_dialog creates the window, installs a keyboard hook and pumps messages; the hook
 * procedure writes keys into g_recording, painting reads them back, and the window procedure turns
 * clicks into posted WM_HOTKEY_ASSIGN or WM_HOTKEY_CANCEL messages that end the loop. Each exit
 * from the loop goes through take_recording, which removes the hook before the window is
 * destroyed. An accepted combination then goes to the listener's hook through atomics, into the
 * saved config and onto the tray item.
 */
#include "shell/hotkey_dialog_win.hpp"

#include <dwmapi.h>
#include <objidl.h>
#include <gdiplus.h>

#include <optional>
#include <string>

#include "shell/editor_win.hpp"
#include "base/gfx_win.hpp"
#include "base/handles_win.hpp"
#include "shell/hotkey.hpp"
#include "shell/hotkey_dialog.hpp"
#include "shell/hotkey_win.hpp"
#include "base/text.hpp"
#include "shell/tray_win.hpp"


namespace zorvek {

namespace {

// The recording: present from the dialog's start until its loop ends. Main thread only,
// since the recording hook runs on the thread that installed it.
struct Recording {
    HHOOK hook = nullptr;
    HotkeyRecording keys;
};
std::optional<Recording> g_recording;
HotkeyDialogButtons g_buttons;
// Lets the hook procedure, which is given no window, ask for a repaint; null again once a run has
// ended.
HWND g_dialog = nullptr;

constexpr UINT TEXT_FORMAT = DT_CENTER | DT_VCENTER | DT_SINGLELINE;

// Ends the recording and hands over what it held; a second call returns nothing.
std::optional<Recording> take_recording() {
    std::optional<Recording> taken = std::move(g_recording);
    // Moving from an optional leaves it engaged, so without the reset a later call would unhook
    // the same handle again.
    g_recording.reset();
    if (taken && taken->hook) UnhookWindowsHookEx(taken->hook);
    return taken;
}

// Every text of the dialog is centred on one line in its rectangle.
void text(HDC dc, const std::string& s, const RECT& r, TextStyle style, ThemeColor color) {
    draw_theme_text(dc, s, r, style, color, TEXT_FORMAT);
}

// The Assign button has a fill and no outline.
void fill_assign(HDC dc, int x, int y, ThemeColor color) {
    Gdiplus::Graphics g(dc);
    g.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
    Gdiplus::SolidBrush brush(Gdiplus::Color(theme_argb(color)));
    // 132 by 42 repeats the size layout_hotkey_buttons gives assign_rect; change both together, or
    // the drawn button and its click area differ.
    GraphicsPathPtr path = arc_rounded_rect_path(float(x), float(y), 132.0f, 42.0f, 10.0f);
    if (path) g.FillPath(&brush, path.get());
}

// One layer of the soft shadow under a chip.
void shadow(HDC dc, int l, int t, int r, int b, int corner, COLORREF c) {
    SelectedObject keep_brush(dc, cached_brush(c));
    SelectedObject keep_pen(dc, cached_pen(c, 1));
    RoundRect(dc, l, t, r, b, corner, corner);
}

void paint_dialog(HWND window) {
    PAINTSTRUCT ps;
    const HDC dc = BeginPaint(window, &ps);
    RECT client{};
    GetClientRect(window, &client);
    const int w = client.right - client.left;

    // The whole client area is filled here because WM_ERASEBKGND erases nothing.
    FillRect(dc, &client, cached_brush(RGB(29, 29, 31)));
    text(dc, "Change Hotkey", RECT{0, 24, w, 60}, 0, 7);
    text(dc, "Press any key combination, then click Assign", RECT{0, 60, w, 88}, 2, 8);

    // Without a recording, as before the hook is in place, both values are 0 and the placeholder
    // chip is drawn.
    const std::uint32_t modifiers = g_recording ? g_recording->keys.modifiers : 0;
    const std::uint32_t key = g_recording ? g_recording->keys.key : 0;
    const auto chips = layout_hotkey_chips(modifiers, key, key != 0 ? key_display_name(key) : std::string(), w);
    for (std::size_t i = 0; i < chips.size(); ++i) {
        const DialogRect& c = chips[i].rect;
        // The layers go from the largest and darkest to the smallest, with the chip on top; they
        // reach 4, 3 and 1 below the chip's bottom edge at 170.
        shadow(dc, c.left - 1, 112, c.right + 1, 174, 11, RGB(5, 5, 5));
        shadow(dc, c.left - 1, 111, c.right + 1, 173, 11, RGB(8, 8, 8));
        shadow(dc, c.left, 111, c.right, 171, 10, RGB(12, 12, 12));
        const RECT r{c.left, c.top, c.right, c.bottom};
        fill_stroke_rounded_rect(dc, r, 10, 2, 16);
        text(dc, chips[i].text, r, 6, chips[i].placeholder ? 9 : 7);
        // The plus sits in the 18-wide gap that layout_hotkey_chips leaves between chips, so none
        // follows the last one.
        if (i + 1 < chips.size()) text(dc, "+", RECT{c.right, 110, c.right + 18, 170}, 9, 8);
    }

    std::optional<std::string> rejection;
    const bool recorded = g_recording && key != 0;
    if (recorded) rejection = validate_hotkey(modifiers, key);
    if (recorded) {
        const RECT status{24, 194, w - 24, 222};
        if (rejection) {
            text(dc, *rejection, status, 4, 18);
        } else {
            text(dc, "Ready to assign", status, 4, 11);
        }
    }

    layout_hotkey_buttons(g_buttons, w);
    const DialogRect& cr = g_buttons.cancel_rect;
    const RECT cancel{cr.left, cr.top, cr.right, cr.bottom};
    // Pressed is tested before hovered, so the button keeps its pressed look while the mouse is
    // dragged off it.
    const ThemeColor cancel_fill = g_buttons.pressed == DialogButton::Cancel   ? 5
                                   : g_buttons.hovered == DialogButton::Cancel ? 4
                                                                               : 2;
    fill_stroke_rounded_rect(dc, cancel, 10, cancel_fill, 16);
    text(dc, "Cancel", cancel, 3, 7);

    // The same condition as recorded_hotkey_valid, so Assign looks enabled when a click on it
    // would be accepted.
    const bool enabled = recorded && !rejection;
    const ThemeColor assign_fill = !enabled                                     ? 2
                                   : g_buttons.pressed == DialogButton::Assign ? 13
                                   : g_buttons.hovered == DialogButton::Assign ? 12
                                                                               : 11;
    const DialogRect& ar = g_buttons.assign_rect;
    fill_assign(dc, ar.left, ar.top, assign_fill);
    text(dc, "Assign", RECT{ar.left, ar.top, ar.right, ar.bottom}, 3, enabled ? 10 : 9);
    EndPaint(window, &ps);
}

LRESULT CALLBACK hotkey_dialog_wnd_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    // Coordinates are signed: with the mouse captured, a point left of or above the client area is
    // negative, and 0xFFFB must read as -5, not 65531.
    const int x = static_cast<short>(LOWORD(lparam));
    const int y = static_cast<short>(HIWORD(lparam));
    switch (message) {
        case WM_MOUSEMOVE:
            if (g_buttons.mouse_move(x, y)) InvalidateRect(window, nullptr, FALSE);
            return 0;
        case WM_LBUTTONDOWN:
            if (g_buttons.button_down(x, y)) {
                // With the capture, a release outside the window still arrives here, so button_up
                // can clear the press.
                SetCapture(window);
                InvalidateRect(window, nullptr, FALSE);
            }
            return 0;
        case WM_LBUTTONUP: {
            const DialogAction action = g_buttons.button_up(x, y, recorded_hotkey_valid());
            ReleaseCapture();
            if (action == DialogAction::Assign) post_window_message(window, WM_HOTKEY_ASSIGN, 0);
            if (action == DialogAction::Cancel) post_window_message(window, WM_HOTKEY_CANCEL, 0);
            InvalidateRect(window, nullptr, FALSE);
            return 0;
        }
        case WM_CLOSE:
            // Not passed on to DefWindowProcW, which would destroy the window while the loop and
            // the hook still use it.
            post_window_message(window, WM_HOTKEY_CANCEL, 0);
            return 0;
        case WM_ERASEBKGND:
            return 1;
        case WM_PAINT:
            paint_dialog(window);
            return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

// Swallows every keystroke of the desktop while the dialog records.
LRESULT CALLBACK hotkey_dialog_hook_proc(int code, WPARAM wparam, LPARAM lparam) {
    // Windows calls a low-level hook on the thread that installed it, while that thread retrieves
    // messages, so g_recording needs no lock.
    if (code < 0 || !g_recording) return CallNextHookEx(nullptr, code, wparam, lparam);
    // WM_SYSKEYDOWN covers keys pressed with Alt held. Releases change nothing in the recording
    // but are swallowed too.
    if (wparam == WM_KEYDOWN || wparam == WM_SYSKEYDOWN) {
        g_recording->keys.key_down(reinterpret_cast<const KBDLLHOOKSTRUCT*>(lparam)->vkCode);
        InvalidateRect(g_dialog, nullptr, FALSE);
    }
    return 1;
}

void show_failure(const std::wstring& what) {
    MessageBoxW(nullptr, what.c_str(), L"Zorvek Hotkey", MB_OK | MB_ICONWARNING | MB_TOPMOST);
}

std::wstring wide(const std::string& utf8) {
    // Text that does not convert becomes empty. On Windows wchar_t is one UTF-16 unit, so the
    // units copy one to one.
    const auto u16 = utf8_to_utf16(utf8).value_or(u"");
    return std::wstring(u16.begin(), u16.end());
}

}  // namespace

bool recorded_hotkey_valid() {
    return g_recording && g_recording->keys.key != 0 &&
           !validate_hotkey(g_recording->keys.modifiers, g_recording->keys.key).has_value();
}

void run_hotkey_dialog(AppState& state) {
    ModalScope modal(state);  // disarms the hotkey; re-arms it at the end unless a snip runs

    const HINSTANCE module = GetModuleHandleW(nullptr);
    const HCURSOR cursor = LoadCursorW(nullptr, IDC_ARROW);
    if (module == nullptr || cursor == nullptr) {
        show_failure(L"The Change Hotkey dialog could not open: " + system_error_text(GetLastError()));
        return;
    }
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = hotkey_dialog_wnd_proc;
    wc.hInstance = module;
    wc.hIcon = app_icon_for_size(GetSystemMetrics(SM_CXICON));
    wc.hCursor = cursor;
    wc.lpszClassName = HOTKEY_DIALOG_CLASS;
    wc.hIconSm = app_icon_for_size(GetSystemMetrics(SM_CXSMICON));
    // The result is not checked here: without a registered class the window creation below fails
    // and reports the error.
    RegisterClassExW(&wc);

    const int x = (GetSystemMetrics(SM_CXSCREEN) - HOTKEY_DIALOG_WIDTH) / 2;
    const int y = (GetSystemMetrics(SM_CYSCREEN) - HOTKEY_DIALOG_HEIGHT) / 2;
    const HWND window = CreateWindowExW(WS_EX_TOPMOST | WS_EX_DLGMODALFRAME, HOTKEY_DIALOG_CLASS, L"Zorvek",
                                        WS_VISIBLE | WS_CAPTION | WS_SYSMENU, x, y, HOTKEY_DIALOG_WIDTH,
                                        HOTKEY_DIALOG_HEIGHT, nullptr, nullptr, module, nullptr);
    if (window == nullptr) {
        // Read before UnregisterClassW, which may overwrite the thread's last error.
        const DWORD error = GetLastError();
        UnregisterClassW(HOTKEY_DIALOG_CLASS, module);
        show_failure(L"The Change Hotkey dialog could not open: " + system_error_text(error));
        return;
    }
    // The results are ignored, since these settings only affect looks: a system that does not know
    // one of them keeps its standard frame.
    const DWORD dark = 1, corners = 3, backdrop = 3;
    DwmSetWindowAttribute(window, 20, &dark, sizeof dark);
    DwmSetWindowAttribute(window, 33, &corners, sizeof corners);
    DwmSetWindowAttribute(window, 38, &backdrop, sizeof backdrop);

    // The button state is global and outlives a run, so each run starts from defaults. That also
    // empties the rectangles, which is why the layout must come after it.
    g_buttons = HotkeyDialogButtons{};
    // Input is served before painting, so a click that beats the first paint must still find the buttons.
    RECT client{};
    GetClientRect(window, &client);
    layout_hotkey_buttons(g_buttons, client.right - client.left);
    g_dialog = window;
    const HHOOK hook = SetWindowsHookExW(WH_KEYBOARD_LL, hotkey_dialog_hook_proc, nullptr, 0);
    if (hook == nullptr) {
        const DWORD error = GetLastError();
        DestroyWindow(window);
        g_dialog = nullptr;
        UnregisterClassW(HOTKEY_DIALOG_CLASS, module);
        show_failure(L"The Change Hotkey dialog could not record keys: " + system_error_text(error));
        return;
    }
    g_recording = Recording{hook, {}};
    // The listener reinstalls its own hook on a timer, and the newest hook is called first, so it
    // can end up ahead of the dialog's. While this flag is set it passes each key on instead of
    // acting on it.
    hook_bypass.store(true, std::memory_order_relaxed);
    SetForegroundWindow(window);

    std::optional<HotkeyRecording> assigned;
    for (;;) {
        MSG msg;
        // GetMessageW returns 0 for WM_QUIT and -1 on an error; both end the dialog without
        // assigning.
        const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got == 0 || got == -1) {
            // WM_QUIT belongs to the main loop, which must still see it.
            if (got == 0) PostQuitMessage(static_cast<int>(msg.wParam));
            take_recording();
            break;
        }
        if (msg.message == WM_HOTKEY_CANCEL) {
            take_recording();
            break;
        }
        if (msg.message == WM_HOTKEY_ASSIGN) {
            if (auto taken = take_recording()) assigned = taken->keys;
            break;
        }
        dispatch_modal_message(msg);
    }

    // By now take_recording has removed the dialog's hook, so the listener gets the keyboard back
    // with no second hook recording.
    hook_bypass.store(false, std::memory_order_relaxed);
    DestroyWindow(window);
    g_dialog = nullptr;
    UnregisterClassW(HOTKEY_DIALOG_CLASS, module);

    if (!assigned) return;
    // Checked again because the hook keeps recording between the button's release and the handling
    // of the posted message: a key pressed in that gap can turn a valid combination into a
    // rejected one.
    if (const auto rejection = validate_hotkey(assigned->modifiers, assigned->key)) {
        show_failure(wide(*rejection));
        return;
    }
    hook_modifiers.store(assigned->modifiers & 0xF, std::memory_order_relaxed);
    hook_key.store(assigned->key, std::memory_order_relaxed);
    // Stored last and with release order: the listener's hook exchanges this flag before it loads
    // the modifiers and key, so a call that sees the reset also sees the new combination.
    hook_reset.store(true, std::memory_order_release);
    state.config.hotkey_modifiers = assigned->modifiers;
    state.config.hotkey_key = assigned->key;
    save_app_config(state);
    if (state.tray_menu) label_change_hotkey_item(*state.tray_menu, assigned->modifiers, assigned->key);
}

}  // namespace zorvek
