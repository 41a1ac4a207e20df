/*
 * Owns the notification area icon and its menu, and turns clicks on them into commands. The window
 * procedure of a hidden window only queues most events; handle_tray_events later takes them off
 * the queues and runs the commands, while Quit and opening the menu are handled inside the
 * procedure itself. Both sides share one TrayMenu record, reached through the window's user data
 * and through AppState. A command typically changes the config, rewrites the menu label and then
 * saves. build_tray must create the window before the icon, since the icon reports to that window.
 */
#include "shell/tray_win.hpp"

#include <shellapi.h>

#include <deque>
#include <system_error>
#include <vector>

#include "shell/editor_win.hpp"
#include "base/handles_win.hpp"
#include "shell/hotkey_dialog_win.hpp"
#include "shell/hotkey_win.hpp"
#include "library/gallery_win.hpp"
#include "library/search_dialog_win.hpp"
#include "library/sentinel_win.hpp"
#include "capture/snip_win.hpp"
#include "shell/startup_win.hpp"
#include "base/save_writer.hpp"
#include "base/text.hpp"

namespace zorvek {

// The window keeps a raw pointer to this record, so it must stay at one address until
// TrayMenuDeleter clears that pointer. Members are destroyed in reverse order, which makes the
// window the last to go.
struct TrayMenu {
    UniqueWindow window;  // hidden top-level window that receives the menu and icon events
    UniqueMenu menu;
    UniqueIcon icon;
    // Kept after the first add because the same data adds the icon again when the taskbar restarts
    // and identifies it on removal.
    NOTIFYICONDATAW icon_data{};
    bool icon_added = false;
    // Message number obtained at run time; 0 means not registered.
    UINT taskbar_created = 0;
    std::deque<UINT> menu_events;  // item ids, in arrival order
    std::deque<UINT> icon_events;  // mouse messages of the icon
};

namespace {

// Invalid UTF-8 gives an empty string. Copying unit by unit works because wchar_t holds one UTF-16
// unit on Windows.
std::wstring wide(const std::string& utf8) {
    const auto u16 = utf8_to_utf16(utf8).value_or(u"");
    return std::wstring(u16.begin(), u16.end());
}

// TrackPopupMenuEx runs its own message loop until the menu closes. Without TPM_RETURNCMD the
// choice is not returned here but arrives at the window as WM_COMMAND.
void show_tray_menu(TrayMenu& tray) {
    POINT at{};
    GetCursorPos(&at);
    // The menu only closes on an outside click when its owner is in the foreground.
    SetForegroundWindow(tray.window.get());
    TrackPopupMenuEx(tray.menu.get(), TPM_RIGHTBUTTON, at.x, at.y, tray.window.get(), nullptr);
    // An empty message makes the menu's owner go through its queue once more; without it the next
    // menu can vanish as soon as it opens.
    PostMessageW(tray.window.get(), WM_NULL, 0, 0);
}

LRESULT CALLBACK tray_wnd_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    // CreateWindowExW passes the record as its last argument, and this is where the window learns
    // of it. The default handler must still run, because a zero result would cancel the creation.
    if (message == WM_NCCREATE) {
        SetWindowLongPtrW(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams));
        return DefWindowProcW(window, message, wparam, lparam);
    }
    auto* tray = reinterpret_cast<TrayMenu*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    // Covers messages that come before WM_NCCREATE and those sent during destruction, after the
    // deleter has cleared the pointer.
    if (tray == nullptr) return DefWindowProcW(window, message, wparam, lparam);
    if (message == WM_COMMAND) {
        // Quit ends the process at once, even while a message box or dialog
        // keeps the main loop from reaching its menu events, and whatever the
        // OCR threads are doing.
        if (LOWORD(wparam) == TRAY_ID_QUIT) end_process_now();
        // Only queued, so a command that opens a dialog runs from handle_tray_events and not
        // inside this procedure.
        tray->menu_events.push_back(LOWORD(wparam));
        return 0;
    }
    if (message == TRAY_CALLBACK_MESSAGE) {
        const UINT mouse = LOWORD(lparam);
        // The menu opens on button down. Other mouse messages, moves included, are queued, and
        // handle_tray_events picks out the one it acts on.
        if (mouse == WM_RBUTTONDOWN) {
            show_tray_menu(*tray);
        } else {
            tray->icon_events.push_back(mouse);
        }
        return 0;
    }
    // A new taskbar starts without the icon, so it is added again. The zero test matters because
    // message 0 is WM_NULL, which show_tray_menu posts: an unregistered value would match it.
    // Storing the result keeps the deleter from removing an icon that was not added.
    if (tray->taskbar_created != 0 && message == tray->taskbar_created) {
        tray->icon_added = Shell_NotifyIconW(NIM_ADD, &tray->icon_data) != FALSE;
        return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

// A 32 x 32 white plus on a transparent ground, for when icon resource 1 cannot be loaded.
HICON make_plus_icon() {
    BITMAPV5HEADER h{};
    h.bV5Size = sizeof h;
    h.bV5Width = 32;
    // A negative height puts row 0 at the top, so y below counts downwards.
    h.bV5Height = -32;
    h.bV5Planes = 1;
    h.bV5BitCount = 32;
    h.bV5Compression = BI_BITFIELDS;
    // With these masks each pixel reads as 0xAARRGGBB.
    h.bV5RedMask = 0x00FF0000;
    h.bV5GreenMask = 0x0000FF00;
    h.bV5BlueMask = 0x000000FF;
    h.bV5AlphaMask = 0xFF000000;
    void* bits = nullptr;
    const HDC screen = GetDC(nullptr);
    UniqueGdi<HBITMAP> color(CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&h), DIB_RGB_COLORS, &bits, nullptr, 0));
    ReleaseDC(nullptr, screen);
    if (!color || bits == nullptr) return nullptr;
    auto* px = static_cast<std::uint32_t*>(bits);
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            // Both bars are 5 pixels thick (14 to 18) and 23 long (5 to 27), centred on 16. Pixel
            // (16, 5) lies in the upright bar, (5, 16) in the level one, and (5, 5) in neither.
            const bool bar = (y >= 14 && y <= 18 && x >= 5 && x <= 27) || (x >= 14 && x <= 18 && y >= 5 && y <= 27);
            px[y * 32 + x] = bar ? 0xFFFFFFFFu : 0u;
        }
    }
    UniqueGdi<HBITMAP> mask(CreateBitmap(32, 32, 1, 1, nullptr));
    if (!mask) return nullptr;
    ICONINFO info{};
    info.fIcon = TRUE;
    info.hbmMask = mask.get();
    info.hbmColor = color.get();
    // The icon gets its own copies of both bitmaps, so the wrappers can free theirs on return.
    return CreateIconIndirect(&info);
}

