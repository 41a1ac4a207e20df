// The current colour: HSV both ways, recent colours, the hex text form, and
// applying a colour to the selection or the typed text.
#include <gtest/gtest.h>

#include <cmath>

#include "editor/chrome/color.hpp"
#include "editor/editor_state.hpp"
#include "editor/model/history.hpp"
#include "editor_fixtures.hpp"

namespace zorvek {
namespace {

// Checks how a colour is converted, remembered, typed and applied. Colours are 0x00BBGGRR numbers
// with red in the lowest byte, while the typed form is in the usual RRGGBB order, so each crossing
// between the two swaps red and blue. The conversion, list and text tests call plain functions on
// tables of cases. The last two tests run set_current_color on a whole EditorState and follow its
// effect on annotations, undo stack, recent colours and picker values.
TEST(EditorColour, HsvOfColours) {
    struct Case {
        std::uint32_t color;
        float hue, saturation, value;
    };
    // In the last row red is 255, green 45 and blue 146, a spread of 210. Saturation is 210 / 255
    // = 0.8235, and hue is 60 × (45 - 146) / 210 = -28.857, plus 360 = 331.143.
    const Case cases[] = {
        {0x000000FF, 0, 1, 1},             // red
        {0x0000FF00, 120, 1, 1},           // green
        {0x00FF0000, 240, 1, 1},           // blue
        {0x00FF00FF, 300, 1, 1},           // magenta: the red sector wraps below 0
        {0x00FFFFFF, 0, 0, 1},             // white
        {0x00000000, 0, 0, 0},             // black
        {0x00922DFF, 331.1429f, 0.8235294f, 1},
    };
    for (const auto& c : cases) {
        const Hsv hsv = color_to_hsv(c.color);
        // Hue runs to 360 and the other two to 1, so hue gets the wider tolerance.
        EXPECT_NEAR(hsv.hue, c.hue, 1e-3) << std::hex << c.color;
        EXPECT_NEAR(hsv.saturation, c.saturation, 1e-6) << std::hex << c.color;
        EXPECT_NEAR(hsv.value, c.value, 1e-6) << std::hex << c.color;
    }
}

TEST(EditorColour, ColoursOfHsv) {
    EXPECT_EQ(hsv_to_color(120, 1, 1), 0x0000FF00u);
    // 0.1 degree short of red leaves 0.1 / 60 × 255 = 0.4 of blue.
    EXPECT_EQ(hsv_to_color(359.9f, 1, 1), 0x000000FFu);  // blue byte rounds to 0
    EXPECT_EQ(hsv_to_color(360, 1, 1), 0x000000FFu);
    // Hues wrap round in both directions: -120 is 240, blue.
    EXPECT_EQ(hsv_to_color(-120, 1, 1), 0x00FF0000u);
    // With no saturation the hue has no effect, and 0.5 × 255 = 127.5 rounds up to 0x80.
    EXPECT_EQ(hsv_to_color(200, 0, 0.5f), 0x00808080u);
    // NaN counts as hue 0. It needs handling of its own because it fails every range comparison
    // and converting it to an integer is undefined.
    EXPECT_EQ(hsv_to_color(std::nanf(""), 1, 1), 0x000000FFu);
    // Going to HSV and back must return the exact colour, or passing it through the picker would
    // slowly shift it.
    for (const std::uint32_t c : {0x00922DFFu, 0x001D1D1Fu, 0x000A84FFu, 0x0032D74Bu}) {
        const Hsv hsv = color_to_hsv(c);
        EXPECT_EQ(hsv_to_color(hsv.hue, hsv.saturation, hsv.value), c) << std::hex << c;
    }
}

TEST(EditorColour, RecentColoursMoveToTheFrontWithoutDuplicates) {
    using List = std::vector<std::uint32_t>;
    struct Case {
        const char* what;
        List before;
        std::uint32_t add;
        List after;
    };
    // The list holds at most eight. Every copy of the added colour is removed first, then it goes
    // to the front, then the end is cut: with ten stored entries, adding 4 leaves nine others, of
    // which the first seven stay.
    const Case cases[] = {
        {"first", {}, 5, {5}},
        {"already first", {5, 6, 7}, 5, {5, 6, 7}},
        {"further down", {5, 6, 7}, 7, {7, 5, 6}},
        {"ninth pushes out the oldest", {1, 2, 3, 4, 5, 6, 7, 8}, 9, {9, 1, 2, 3, 4, 5, 6, 7}},
        {"duplicates in a stored list go", {3, 1, 3, 2}, 3, {3, 1, 2}},
        {"an overlong stored list is cut", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 4, {4, 1, 2, 3, 5, 6, 7, 8}},
    };
    for (const auto& c : cases) {
        List list = c.before;
        add_recent_color(list, c.add);
        EXPECT_EQ(list, c.after) << c.what;
    }
}

TEST(EditorColour, HexTextForms) {
    struct Case {
        const char* text;
        std::optional<std::uint32_t> want;
    };
    // Outer blanks and leading hash signs are dropped, then three or six characters must remain.
    // Three are doubled, so abc means AABBCC, stored as 0x00CCBBAA. A leading plus counts as one
    // of the six: +00FF0 is the number 0x000FF0, red 00, green 0F, blue F0. The last row is six
    // bytes long but has no hex digits.
    const Case cases[] = {
        {"#0F0", 0x0000FF00},        {" 00ff00 ", 0x0000FF00},   {"##00FF00", 0x0000FF00},
        {"FF2D92", 0x00922DFF},      {"\t#abc\n", 0x00CCBBAA},   {"+00FF0", 0x00F00F00},
        {"0F0F", std::nullopt},      {"GG0000", std::nullopt},   {"", std::nullopt},
        {"#", std::nullopt},         {"+0F", std::nullopt},      {"0x0F0F", std::nullopt},
        {"00 FF0", std::nullopt},    {"-0FF00", std::nullopt},   {"\xc3\xa9\xc3\xa9\xc3\xa9", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_hex_color(c.text), c.want) << '"' << c.text << '"';
    EXPECT_EQ(format_color_hex(0x00922DFF), "FF2D92");
    // Each byte keeps its leading zero, so the text stays six characters long.
    EXPECT_EQ(format_color_hex(0x00000A0B), "0B0A00");
}

TEST(EditorColour, OneUndoEntryPerPopoverChangeOnTheSelection) {
    EditorState s = test::editor_on(200, 200);
    add_annotation(s, test::rect_ann(10, 10, 50, 50, 0x000000FF));
    // Counted after the annotation is added, so that whatever adding it records is left out of the
    // comparison.
    const std::size_t undos = s.undo_stack.size();
    const std::uint64_t changes = s.change_counter;

    // Two changes within one drag: one snapshot.
    EXPECT_TRUE(set_current_color(s, 0x0000FF00, false, false));
    // The first change set popover_snapshot_taken, so this one adds no snapshot, yet it still
    // raises change_counter.
    EXPECT_TRUE(set_current_color(s, 0x00FF0000, false, false));
    EXPECT_EQ(s.undo_stack.size(), undos + 1);
    EXPECT_EQ(s.change_counter, changes + 2);
    EXPECT_EQ(std::get<ann::Rectangle>(s.annotations[0]).color, 0x00FF0000u);

    // The annotation's own colour: no snapshot, no change.
    s.popover_snapshot_taken = false;
    // Clearing the flag would allow a new snapshot, but an equal colour returns before one is
    // taken. The last argument still puts the colour at the front of the recent ones.
    EXPECT_FALSE(set_current_color(s, 0x00FF0000, false, true));
    EXPECT_EQ(s.undo_stack.size(), undos + 1);
    EXPECT_EQ(s.recent_colors.front(), 0x00FF0000u);

    // A grey keeps the hue last chosen.
    EXPECT_FLOAT_EQ(s.hue, 240);
    // A grey converts to hue 0, so taking that over would make the picker jump from blue to red.
    set_current_color(s, 0x00808080, false, false);
    EXPECT_FLOAT_EQ(s.hue, 240);
    EXPECT_EQ(s.saturation, 0);
    // keep_hsv leaves the picker's values alone.
    set_current_color(s, 0x000000FF, true, false);
    // Red has saturation 1; the 0 left by the grey shows that the picker was not touched.
    EXPECT_EQ(s.saturation, 0);
}

TEST(EditorColour, TypedTextTakesTheColourAndABlurNever) {
    EditorState s = test::editor_on(200, 200);
    // The blur sits at index 0 and the rectangle at index 1, so moving the selection switches
    // between the two cases.
    s.annotations = {ann::Blur{test::blank_image(4, 4), {0, 0, 4, 4}}, test::rect_ann(1, 1, 9, 9)};
    s.selection = 0;
    EXPECT_FALSE(set_current_color(s, 0x0000FF00, false, false));
    EXPECT_TRUE(s.undo_stack.empty());

    s.selection = 1;
    s.text_edit = TextEdit{};
    // Open text takes the colour before the selected rectangle does. The result is false because
    // no annotation changed, although the current colour did.
    EXPECT_FALSE(set_current_color(s, 0x00123456, false, false));
    EXPECT_EQ(s.text_edit->color, 0x00123456u);
    EXPECT_EQ(std::get<ann::Rectangle>(s.annotations[1]).color, 0xFFu);
    EXPECT_EQ(s.color, 0x00123456u);
}

}  // namespace
}  // namespace zorvek
