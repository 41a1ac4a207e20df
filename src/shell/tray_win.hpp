// The tray icon, its menu and the menu commands.
#pragma once
#include <windows.h>

#include <filesystem>
#include <memory>
#include <string>

#include "shell/app_win.hpp"
#include "shell/config.hpp"
#include "shell/tray.hpp"

namespace zorvek {

// Menu item ids: the first item's id, then one more per item in menu order.
inline constexpr UINT TRAY_ID_FIRST = 1001;
// Menu item id of "Quit"; a WM_COMMAND with it to the "ZorvekTray" window quits.
inline constexpr UINT TRAY_ID_QUIT = TRAY_ID_FIRST + static_cast<UINT>(TrayItem::Quit);
static_assert(TRAY_ID_QUIT == 1016);
inline constexpr const wchar_t* TRAY_WINDOW_CLASS = L"ZorvekTray";
// The icon's notifications reach the tray window as this message, lParam = the mouse message.
inline constexpr UINT TRAY_CALLBACK_MESSAGE = WM_APP + 0x60;

constexpr UINT tray_item_id(TrayItem item) { return TRAY_ID_FIRST + static_cast<UINT>(item); }

// Start-up: builds the tray from `config`, brings the Run value to its
// standard form (startup_enabled follows it), labels the items, shows the
// edge tab and publishes auto_update. None when the tray cannot be made.
TrayMenuPtr start_tray(Config& config, const std::filesystem::path& config_file);

// Creates the menu with its marks, the icon and the tray icon; none, with the
// reason in `error`, when the icon cannot be made or added.
TrayMenuPtr build_tray(const Config& config, std::wstring* error = nullptr);

// Enables "Automatic Updates" when the update thread runs.
void set_auto_update_item_enabled(TrayMenu& tray, bool enabled);
// Enables "Edit Last Screenshot" once a snip has finished.
void set_edit_last_enabled(TrayMenu& tray);

void set_tray_label(TrayMenu& tray, TrayItem item, const std::string& label);
void mark_capture_mode_items(TrayMenu& tray, CaptureMode mode);
void mark_layout_items(TrayMenu& tray, const std::string& editor_layout);
// "Change Hotkey (…)" for the given shortcut.
void label_change_hotkey_item(TrayMenu& tray, uint32_t modifiers, uint32_t key);

// The layout commands: set, relabel, save, and tell an open editor (always).
void switch_editor_layout(AppState& state, const std::string& layout);

// Creates the folder and opens it in the shell; a path that is no folder
// (a file, or a program) is never handed to the shell. True when opened.
bool open_screenshots_folder(const std::filesystem::path& folder);

// What the menu shows, read back from the menu itself.
std::string tray_item_label(const TrayMenu& tray, TrayItem item);
bool tray_item_enabled(const TrayMenu& tray, TrayItem item);
HWND tray_window(const TrayMenu& tray);
HICON tray_icon(const TrayMenu& tray);

// Main loop step: every waiting menu event, then every icon event.
void handle_tray_events(AppState& state);

}  // namespace zorvek