// Changes the text alone: MIIM_STRING leaves the item's enabled or grayed state as it was. FALSE
// makes the lookup go by id instead of position. The text buffer must be writable because
// dwTypeData is not a const pointer.
void relabel_item(TrayMenu& tray, UINT id, const std::string& label) {
    std::wstring text = wide(label);
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_STRING;
    info.dwTypeData = text.data();
    SetMenuItemInfoW(tray.menu.get(), id, FALSE, &info);
}

// The queue accepts any WM_COMMAND id, so the range is checked before the cast. Id 1001 gives item
// 0 and 1016 gives item 15, Quit; 1000 gives none.
std::optional<TrayItem> item_of_id(UINT id) {
    if (id < TRAY_ID_FIRST || id >= TRAY_ID_FIRST + TRAY_ITEM_COUNT) return std::nullopt;
    return static_cast<TrayItem>(id - TRAY_ID_FIRST);
}

// Without an open editor, a copy of the last capture is opened, which leaves last_capture in place
// for another edit; with no capture nothing happens. An open editor is restored and raised
// instead, except during a snip, when it stays where it is.
void edit_last_screenshot(AppState& state) {
    if (!state.editor_window) {
        if (state.last_capture) state.editor_window = open_editor(new Bitmap(*state.last_capture), state.config);
    } else if (!state.snip_active) {
        ShowWindow(state.editor_window, SW_RESTORE);
        SetForegroundWindow(state.editor_window);
    }
}

// The config, label and saved file change first, then the running gallery follows. Turning off
// closes an open gallery before the feature flag drops and the edge tab hides; turning on creates
// the tab before the flag rises.
void toggle_gallery(AppState& state) {
    TrayMenu& tray = *state.tray_menu;
    state.config.gallery_enabled = !state.config.gallery_enabled;
    set_tray_label(tray, TrayItem::RightEdgeGallery,
                   toggle_label(tray_plain_label(TrayItem::RightEdgeGallery), state.config.gallery_enabled));
    save_app_config(state);
    if (!state.config.gallery_enabled) {
        if (gallery_open.load(std::memory_order_seq_cst)) close_gallery();
        gallery_feature_enabled.exchange(false, std::memory_order_seq_cst);
        set_sentinel_mode(SentinelMode::Hidden, 0);
    } else {
        create_sentinel(state.main_thread_id);
        gallery_feature_enabled.exchange(true, std::memory_order_seq_cst);
    }
}

