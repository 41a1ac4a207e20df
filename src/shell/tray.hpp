#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "shell/config.hpp"

namespace zorvek {

// The sixteen items of the tray menu, top to bottom.
enum class TrayItem : std::uint8_t {
    NewSnip,
    FullScreenSnip,
    SelectAreaSnip,
    WindowSnip,
    HybridSnip,
    EditLastScreenshot,
    OpenScreenshotsFolder,
    ChangeHotkey,
    SearchScreenshots,
    LayoutTopUnified,
    LayoutBottomDock,
    RightEdgeGallery,
    StartWithWindows,
    AutomaticUpdates,
    About,
    Quit,
};
inline constexpr std::size_t TRAY_ITEM_COUNT = 16;

struct TrayItemSpec {
    TrayItem item;
    std::string_view label;  // the plain label, before any mark
    std::uint8_t group;      // a separator stands between groups
};

inline constexpr std::array<TrayItemSpec, TRAY_ITEM_COUNT> TRAY_ITEMS = {{
    {TrayItem::NewSnip, "New Snip", 1},
    {TrayItem::FullScreenSnip, "Full Screen Snip", 2},
    {TrayItem::SelectAreaSnip, "Select Area Snip", 2},
    {TrayItem::WindowSnip, "Window Snip", 2},
    {TrayItem::HybridSnip, "Hybrid Snip", 2},
    {TrayItem::EditLastScreenshot, "Edit Last Screenshot", 3},
    {TrayItem::OpenScreenshotsFolder, "Open Screenshots Folder", 3},
    {TrayItem::ChangeHotkey, "Change Hotkey...", 4},
    {TrayItem::SearchScreenshots, "Search Screenshots by Keyword...", 4},
    {TrayItem::LayoutTopUnified, "Layout: Top Unified", 5},
    {TrayItem::LayoutBottomDock, "Layout: Bottom Dock", 5},
    {TrayItem::RightEdgeGallery, "Right-Edge Gallery", 5},
    {TrayItem::StartWithWindows, "Start with Windows", 6},
    {TrayItem::AutomaticUpdates, "Automatic Updates", 6},
    {TrayItem::About, "About Zorvek", 7},
    {TrayItem::Quit, "Quit", 7},
}};

constexpr std::size_t tray_index(TrayItem item) { return static_cast<std::size_t>(item); }
constexpr std::string_view tray_plain_label(TrayItem item) { return TRAY_ITEMS[tray_index(item)].label; }

// "● label" for the current choice, "○ label" for the others.
std::string choice_label(std::string_view label, bool current);
// "✓ label" when on, two blanks and the label when off.
std::string toggle_label(std::string_view label, bool on);
// "Change Hotkey (Win+Shift+S)".
std::string change_hotkey_label(std::string_view hotkey_text);

// Labels of the four capture-mode items, in menu order.
std::array<std::string, 4> capture_mode_labels(CaptureMode mode);
// Labels of the two layout items: "bottom_dock" marks Bottom Dock, anything else Top Unified.
std::array<std::string, 2> layout_labels(std::string_view editor_layout);

// What the menu shows, worked out from the settings and the program's state.
struct TrayMenuState {
    CaptureMode capture_mode = CaptureMode::SelectArea;
    std::string editor_layout = "top_unified";
    bool gallery_enabled = true;
    bool startup_enabled = false;
    bool auto_update = true;
    std::optional<std::string> hotkey_text;  // none until start-up names the shortcut
    bool has_last_capture = false;
    bool update_thread_running = false;
};

struct TrayItemView {
    std::string label;
    bool enabled = true;
};

std::array<TrayItemView, TRAY_ITEM_COUNT> tray_menu_view(const TrayMenuState& state);

// The menu as built from the settings, before start-up names the shortcut.
TrayMenuState tray_state_from_config(const Config& config);

// The capture mode a menu item chooses, if it is one of the four.
std::optional<CaptureMode> capture_mode_of_item(TrayItem item);

}  // namespace zorvek
