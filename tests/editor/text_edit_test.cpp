// Typing text annotations: click counting, opening and reopening texts, the
// caret from a point, typed characters, pasted text and the commit.
#include <gtest/gtest.h>

#include "editor/model/history.hpp"
#include "editor/text_edit.hpp"
#include "editor_fixtures.hpp"
#include "base/text.hpp"

namespace zorvek {
namespace {

constexpr auto T0 = EditorClock::time_point{} + std::chrono::hours(1);

std::u32string u32(std::string_view s) {
    const std::vector<std::uint32_t> cps = utf8_code_points(s);
    return {cps.begin(), cps.end()};
}

EditorState typing(std::string text, std::size_t caret) {
    EditorState s = test::editor_on(200, 200);
    new_text_at(s, {10, 10});
    s.text_edit->text = std::move(text);
    s.text_edit->caret = caret;
    return s;
}

TEST(TextEdit, CountsClicksByTheDoubleClickTimeAndDistance) {
    EditorState s = test::editor_on(100, 100);
    s.double_click = {500, 4, 4};
    struct Press {
        int after_ms;
        IPoint at;
        std::uint8_t count;
    };
    const Press presses[] = {
        {0, {10, 10}, 1},    {100, {14, 6}, 2},    // within 4 pixels each way
        {100, {14, 6}, 3},   {100, {14, 6}, 3},    // a fourth quick press still counts 3
        {501, {14, 6}, 1},   {500, {14, 6}, 2},    // 500 ms is still in time
        {100, {19, 6}, 1},                         // 5 pixels off: a new single click
        {-50, {19, 6}, 2},                         // a clock going backwards counts as no time
    };
    auto now = T0;
    for (const Press& p : presses) {
        now += std::chrono::milliseconds(p.after_ms);
        EXPECT_EQ(count_clicks(s, p.at, now), p.count) << p.after_ms << " ms later at " << p.at.x << ", " << p.at.y;
    }
}

TEST(TextEdit, ANewTextIsCentredOnTheClickAndReopenedTextsLeaveTheList) {
    EditorState s = test::editor_on(200, 200);
    s.font_size = 40;
    s.color = 0x123456;
    s.selection = 0;
    new_text_at(s, {100, 50});
    ASSERT_TRUE(s.text_edit);
    EXPECT_EQ(s.text_edit->position, (FPoint{100, 30}));  // the first line spans 30..70
    EXPECT_EQ(s.text_edit->color, 0x123456u);
    EXPECT_FALSE(s.selection);
    EXPECT_TRUE(caret_needed(s));

    // Reopening another text commits the one being typed first.
    s.text_edit->text = "first";
    s.annotations = {test::rect_ann(0, 0, 5, 5), ann::Text{"abc", {0, 100}, 0xFF, 20, 0, 0}};
    const test::FixedWidthMeasurer measurer(0.5f);  // 10 pixels a character at size 20
    ASSERT_TRUE(begin_text_edit(s, measurer, 1, FPoint{14, 110}));
    ASSERT_EQ(s.annotations.size(), 2u);  // the rectangle and the committed "first"
    EXPECT_EQ(std::get<ann::Text>(s.annotations[1]).text, "first");
    EXPECT_EQ(s.text_edit->text, "abc");
    EXPECT_EQ(s.text_edit->caret, 1u);
    EXPECT_EQ(s.text_edit->edited->index, 1u);

    // Reopening what is no text only commits: "abc" goes back to its place unchanged.
    EXPECT_FALSE(begin_text_edit(s, measurer, 0, std::nullopt));
    EXPECT_FALSE(begin_text_edit(s, measurer, 9, std::nullopt));
    EXPECT_FALSE(s.text_edit);
    EXPECT_EQ(std::get<ann::Text>(s.annotations[1]).text, "abc");

    ASSERT_TRUE(begin_text_edit(s, measurer, 1, std::nullopt));
    EXPECT_EQ(s.text_edit->caret, 3u);  // no point: at the end
}

TEST(TextEdit, CaretFromPointTakesTheNearestBoundaryOnTheLineUnderThePoint) {
    const test::FixedWidthMeasurer measurer(0.5f);  // 10 pixels a character at size 20
    const NoFontMeasurer no_font;  // the estimate is also half the size a character
    for (const TextMeasurer* m : {static_cast<const TextMeasurer*>(&measurer), static_cast<const TextMeasurer*>(&no_font)}) {
        struct Case {
            FPoint at;
            std::size_t caret;
        };
        const Case cases[] = {
            {{-50, 5}, 0}, {{14, 5}, 1}, {{15, 5}, 1},  // a tie takes the smaller index
            {{16, 5}, 2},  {{99, 5}, 3},                // past the end of "abc"
            {{1, 25}, 4},  {{99, 25}, 6},               // line "de" starts at index 4
            {{0, 45}, 7},  {{5, 500}, 7},               // the empty last line, also far below
            {{25, -80}, 2},                             // above the text: the first line
        };
        for (const Case& c : cases)
            EXPECT_EQ(caret_from_point(*m, "abc\nde\n", 20, 0, false, {0, 0}, c.at), c.caret) << c.at.x << ", " << c.at.y;
    }
}

TEST(TextEdit, WordLineAndVerticalPositions) {
    struct Case {
        const char* what;
        std::size_t (*op)(std::u32string_view, std::size_t);
        const char* text;
        std::size_t from, to;
    };
    const Case cases[] = {
        {"word start", word_start_before, "foo bar   ", 10, 4},
        {"word start", word_start_before, "foo bar", 5, 4},
        {"word start", word_start_before, "  foo", 2, 0},
        {"word end", word_end_after, "foo  bar", 0, 5},
        {"word end", word_end_after, "foo \nbar", 0, 4},  // stops before the line break
        {"word end", word_end_after, "foo", 3, 3},
        {"line start", line_start, "ab\ncd", 4, 3},
        {"line start", line_start, "ab\ncd", 3, 3},
        {"line start", line_start, "ab\ncd", 2, 0},
        {"line end", line_end, "ab\ncd", 0, 2},
        {"line end", line_end, "ab\ncd", 3, 5},
        {"up", caret_up, "abc\nd", 5, 1},
        {"up", caret_up, "abc\nd", 2, 0},  // first line: the start
        {"up", caret_up, "a\nbcd", 5, 1},  // at most the previous line's end
        {"down", caret_down, "abc\nd", 3, 5},
        {"down", caret_down, "abc\nd", 4, 5},  // last line: the end
        {"down", caret_down, "abc\n\nxyz", 2, 4},
        {"up", caret_up, "x\u00e9\u4e2d\nabcd", 7, 3},  // columns count characters, not bytes
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.op(u32(c.text), c.from), c.to) << c.what << " of \"" << c.text << "\" from " << c.from;
}

TEST(TextEdit, TypedCharactersPairSurrogatesAndDropControlsAndStrayHalves) {
    EditorState s = typing("a\u00e9", 1);
    EXPECT_TRUE(on_char(s, u'x'));
    EXPECT_EQ(s.text_edit->text, "ax\u00e9");
    for (const char16_t control : {u'\r', u'\b', u'\t', char16_t(0x1B), char16_t(127)}) EXPECT_FALSE(on_char(s, control));
    EXPECT_FALSE(on_char(s, 0xDC00));  // a lone low surrogate
    EXPECT_FALSE(on_char(s, 0xD83D));  // half of U+1F600
    EXPECT_TRUE(on_char(s, 0xDE00));
    EXPECT_EQ(s.text_edit->text, "ax\U0001F600\u00e9");
    EXPECT_EQ(s.text_edit->caret, 3u);  // the emoji is one character

    // A high half followed by anything else is dropped; a later low half stays alone.
    EXPECT_FALSE(on_char(s, 0xD83D));
    EXPECT_TRUE(on_char(s, u'y'));
    EXPECT_FALSE(on_char(s, 0xDE00));
    EXPECT_EQ(s.text_edit->text, "ax\U0001F600y\u00e9");

    EditorState idle = test::editor_on(10, 10);
    EXPECT_FALSE(on_char(idle, u'x'));  // nothing typed: nowhere to go
}

TEST(TextEdit, PasteNormalisesLineEndsAndTabs) {
    EXPECT_EQ(normalize_pasted_text("a\r\nb\rc\td"), "a\nb\nc    d");
    EXPECT_EQ(normalize_pasted_text("\r\r\n\n\x01"), "\n\n\n\x01");  // other controls are kept
}

TEST(TextEdit, ReopenedTextsCommitByTheirChanges) {
    const test::FixedWidthMeasurer measurer;
    EditorState s = test::editor_on(200, 200);
    add_annotation(s, ann::Text{"cat", {5, 5}, 0xFF, 20, 0, 0});
    add_annotation(s, test::rect_ann(0, 0, 9, 9));
    const std::size_t snapshots = s.undo_stack.size();

    // Unchanged: back at its place in the drawing order, no snapshot.
    begin_text_edit(s, measurer, 0, std::nullopt);
    commit_text(s);
    EXPECT_EQ(s.undo_stack.size(), snapshots);
    EXPECT_EQ(std::get<ann::Text>(s.annotations[0]).text, "cat");

    // One letter changed: one snapshot, and undo brings the old letter back.
    begin_text_edit(s, measurer, 0, std::nullopt);
    edit_typed_text(s, TextEditOp::DeleteBack);
    on_char(s, u'r');
    commit_text(s);
    EXPECT_EQ(std::get<ann::Text>(s.annotations[0]).text, "car");
    EXPECT_EQ(s.undo_stack.size(), snapshots + 1);
    undo_redo(s, false);
    EXPECT_EQ(std::get<ann::Text>(s.annotations[0]).text, "cat");

    // Emptied: deleted, undoably.
    begin_text_edit(s, measurer, 0, std::nullopt);
    for (int i = 0; i < 3; ++i) edit_typed_text(s, TextEditOp::DeleteBack);
    commit_text(s);
    ASSERT_EQ(s.annotations.size(), 1u);
    undo_redo(s, false);
    EXPECT_EQ(std::get<ann::Text>(s.annotations[0]).text, "cat");
}

}  // namespace
}  // namespace zorvek