void toggle_start_with_windows(AppState& state) {
    // The config takes whatever toggle_startup returns instead of being negated here, so the label
    // and the saved value both show that result.
    state.config.startup_enabled = toggle_startup(state.config.startup_enabled);
    set_tray_label(*state.tray_menu, TrayItem::StartWithWindows,
                   toggle_label(tray_plain_label(TrayItem::StartWithWindows), state.config.startup_enabled));
    save_app_config(state);
}

void toggle_automatic_updates(AppState& state) {
    state.config.auto_update = !state.config.auto_update;
    // Copy of the setting outside AppState. Relaxed order is enough because no other data is
    // published along with it.
    auto_update_enabled.store(state.config.auto_update, std::memory_order_relaxed);
    set_tray_label(*state.tray_menu, TrayItem::AutomaticUpdates,
                   toggle_label(tray_plain_label(TrayItem::AutomaticUpdates), state.config.auto_update));
    save_app_config(state);
}

void show_about_box(AppState& state) {
    // Held until the box is closed, since MessageBoxIndirectW returns only then.
    ModalScope modal(state);
    const std::string text = std::string("Zorvek ") + APP_VERSION + "\n\nUltra-fast minimalist snipping tool.\n\nHotkey: " +
                             format_hotkey(state.config.hotkey_modifiers, state.config.hotkey_key) +
                             "\nScreenshots: " + state.config.screenshots_dir;
    // The box structure stores just a pointer to this text, so it needs a name that lives until
    // the call ends.
    const std::wstring body = wide(text);
    MSGBOXPARAMSW box{};
    box.cbSize = sizeof box;
    box.hwndOwner = nullptr;
    box.hInstance = GetModuleHandleW(nullptr);
    box.lpszText = body.c_str();
    box.lpszCaption = L"About Zorvek";
    box.dwStyle = MB_TOPMOST | MB_USERICON;
    box.lpszIcon = MAKEINTRESOURCEW(1);
    MessageBoxIndirectW(&box);
}

void run_command(AppState& state, TrayItem item) {
    // Capture mode items are recognised first and share one path: store the mode, move the mark,
    // save. They start no snip.
    if (const auto mode = capture_mode_of_item(item)) {
        state.config.capture_mode = *mode;
        mark_capture_mode_items(*state.tray_menu, *mode);
        save_app_config(state);
        return;
    }
    switch (item) {
        case TrayItem::Quit:
            // Ends at once: nothing is torn down or saved.
            end_process_now();
        case TrayItem::NewSnip:
            // Only a deadline is set; the snip does not start here. Choosing the item again before
            // it passes replaces it with a later one.
            state.new_snip_deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(NEW_SNIP_DELAY_MS);
            break;
        case TrayItem::EditLastScreenshot:
            edit_last_screenshot(state);
            break;
        case TrayItem::OpenScreenshotsFolder:
            open_screenshots_folder(path_from_utf8(state.config.screenshots_dir));
            break;
        case TrayItem::ChangeHotkey:
            run_hotkey_dialog(state);
            break;
        case TrayItem::SearchScreenshots:
            run_keyword_search(state);
            break;
        case TrayItem::LayoutTopUnified:
            switch_editor_layout(state, "top_unified");
            break;
        case TrayItem::LayoutBottomDock:
            switch_editor_layout(state, "bottom_dock");
            break;
        case TrayItem::RightEdgeGallery:
            toggle_gallery(state);
            break;
        case TrayItem::StartWithWindows:
            toggle_start_with_windows(state);
            break;
        case TrayItem::AutomaticUpdates:
            toggle_automatic_updates(state);
            break;
        case TrayItem::About:
            show_about_box(state);
            break;
        default:
            break;
    }
}

void show_start_failure(const std::wstring& text) {
    MessageBoxW(nullptr, text.c_str(), L"Zorvek Hotkey", MB_ICONWARNING | MB_TOPMOST);
}

}  // namespace

// Also runs on a partly built record when build_tray gives up, hence the two tests. The icon is
// removed while its window still exists, because the window handle is part of the icon's identity.
void TrayMenuDeleter::operator()(TrayMenu* tray) const {
    if (tray->icon_added) Shell_NotifyIconW(NIM_DELETE, &tray->icon_data);
    // The window outlives the record's other members while it is destroyed; it must not reach them.
    if (tray->window) SetWindowLongPtrW(tray->window.get(), GWLP_USERDATA, 0);
    delete tray;
}

