/*
 * Works out the text and enabled state of the tray menu without touching any window or menu
 * handle. Settings are copied into a TrayMenuState, and tray_menu_view turns that state into one
 * view per item, using the label helpers for marks. Everything indexes TRAY_ITEMS by enum value,
 * so the table and the TrayItem enum must keep the same order.
 */
#include "shell/tray.hpp"

namespace zorvek {

std::string choice_label(std::string_view label, bool current) {
    return std::string(current ? "\u25CF " : "\u25CB ") + std::string(label);
}

std::string toggle_label(std::string_view label, bool on) {
    return std::string(on ? "\u2713 " : "  ") + std::string(label);
}

std::string change_hotkey_label(std::string_view hotkey_text) {
    return "Change Hotkey (" + std::string(hotkey_text) + ")";
}

std::array<std::string, 4> capture_mode_labels(CaptureMode mode) {
    std::array<std::string, 4> labels;
    for (std::size_t i = 0; i < 4; ++i) {
        // The mode is compared as a number, so CaptureMode must count from 0 in the order of these
        // four menu items. With a mode of value 2, i = 2 reads table entry 1 + 2 = 3 and marks
        // "Window Snip". A value above 3 would leave all four unmarked.
        labels[i] = choice_label(TRAY_ITEMS[tray_index(TrayItem::FullScreenSnip) + i].label, i == static_cast<std::size_t>(mode));
    }
    return labels;
}

std::optional<CaptureMode> capture_mode_of_item(TrayItem item) {
    switch (item) {
        case TrayItem::FullScreenSnip: return CaptureMode::FullScreen;
        case TrayItem::SelectAreaSnip: return CaptureMode::SelectArea;
        case TrayItem::WindowSnip: return CaptureMode::WindowSnip;
        case TrayItem::HybridSnip: return CaptureMode::HybridSnip;
        default: return std::nullopt;
    }
}

// The remaining fields keep their defaults, so a menu built from this state shows the plain
// "Change Hotkey..." and has Edit Last Screenshot and Automatic Updates disabled.
TrayMenuState tray_state_from_config(const Config& config) {
    TrayMenuState s;
    s.capture_mode = config.capture_mode;
    s.editor_layout = config.editor_layout;
    s.gallery_enabled = config.gallery_enabled;
    s.startup_enabled = config.startup_enabled;
    s.auto_update = config.auto_update;
    return s;
}

std::array<std::string, 2> layout_labels(std::string_view editor_layout) {
    // The match is exact and case-sensitive, and since both labels derive from this one flag,
    // exactly one is marked.
    const bool bottom = editor_layout == "bottom_dock";
    return {choice_label(tray_plain_label(TrayItem::LayoutTopUnified), !bottom),
            choice_label(tray_plain_label(TrayItem::LayoutBottomDock), bottom)};
}

std::array<TrayItemView, TRAY_ITEM_COUNT> tray_menu_view(const TrayMenuState& s) {
    std::array<TrayItemView, TRAY_ITEM_COUNT> view;
    // Plain labels go in first; the steps below overwrite only the items that carry a mark or
    // changing text.
    for (std::size_t i = 0; i < TRAY_ITEM_COUNT; ++i) view[i].label = std::string(TRAY_ITEMS[i].label);

    const auto modes = capture_mode_labels(s.capture_mode);
    for (std::size_t i = 0; i < 4; ++i) view[tray_index(TrayItem::FullScreenSnip) + i].label = modes[i];
    const auto layouts = layout_labels(s.editor_layout);
    view[tray_index(TrayItem::LayoutTopUnified)].label = layouts[0];
    view[tray_index(TrayItem::LayoutBottomDock)].label = layouts[1];
    view[tray_index(TrayItem::RightEdgeGallery)].label = toggle_label(tray_plain_label(TrayItem::RightEdgeGallery), s.gallery_enabled);
    view[tray_index(TrayItem::StartWithWindows)].label = toggle_label(tray_plain_label(TrayItem::StartWithWindows), s.startup_enabled);
    view[tray_index(TrayItem::AutomaticUpdates)].label = toggle_label(tray_plain_label(TrayItem::AutomaticUpdates), s.auto_update);
    if (s.hotkey_text) view[tray_index(TrayItem::ChangeHotkey)].label = change_hotkey_label(*s.hotkey_text);

    view[tray_index(TrayItem::EditLastScreenshot)].enabled = s.has_last_capture;
    // Independent of the tick: with auto_update on but no update thread, the item reads "✓
    // Automatic Updates" and is disabled.
    view[tray_index(TrayItem::AutomaticUpdates)].enabled = s.update_thread_running;
    return view;
}

}  // namespace zorvek
