/*
 * Checks the tray menu as plain data, without making a window. Each label test fills a
 * TrayMenuState, or derives one from a Config, and compares the entries that tray_menu_view
 * returns. Entries are found through tray_index, so these lookups depend on the view following the
 * order of the item enum, which the last test pins for TRAY_ITEMS. State shows in the label's
 * prefix: a filled or hollow circle for one choice out of several, a check mark or two spaces for
 * a toggle.
 */
#include "shell/tray.hpp"

#include <gtest/gtest.h>

namespace zorvek {
namespace {

// These are macros over string literals so that the compiler can join them to the label text that
// follows, as in DOT "Window Snip"; a std::string constant could not be joined that way.
#define DOT "\u25CF "
#define RING "\u25CB "
#define CHECK "\u2713 "

std::vector<std::string> labels_of(const TrayMenuState& s) {
    std::vector<std::string> out;
    for (const auto& v : tray_menu_view(s)) out.push_back(v.label);
    return out;
}

TEST(TrayMenu, DefaultSettingsShowTheirMarksAndNeverPlainLabels) {
    TrayMenuState s;  // defaults: SelectArea, top_unified, gallery on, startup off, updates on
    // The full list is compared in order, so adding, removing, renaming or moving a menu item
    // fails here until this list is changed too.
    const std::vector<std::string> want = {
        "New Snip",
        RING "Full Screen Snip",
        DOT "Select Area Snip",
        RING "Window Snip",
        RING "Hybrid Snip",
        "Edit Last Screenshot",
        "Open Screenshots Folder",
        "Change Hotkey...",
        "Search Screenshots by Keyword...",
        DOT "Layout: Top Unified",
        RING "Layout: Bottom Dock",
        CHECK "Right-Edge Gallery",
        "  Start with Windows",
        CHECK "Automatic Updates",
        "About Zorvek",
        "Quit",
    };
    EXPECT_EQ(labels_of(s), want);
    const auto view = tray_menu_view(s);
    EXPECT_FALSE(view[tray_index(TrayItem::EditLastScreenshot)].enabled);
    EXPECT_FALSE(view[tray_index(TrayItem::AutomaticUpdates)].enabled);  // not an installed copy
    EXPECT_TRUE(view[tray_index(TrayItem::Quit)].enabled);
}

TEST(TrayMenu, EveryStateMovesTheRightMarks) {
    struct Case {
        const char* name;
        TrayMenuState state;
        TrayItem item;
        std::string label;
    };
    TrayMenuState hybrid;
    hybrid.capture_mode = CaptureMode::HybridSnip;
    TrayMenuState full;
    full.capture_mode = CaptureMode::FullScreen;
    TrayMenuState bottom;
    bottom.editor_layout = "bottom_dock";
    TrayMenuState odd_layout;
    // A layout name that matches neither known layout must still leave exactly one of the two
    // items marked, and that is the top one.
    odd_layout.editor_layout = "sideways";
    TrayMenuState toggles_flipped;
    toggles_flipped.gallery_enabled = false;
    toggles_flipped.startup_enabled = true;
    toggles_flipped.auto_update = false;
    TrayMenuState named;
    // A hotkey text replaces the dots of "Change Hotkey..." with the shortcut in brackets.
    named.hotkey_text = "Ctrl+Shift+S";

    const Case cases[] = {
        {"hybrid marked", hybrid, TrayItem::HybridSnip, DOT "Hybrid Snip"},
        {"select area unmarked", hybrid, TrayItem::SelectAreaSnip, RING "Select Area Snip"},
        {"full screen marked", full, TrayItem::FullScreenSnip, DOT "Full Screen Snip"},
        {"bottom dock marked", bottom, TrayItem::LayoutBottomDock, DOT "Layout: Bottom Dock"},
        {"top unified unmarked", bottom, TrayItem::LayoutTopUnified, RING "Layout: Top Unified"},
        {"unknown layout marks top", odd_layout, TrayItem::LayoutTopUnified, DOT "Layout: Top Unified"},
        {"unknown layout leaves bottom", odd_layout, TrayItem::LayoutBottomDock, RING "Layout: Bottom Dock"},
        {"gallery off", toggles_flipped, TrayItem::RightEdgeGallery, "  Right-Edge Gallery"},
        {"startup on", toggles_flipped, TrayItem::StartWithWindows, CHECK "Start with Windows"},
        {"updates off", toggles_flipped, TrayItem::AutomaticUpdates, "  Automatic Updates"},
        {"hotkey named", named, TrayItem::ChangeHotkey, "Change Hotkey (Ctrl+Shift+S)"},
    };
    for (const auto& c : cases) {
        // All rows fail on this same line, so the printed name is what tells them apart.
        EXPECT_EQ(tray_menu_view(c.state)[tray_index(c.item)].label, c.label) << c.name;
    }
}

TEST(TrayMenu, ItemsEnableWithTheirConditions) {
    TrayMenuState s;
    // The default state in the first test shows these same two items disabled.
    s.has_last_capture = true;
    s.update_thread_running = true;
    const auto view = tray_menu_view(s);
    EXPECT_TRUE(view[tray_index(TrayItem::EditLastScreenshot)].enabled);
    EXPECT_TRUE(view[tray_index(TrayItem::AutomaticUpdates)].enabled);
    // Disabled updates still show their mark.
    s.update_thread_running = false;
    EXPECT_EQ(tray_menu_view(s)[tray_index(TrayItem::AutomaticUpdates)].label, CHECK "Automatic Updates");
}

TEST(TrayMenu, BuiltFromSettingsAndModeItemsMapBack) {
    Config c;
    // Each value set here is the opposite of, or differs from, the default TrayMenuState, so a
    // field that tray_state_from_config failed to carry over would show up as a wrong label.
    c.capture_mode = CaptureMode::WindowSnip;
    c.editor_layout = "bottom_dock";
    c.gallery_enabled = false;
    c.startup_enabled = true;
    c.auto_update = false;
    const auto view = tray_menu_view(tray_state_from_config(c));
    EXPECT_EQ(view[tray_index(TrayItem::WindowSnip)].label, DOT "Window Snip");
    EXPECT_EQ(view[tray_index(TrayItem::LayoutBottomDock)].label, DOT "Layout: Bottom Dock");
    EXPECT_EQ(view[tray_index(TrayItem::RightEdgeGallery)].label, "  Right-Edge Gallery");
    EXPECT_EQ(view[tray_index(TrayItem::StartWithWindows)].label, CHECK "Start with Windows");
    EXPECT_EQ(view[tray_index(TrayItem::AutomaticUpdates)].label, "  Automatic Updates");
    for (const auto mode : {CaptureMode::FullScreen, CaptureMode::SelectArea, CaptureMode::WindowSnip, CaptureMode::HybridSnip}) {
        // The cast works only while the four mode items sit side by side in the order of the
        // CaptureMode values. Full Screen is at menu index 1, so Select Area at index 2 needs the
        // enum value 1.
        EXPECT_EQ(capture_mode_of_item(static_cast<TrayItem>(tray_index(TrayItem::FullScreenSnip) + static_cast<int>(mode))), mode);
    }
    EXPECT_FALSE(capture_mode_of_item(TrayItem::NewSnip).has_value());
}

TEST(TrayMenu, ItemTableHasSixteenItemsInSevenGroupsInOrder) {
    for (std::size_t i = 0; i < TRAY_ITEM_COUNT; ++i) {
        // An item's enum value has to equal its place in the table; inserting into only one of
        // them shifts every later lookup.
        EXPECT_EQ(tray_index(TRAY_ITEMS[i].item), i);
        if (i > 0) {
            // Neighbours may share a group number but it may not fall, so the items of one group
            // form an unbroken run.
            EXPECT_GE(TRAY_ITEMS[i].group, TRAY_ITEMS[i - 1].group);
        }
    }
    EXPECT_EQ(TRAY_ITEMS.back().group, 7);
}

}  // namespace
}  // namespace zorvek