TrayMenuPtr build_tray(const Config& config, std::wstring* error) {
    TrayMenuPtr tray(new TrayMenu);
    const HINSTANCE module = GetModuleHandleW(nullptr);

    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = tray_wnd_proc;
    wc.hInstance = module;
    wc.lpszClassName = TRAY_WINDOW_CLASS;
    // The result is not checked: if the class is already registered, the creation below finds it
    // by name.
    RegisterClassExW(&wc);
    // A hidden top-level window, not a message-only one, because message-only windows do not
    // receive broadcasts such as TaskbarCreated.
    tray->window.reset(CreateWindowExW(0, TRAY_WINDOW_CLASS, L"Zorvek", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, module,
                                       tray.get()));
    if (!tray->window) {
        if (error) *error = L"Failed to create tray icon: " + system_error_text(GetLastError());
        return nullptr;
    }
    tray->taskbar_created = RegisterWindowMessageW(L"TaskbarCreated");

    tray->menu.reset(CreatePopupMenu());
    const auto view = tray_menu_view(tray_state_from_config(config));
    for (std::size_t i = 0; i < TRAY_ITEM_COUNT; ++i) {
        // A separator goes in wherever the group differs from the previous item's, so the menu
        // never begins with one. Items of one group must therefore be neighbours in TRAY_ITEMS.
        if (i > 0 && TRAY_ITEMS[i].group != TRAY_ITEMS[i - 1].group) AppendMenuW(tray->menu.get(), MF_SEPARATOR, 0, nullptr);
        const std::wstring label = wide(view[i].label);
        AppendMenuW(tray->menu.get(), MF_STRING | (view[i].enabled ? MF_ENABLED : MF_GRAYED),
                    tray_item_id(TRAY_ITEMS[i].item), label.c_str());
    }

    const int small = GetSystemMetrics(SM_CXSMICON);
    // Loaded without LR_SHARED, so the icon belongs to this record and may be destroyed with it.
    tray->icon.reset(static_cast<HICON>(LoadImageW(module, MAKEINTRESOURCEW(1), IMAGE_ICON, small, small, LR_DEFAULTCOLOR)));
    if (!tray->icon) tray->icon.reset(make_plus_icon());
    if (!tray->icon) {
        if (error) *error = L"Failed to create icon";
        return nullptr;
    }

    // A reference, so the fields filled in here stay in the record for later adds and removal.
    NOTIFYICONDATAW& nid = tray->icon_data;
    nid.cbSize = sizeof nid;
    nid.hWnd = tray->window.get();
    nid.uID = 1;
    nid.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    // No newer notification version is requested, so lParam carries the mouse message itself, as
    // the window procedure expects.
    nid.uCallbackMessage = TRAY_CALLBACK_MESSAGE;
    nid.hIcon = tray->icon.get();
    wcscpy_s(nid.szTip, L"Zorvek");
    if (!Shell_NotifyIconW(NIM_ADD, &nid)) {
        if (error) *error = L"Failed to create tray icon: " + system_error_text(GetLastError());
        return nullptr;
    }
    tray->icon_added = true;
    return tray;
}

TrayMenuPtr start_tray(Config& config, const std::filesystem::path& config_file) {
    std::wstring error;
    TrayMenuPtr tray = build_tray(config, &error);
    if (!tray) {
        show_start_failure(error);
        return nullptr;
    }
    // The returned state wins over the loaded config, and the file is written only when the two
    // differ.
    const bool startup = normalize_startup_value();
    if (startup != config.startup_enabled) {
        config.startup_enabled = startup;
        save_config_in_background(config, config_file, save_writer());
    }
    // Needed because build_tray made its labels before startup_enabled could change above.
    set_tray_label(*tray, TrayItem::StartWithWindows,
                   toggle_label(tray_plain_label(TrayItem::StartWithWindows), config.startup_enabled));
    set_tray_label(*tray, TrayItem::RightEdgeGallery,
                   toggle_label(tray_plain_label(TrayItem::RightEdgeGallery), config.gallery_enabled));
    label_change_hotkey_item(*tray, config.hotkey_modifiers, config.hotkey_key);
    if (config.gallery_enabled) create_sentinel(main_thread_id);
    auto_update_enabled.store(config.auto_update, std::memory_order_relaxed);
    return tray;
}

