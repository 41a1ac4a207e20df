/*
 * Checks the shortcut dialog's logic on plain values, without opening a window: key codes become a
 * recorded shortcut, mouse coordinates become a button action, and layouts are compared as
 * rectangles. Buttons are laid out before any mouse call, since the coordinates only mean
 * something against those rectangles. Expected pixels assume a client 504 wide, so a change to
 * sizes or gaps must be carried into the tables.
 */
#include "shell/hotkey_dialog.hpp"

#include <gtest/gtest.h>

namespace zorvek {

// GoogleTest finds this printer by argument-dependent lookup, so it has to stay in the namespace
// of DialogRect; inside the unnamed namespace below it would not be found.
void PrintTo(const DialogRect& r, std::ostream* os) {
    *os << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}

namespace {

// Bits add up as 1 Alt, 2 Ctrl, 4 Shift and 8 Win: left Ctrl (0xA2) and left Shift (0xA0) give 2 +
// 4 = 6. Generic, left and right codes set the same bit.
TEST(HotkeyRecording, ModifiersAccumulateAndTheLastMainKeyWins) {
    struct Case {
        const char* name;
        std::vector<std::uint32_t> downs;
        std::uint32_t modifiers, key;
    };
    const Case cases[] = {
        {"ctrl shift s", {0xA2, 0xA0, 'S'}, 6, 'S'},
        {"generic and sided modifiers", {0x10, 0x11, 0x12, 0x5B}, 15, 0},
        {"right-hand modifiers", {0xA1, 0xA3, 0xA5, 0x5C}, 15, 0},
        {"last key wins", {'A', 'B'}, 0, 'B'},
        {"modifier after key keeps the key", {'S', 0xA2}, 2, 'S'},
        {"escape is a key", {0x1B}, 0, 0x1B},
        {"alt tab", {0xA4, 0x09}, 1, 0x09},
        {"repeats change nothing", {0xA2, 0xA2, 'K', 'K'}, 2, 'K'},
        {"apps key is a main key", {0x5D}, 0, 0x5D},
    };
    for (const auto& c : cases) {
        HotkeyRecording r;
        for (const auto vk : c.downs) r.key_down(vk);
        EXPECT_EQ(r.modifiers, c.modifiers) << c.name;
        EXPECT_EQ(r.key, c.key) << c.name;
    }
}

TEST(HotkeyDialogButtons, PressFiresOnlyWhenReleasedOnTheSameButton) {
    struct Case {
        const char* name;
        int down_x, up_x;
        // Gates Assign only; Cancel still fires while this is false.
        bool valid;
        DialogAction action;
    };
    // Client 504 wide: Cancel spans 112..244, Assign 260..392, rows 238..280.
    const Case cases[] = {
        {"assign on assign", 300, 300, true, DialogAction::Assign},
        {"assign while invalid", 300, 300, false, DialogAction::None},
        {"assign released on cancel", 300, 150, true, DialogAction::None},
        {"cancel on cancel", 150, 150, false, DialogAction::Cancel},
        {"cancel released outside", 150, 10, true, DialogAction::None},
        {"cancel released on assign", 150, 300, true, DialogAction::None},
        {"press between buttons", 250, 300, true, DialogAction::None},
        {"right edge is outside", 244, 244, true, DialogAction::None},
        {"left edge is inside", 112, 112, true, DialogAction::Cancel},
    };
    for (const auto& c : cases) {
        HotkeyDialogButtons b;
        layout_hotkey_buttons(b, 504);
        // y = 250 lies inside the button rows, so x alone decides each case.
        b.button_down(c.down_x, 250);
        EXPECT_EQ(b.button_up(c.up_x, 250, c.valid), c.action) << c.name;
        // A release ends the press even when it triggers nothing, so a later release cannot
        // complete a stale press.
        EXPECT_EQ(b.pressed, DialogButton::None) << c.name;
    }
}

TEST(HotkeyDialogButtons, HoverChangesRepaintOnlyWhenTheButtonChanges) {
    HotkeyDialogButtons b;
    layout_hotkey_buttons(b, 504);
    EXPECT_EQ(b.cancel_rect, (DialogRect{112, 238, 244, 280}));
    EXPECT_EQ(b.assign_rect, (DialogRect{260, 238, 392, 280}));
    EXPECT_TRUE(b.mouse_move(120, 240));
    EXPECT_EQ(b.hovered, DialogButton::Cancel);
    EXPECT_FALSE(b.mouse_move(130, 250));
    // x = 391 is the last column inside Assign; the right edge is exclusive, so 392 already counts
    // as leaving it.
    EXPECT_TRUE(b.mouse_move(391, 279));
    EXPECT_EQ(b.hovered, DialogButton::Assign);
    EXPECT_TRUE(b.mouse_move(392, 279));
    EXPECT_EQ(b.hovered, DialogButton::None);
    EXPECT_FALSE(b.button_down(5, 5));
    EXPECT_EQ(b.pressed, DialogButton::None);
}

// Modifier chips are 70 wide with gaps of 18; the key chip is 10 per character plus 36, held
// between 80 and 220. "S" gives 46, raised to 80; 30 characters give 336, cut to 220. A row that
// is too wide stays centred: (504 - 572) / 2 = -34.
TEST(HotkeyDialogChips, ChipsFollowTheirOrderAndWidthRule) {
    struct Case {
        const char* name;
        std::uint32_t modifiers, key;
        std::string key_name;
        std::vector<std::string> texts;
        std::vector<DialogRect> rects;
    };
    const Case cases[] = {
        // Row 70 + 18 + 70 + 18 + 80 = 256 in 504: starts at 124.
        {"ctrl shift s", 6, 'S', "S", {"Ctrl", "Shift", "S"},
         {{124, 110, 194, 170}, {212, 110, 282, 170}, {300, 110, 380, 170}}},
        // Placeholder alone: width 80, centred.
        {"nothing yet", 0, 0, "", {"\u2026"}, {{212, 110, 292, 170}}},
        // All four modifiers in chip order, then a long name clamped to 220: the row (572) is wider than the client.
        {"all with long name", 15, 0x20, std::string(30, 'x'), {"Ctrl", "Alt", "Shift", "Win", std::string(30, 'x')},
         {{-34, 110, 36, 170}, {54, 110, 124, 170}, {142, 110, 212, 170}, {230, 110, 300, 170}, {318, 110, 538, 170}}},
        // 12 characters: 10 * 12 + 36 = 156.
        {"medium name", 1, 0x21, "Page Up Key!", {"Alt", "Page Up Key!"}, {{130, 110, 200, 170}, {218, 110, 374, 170}}},
    };
    for (const auto& c : cases) {
        const auto chips = layout_hotkey_chips(c.modifiers, c.key, c.key_name, 504);
        // Has to be fatal: the loop below indexes texts and rects by chip, and back() needs a
        // non-empty list.
        ASSERT_EQ(chips.size(), c.texts.size()) << c.name;
        for (std::size_t i = 0; i < chips.size(); ++i) {
            EXPECT_EQ(chips[i].text, c.texts[i]) << c.name << " chip " << i;
            EXPECT_EQ(chips[i].rect, c.rects[i]) << c.name << " chip " << i;
        }
        EXPECT_EQ(chips.back().placeholder, c.key == 0) << c.name;
    }
}

TEST(HotkeyDialogChips, NonAsciiKeyNamesCountCharactersNotBytes) {
    // "Ä" is two bytes but one character: 10 + 36 clamps up to 80 either way; "ÄÄÄÄÄ" gives 86.
    const auto chips = layout_hotkey_chips(0, 0xC0, "\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84", 504);
    // 5 characters give 10 * 5 + 36 = 86; counting the 10 bytes would give 136.
    EXPECT_EQ(chips.back().rect.right - chips.back().rect.left, 86);
}

}  // namespace
}  // namespace zorvek
