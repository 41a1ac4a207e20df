// The tray icon, its menu and the menu commands.
#pragma once
#include <windows.h>

#include <filesystem>
#include <memory>

#include "app_win.hpp"
#include "config.hpp"

namespace zorvek {


// Menu item id of "Quit"; a WM_COMMAND with it to the "ZorvekTray" window quits.
inline constexpr UINT TRAY_ID_QUIT = 1016;
inline constexpr const wchar_t* TRAY_WINDOW_CLASS = L"ZorvekTray";

// Start-up: builds the tray from `config`, brings the Run value to its
// standard form (startup_enabled follows it), labels the items, shows the
// edge tab and publishes auto_update. None when the tray cannot be made.
TrayMenuPtr start_tray(Config& config, const std::filesystem::path& config_file);

// Enables "Automatic Updates" when the update thread runs.
void set_auto_update_item_enabled(TrayMenu& tray, bool enabled);
// Enables "Edit Last Screenshot" once a snip has finished.
void set_edit_last_enabled(TrayMenu& tray);

// Main loop step: every waiting menu event, then every icon event.
void handle_tray_events(AppState& state);


}  // namespace zorvek
