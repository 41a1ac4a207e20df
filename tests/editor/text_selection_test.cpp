// Selecting recognised text: boundaries, ranges that keep to a column, word,
// line, drag and Shift selection, highlight runs, and the copied text.
#include <gtest/gtest.h>

#include "editor/textsel/text_selection.hpp"
#include "editor_fixtures.hpp"
#include "ocr_script.hpp"

namespace zorvek {
namespace {

using test::joined;
using test::ocr_line;

constexpr auto T0 = EditorClock::time_point{} + std::chrono::hours(1);
std::chrono::milliseconds ms(int n) { return std::chrono::milliseconds(n); }

// "Hello world": H at x 10..20, each character 10 wide, line 10..30.
EditorState hello_world() {
    EditorState s = test::editor_on(400, 200);
    test::read_text(s, ocr_line(0, 10, {{"Hello world", 10, 0}}));
    return s;
}

// Two columns of two lines each; each line's pieces are separate blocks.
//   line 0 (y 10..30): "aa bb" at x 10 | "cc dd" at x 300
//   line 1 (y 40..60): "ee ff" at x 10 | "gg hh" at x 300
EditorState two_columns() {
    EditorState s = test::editor_on(400, 200);
    test::read_text(s, joined({ocr_line(0, 10, {{"aa bb", 10, 0}, {"cc dd", 300, 1}}),
                               ocr_line(1, 40, {{"ee ff", 10, 2}, {"gg hh", 300, 3}})}));
    return s;
}

TEST(TextSelection, NearestBoundaryPicksTheNearestLineThenTheCharacterRightOfThePoint) {
    const EditorState s = two_columns();  // line 0 is indices 0..10, line 1 is 11..21
    struct Case {
        float x, y;
        std::size_t boundary;
    };
    const Case cases[] = {
        {5, 20, 0},      // left of the first character
        {16, 20, 1},     // past the first character's centre
        {1000, 20, 11},  // right of the line: its end
        {15, 55, 12},    // inside line 1
        {15, 34, 1},     // nearer line 0
        {15, 35.5f, 12}, // nearer line 1
        {15, 35, 1},     // as near to both: the earlier line
        {15, 500, 12},   // far below: the last line
    };
    for (const Case& c : cases) EXPECT_EQ(nearest_boundary(s.text_layer, c.x, c.y), c.boundary) << c.x << ", " << c.y;
    EXPECT_FALSE(nearest_boundary(TextLayer{}, 5, 5));
}

TEST(TextSelection, RangesKeepToTheColumnOfTheirEndsAcrossLines) {
    const EditorState s = two_columns();
    const TextLayer& layer = s.text_layer;
    struct Case {
        std::size_t a, b;
        const char* text;
    };
    const Case cases[] = {
        {0, 16, "aa bb ee ff"},  // left column, line 0 to line 1: the right column stays out (the gap blank stays)
        {16, 0, "aa bb ee ff"},  // either direction
        {6, 22, "cc dd gg hh"},  // right column only
        {1, 10, "a bb cc d"},    // within one line: everything between the ends
        {3, 3, ""},
        {2, 3, ""},  // only a blank
        {20, 99, "hh"},  // the far end is limited to the characters there are
    };
    for (const Case& c : cases)
        EXPECT_EQ(test::chars_of(layer, selection_range(layer, c.a, c.b)), c.text) << c.a << ".." << c.b;
}

TEST(TextSelection, DoubleClickSelectsAWordAndTripleClickTheLine) {
    EditorState s = hello_world();
    const IPoint at{35, 20};  // on the first l
    EXPECT_TRUE(begin_text_selection(s, at, {35, 20}, false, true, T0));  // a single click starts a drag
    end_text_selection(s);
    s.gesture = gestures::Idle{};
    EXPECT_FALSE(begin_text_selection(s, at, {35, 20}, false, true, T0 + ms(100)));
    EXPECT_EQ(test::chars_of(s.text_layer, s.text_layer.selected), "Hello");
    EXPECT_EQ(s.text_layer.anchor, 0u);
    EXPECT_TRUE(s.text_layer.has_selection);

    begin_text_selection(s, at, {35, 20}, false, true, T0 + ms(200));
    EXPECT_EQ(test::chars_of(s.text_layer, s.text_layer.selected), "Hello world");  // blanks included

    // A double click on the blank between the words (its left half, beyond
    // the reach of the o) selects nothing.
    begin_text_selection(s, {64, 20}, {64.5f, 20}, false, true, T0 + ms(2000));
    end_text_selection(s);
    s.gesture = gestures::Idle{};
    begin_text_selection(s, {64, 20}, {64.5f, 20}, false, true, T0 + ms(2100));
    EXPECT_TRUE(s.text_layer.selected.empty());
    EXPECT_FALSE(s.text_layer.has_selection);
    EXPECT_FALSE(s.text_layer.anchor);
}

TEST(TextSelection, DraggingSelectsFromThePressBoundaryAndShiftExtendsFromTheAnchor) {
    EditorState s = hello_world();
    ASSERT_TRUE(begin_text_selection(s, {10, 20}, {10, 20}, false, false, T0));
    ASSERT_TRUE(std::holds_alternative<gestures::SelectText>(s.gesture));
    EXPECT_FALSE(drag_text_selection(s, {12, 21}, {12, 21}));  // under 3 pixels: nothing yet
    EXPECT_TRUE(s.text_layer.selected.empty());
    EXPECT_TRUE(drag_text_selection(s, {65, 20}, {65, 20}));
    EXPECT_EQ(test::chars_of(s.text_layer, s.text_layer.selected), "Hello ");
    EXPECT_FALSE(s.text_layer.has_selection);  // not finished while dragging
    end_text_selection(s);
    EXPECT_TRUE(s.text_layer.has_selection);
    s.gesture = gestures::Idle{};

    // Shift+click later extends from the anchor (the press boundary).
    EXPECT_FALSE(begin_text_selection(s, {95, 20}, {95, 20}, true, true, T0 + ms(5000)));
    EXPECT_EQ(test::chars_of(s.text_layer, s.text_layer.selected), "Hello wor");
    EXPECT_TRUE(gesture_is_idle(s.gesture));
}

TEST(TextSelection, DraggingAcrossTwoColumnsSelectsOnlyTheColumnOfItsEnds) {
    EditorState s = two_columns();
    ASSERT_TRUE(begin_text_selection(s, {5, 20}, {5, 20}, false, true, T0));
    drag_text_selection(s, {60, 50}, {60, 50});
    end_text_selection(s);
    EXPECT_EQ(selected_text_for_copy(s.text_layer), "aa bb\nee ff");
}

TEST(TextSelection, HighlightRunsBreakAtBlocksLinesGapsAndUnselectedCharacters) {
    EditorState s = test::editor_on(400, 200);
    std::vector<OcrChar> chars = joined({ocr_line(0, 10, {{"Hello world", 10, 0}, {"again", 200, 1}}),
                                         ocr_line(1, 40, {{"next", 10, 2}})});
    // Line 2: a and b 18 pixels apart (merged), b and c 19 apart (0.9 x 20 = 18: a new run).
    chars.push_back({0, 70, 10, 90, 2, 0, 3, 'a'});
    chars.push_back({28, 70, 38, 90, 2, 1, 3, 'b'});
    chars.push_back({57, 70, 67, 90, 2, 2, 3, 'c'});
    test::read_text(s, chars);
    const TextLayer& layer = s.text_layer;
    struct Case {
        std::vector<std::size_t> selected;
        std::vector<FRect> rects;
    };
    const Case cases[] = {
        // Line 0 whole: "Hello world" (the blank bridges it) and "again" (another block).
        {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}, {{10, 10, 120, 30}, {200, 10, 250, 30}}},
        // H e _ l o: the unselected l splits the run.
        {{0, 1, 3, 4}, {{10, 10, 30, 30}, {40, 10, 60, 30}}},
        // End of line 0 and start of line 1.
        {{16, 17, 18}, {{240, 10, 250, 30}, {10, 40, 30, 60}}},
        {{21, 22, 23}, {{0, 70, 38, 90}, {57, 70, 67, 90}}},
        {{5}, {}},  // a blank alone makes no run
    };
    for (const Case& c : cases) EXPECT_EQ(selection_rects(layer, c.selected), c.rects) << ::testing::PrintToString(c.selected);
}

TEST(TextSelection, CopiedTextJoinsPiecesWithOneBlankAndLinesWithLineFeeds) {
    EditorState s = test::editor_on(400, 200);
    std::vector<OcrChar> chars = joined({ocr_line(0, 10, {{"ab", 10, 0}}), ocr_line(1, 40, {{" x   y ", 10, 2}})});
    // Two pieces of line 0 with no blank between them.
    for (const OcrChar& c : ocr_line(0, 10, {{"cd", 30, 1}})) chars.push_back({c.left, c.top, c.right, c.bottom, 0, c.index + 2, 1, c.ch});
    test::read_text(s, chars);
    TextLayer& layer = s.text_layer;

    select_all_text(s);
    const auto copied = selected_text_for_copy(layer);
    EXPECT_EQ(copied, "ab cd\nx y");
    EXPECT_EQ(copied_text_status(*copied), "Copied 2 lines of text");
    EXPECT_EQ(copied_text_status("ab cd"), "Text copied");

    layer.selected = {4, 6, 7, 8, 10};  // blanks only: nothing to copy, the image is copied instead
    EXPECT_FALSE(selected_text_for_copy(layer));
    layer.selected = {5, 6, 7, 8, 9};  // "x   y": several blanks copy as one
    EXPECT_EQ(selected_text_for_copy(layer), "x y");
    EXPECT_FALSE(selected_text_for_copy(TextLayer{}));
}

TEST(TextSelection, AWorkerThatCannotStartMakesTheTextUnavailable) {
    EditorState s = test::editor_on(100, 100);
    const std::uint64_t id = start_ocr_request(s);
    select_all_text(s);  // waiting for the reply
    ocr_worker_failed(s, id + 1);  // another request's worker: not ours
    EXPECT_EQ(s.text_layer.text_state, TextState::Reading);
    ocr_worker_failed(s, id);
    EXPECT_EQ(s.text_layer.text_state, TextState::Unavailable);
    EXPECT_FALSE(s.text_layer.select_all_pending);
    EXPECT_TRUE(s.text_layer.selected.empty());
}

}  // namespace
}  // namespace zorvek