void set_auto_update_item_enabled(TrayMenu& tray, bool enabled) {
    EnableMenuItem(tray.menu.get(), tray_item_id(TrayItem::AutomaticUpdates), MF_BYCOMMAND | (enabled ? MF_ENABLED : MF_GRAYED));
}

void set_edit_last_enabled(TrayMenu& tray) {
    EnableMenuItem(tray.menu.get(), tray_item_id(TrayItem::EditLastScreenshot), MF_BYCOMMAND | MF_ENABLED);
}

void set_tray_label(TrayMenu& tray, TrayItem item, const std::string& label) { relabel_item(tray, tray_item_id(item), label); }

// Relies on the capture mode items being consecutive from FullScreenSnip on. All of them are
// relabelled, which also clears the mark of the previous mode.
void mark_capture_mode_items(TrayMenu& tray, CaptureMode mode) {
    const auto labels = capture_mode_labels(mode);
    for (std::size_t i = 0; i < labels.size(); ++i) {
        set_tray_label(tray, static_cast<TrayItem>(tray_index(TrayItem::FullScreenSnip) + i), labels[i]);
    }
}

void mark_layout_items(TrayMenu& tray, const std::string& editor_layout) {
    const auto labels = layout_labels(editor_layout);
    set_tray_label(tray, TrayItem::LayoutTopUnified, labels[0]);
    set_tray_label(tray, TrayItem::LayoutBottomDock, labels[1]);
}

void label_change_hotkey_item(TrayMenu& tray, uint32_t modifiers, uint32_t key) {
    set_tray_label(tray, TrayItem::ChangeHotkey, change_hotkey_label(format_hotkey(modifiers, key)));
}

void switch_editor_layout(AppState& state, const std::string& layout) {
    state.config.editor_layout = layout;
    if (state.tray_menu) mark_layout_items(*state.tray_menu, layout);
    save_app_config(state);
    // Posted, so this does not wait for the editor. wParam 1 stands for the bottom dock; any other
    // layout name sends 0.
    if (state.editor_window) PostMessageW(state.editor_window, WM_EDITOR_SET_LAYOUT, layout == "bottom_dock" ? 1 : 0, 0);
}

bool open_screenshots_folder(const std::filesystem::path& folder) {
    std::error_code ec;
    // The error is ignored because the directory test below decides; a folder that already exists
    // passes it too.
    std::filesystem::create_directories(folder, ec);
    if (!std::filesystem::is_directory(folder, ec)) return false;
    ShellExecuteW(nullptr, L"open", folder.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    return true;
}

std::string tray_item_label(const TrayMenu& tray, TrayItem item) {
    // Holds up to 255 characters and the terminator; longer labels are cut. A missing item yields
    // an empty string.
    wchar_t text[256] = {};
    const int n = GetMenuStringW(tray.menu.get(), tray_item_id(item), text, 256, MF_BYCOMMAND);
    return utf16_to_utf8_lossy(std::u16string_view(reinterpret_cast<const char16_t*>(text), n > 0 ? n : 0));
}

bool tray_item_enabled(const TrayMenu& tray, TrayItem item) {
    const UINT state = GetMenuState(tray.menu.get(), tray_item_id(item), MF_BYCOMMAND);
    // GetMenuState answers -1 for a missing item. That value has every bit set, and the explicit
    // test keeps it apart from real flags.
    return state != UINT(-1) && (state & (MF_GRAYED | MF_DISABLED)) == 0;
}

HWND tray_window(const TrayMenu& tray) { return tray.window.get(); }
HICON tray_icon(const TrayMenu& tray) { return tray.icon.get(); }

void handle_tray_events(AppState& state) {
    if (!state.tray_menu) return;
    // A command may run a modal loop that queues further events; take them one at a time.
    while (state.tray_menu && !state.tray_menu->menu_events.empty()) {
        const UINT id = state.tray_menu->menu_events.front();
        // Removed before the command runs, so a nested call cannot run the same event twice. The
        // loop tests tray_menu again each time in case a command has released it.
        state.tray_menu->menu_events.pop_front();
        if (const auto item = item_of_id(id)) run_command(state, *item);
    }
    while (state.tray_menu && !state.tray_menu->icon_events.empty()) {
        const UINT mouse = state.tray_menu->icon_events.front();
        state.tray_menu->icon_events.pop_front();
        // The snip starts on button release; other queued mouse messages are simply dropped.
        if (mouse == WM_LBUTTONUP) start_snip(state, std::nullopt);
    }
}

}  // namespace zorvek
