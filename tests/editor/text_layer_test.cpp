// The recognised-text layer built from an OCR reply, its hidden characters,
// and the reply registry that keeps forged reply messages out.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "editor/model/history.hpp"
#include "editor/textsel/text_layer.hpp"
#include "editor_fixtures.hpp"

namespace zorvek {
namespace {

OcrChar ch(std::uint32_t cp, std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom,
           std::uint64_t line, std::uint64_t index, std::uint64_t block = 0) {
    return {left, top, right, bottom, line, index, block, cp};
}

TEST(TextLayer, RequestsResetTheLayerWithFreshIds) {
    EditorState s = test::editor_on(100, 100);
    s.text_layer.select_all_pending = true;
    s.click_count = 2;
    const std::uint64_t first = start_ocr_request(s);
    const std::uint64_t second = start_ocr_request(s);
    EXPECT_GT(first, 0u);
    EXPECT_GT(second, first);
    EXPECT_EQ(s.text_layer.request_id, second);
    EXPECT_EQ(s.text_layer.text_state, TextState::Reading);
    EXPECT_TRUE(s.text_layer.select_all_pending);  // survives a restart
    EXPECT_EQ(s.click_count, 0);
    EXPECT_FALSE(s.text_layer.chars);
}

TEST(TextLayer, BuildsLinesFromKeptCharactersInReadingOrder) {
    TextLayer layer;
    build_text_layer(layer,
                     {
                         ch('b', 20, 0, 30, 20, 0, 1),
                         ch('a', 10, 0, 20, 20, 0, 0),
                         ch(' ', 30, 0, 35, 20, 0, 2, GAP_SPACE_BLOCK),
                         ch(0x07, 0, 0, 5, 5, 0, 3),          // control character: dropped
                         ch('c', 90, 40, 120, 60, 1, 0, 1),   // clamped to the image
                         ch('d', 150, 40, 160, 60, 1, 1, 1),  // wholly outside: dropped
                         ch(' ', 0, 70, 5, 80, 2, 0),         // a line of blanks makes no line
                     },
                     100, 100);
    ASSERT_TRUE(layer.chars);
    ASSERT_EQ(layer.chars->size(), 5u);
    EXPECT_EQ((*layer.chars)[0].ch, std::uint32_t('a'));
    EXPECT_EQ((*layer.chars)[3].right, 100);
    ASSERT_EQ(layer.lines.size(), 2u);
    EXPECT_EQ(layer.lines[0], (LayerLine{{10, 0, 30, 20}, 0, 3}));
    EXPECT_EQ(layer.lines[1], (LayerLine{{90, 40, 100, 60}, 3, 4}));
    EXPECT_EQ(layer.hidden, (std::vector<std::uint8_t>{0, 0, 0, 0, 1}));
    ASSERT_EQ(layer.block_boxes.size(), 2u);
    EXPECT_EQ(layer.block_boxes[0], (FRect{10, 0, 30, 20}));
    EXPECT_EQ(layer.block_boxes[1], (FRect{90, 40, 100, 60}));

    // A block number no reply of this size can hold gets no box instead of a huge list.
    build_text_layer(layer, {ch('a', 0, 0, 5, 5, 0, 0, std::uint64_t{1} << 40)}, 10, 10);
    EXPECT_TRUE(layer.block_boxes.empty());
    EXPECT_EQ(layer.lines.size(), 1u);
}

TEST(TextLayer, DropsOversizedCharactersByTheMedianHeight) {
    // 900 x 600 with a median height of 20: limits 200 tall and 300 wide.
    std::vector<OcrChar> chars;
    for (int i = 0; i < 5; ++i) chars.push_back(ch('x', i * 10, 0, i * 10 + 10, 20, 0, std::uint64_t(i)));
    chars.push_back(ch('T', 0, 100, 10, 301, 1, 0));   // 201 tall
    chars.push_back(ch('W', 0, 100, 301, 120, 1, 1));  // 301 wide
    chars.push_back(ch('M', 0, 100, 300, 300, 1, 2));  // 200 x 300 stays
    chars.push_back(ch(' ', 0, 100, 800, 500, 1, 3));  // a blank of any size stays
    TextLayer layer;
    build_text_layer(layer, chars, 900, 600);
    ASSERT_EQ(layer.chars->size(), 7u);
    EXPECT_EQ((*layer.chars)[5].ch, std::uint32_t('M'));
    EXPECT_EQ((*layer.chars)[6].ch, std::uint32_t(' '));
}

TEST(TextLayer, OversizeLimitsFollowTheImageAndTheUpperMedian) {
    struct Case {
        std::uint32_t w, h;
        std::vector<std::int32_t> heights;  // a line of ordinary characters, 10 wide each
        std::int32_t test_w, test_h;
        bool kept;
    };
    const Case cases[] = {
        {30, 30, {2, 2, 2}, 10, 19, false},  // the floor of 18 pixels tall
        {30, 30, {2, 2, 2}, 10, 18, true},
        {30, 30, {2, 2, 2}, 13, 10, false},  // the floor of 12 pixels wide
        {30, 30, {2, 2, 2}, 12, 10, true},
        {90, 90, {10, 10, 10}, 61, 10, false},  // six median heights wide
        {90, 90, {10, 10, 10}, 60, 30, true},
        // Heights 4, 4, 20 and the test's 20: the upper median (20) allows 120, the lower one 100.
        {300, 300, {4, 4, 20}, 110, 20, true},
        {300, 300, {4, 4, 20}, 121, 20, false},
    };
    for (const Case& c : cases) {
        std::vector<OcrChar> chars;
        for (std::size_t i = 0; i < c.heights.size(); ++i)
            chars.push_back(ch('x', std::int32_t(i) * 10, 0, std::int32_t(i) * 10 + 10, c.heights[i], 0, i));
        chars.push_back(ch('T', 0, 0, c.test_w, c.test_h, 1, 0));
        TextLayer layer;
        build_text_layer(layer, chars, c.w, c.h);
        EXPECT_EQ(layer.chars->size(), c.heights.size() + (c.kept ? 1 : 0))
            << c.w << "x" << c.h << " image, test character " << c.test_w << "x" << c.test_h;
    }
}

TEST(TextLayer, RepliesMakeItReadyOrUnavailable) {
    EditorState s = test::editor_on(100, 100);
    start_ocr_request(s);
    accept_ocr_chars(s, {ch(0x01, 0, 0, 5, 5, 0, 0)});  // only control characters
    EXPECT_EQ(s.text_layer.text_state, TextState::Ready);
    EXPECT_TRUE(s.text_layer.lines.empty());

    start_ocr_request(s);
    select_all_text(s);  // Ctrl+A while reading waits for the reply
    EXPECT_TRUE(s.text_layer.select_all_pending);
    s.selection = 0;
    accept_ocr_chars(s, {ch('a', 0, 0, 5, 10, 0, 0), ch(' ', 5, 0, 8, 10, 0, 1), ch('b', 8, 0, 13, 10, 0, 2)});
    EXPECT_FALSE(s.text_layer.select_all_pending);
    EXPECT_EQ(s.text_layer.selected, (std::vector<std::size_t>{0, 1, 2}));
    EXPECT_TRUE(s.text_layer.has_selection);
    EXPECT_FALSE(s.selection);
    EXPECT_EQ(selected_visible_char_count(s.text_layer), 2u);

    start_ocr_request(s);
    select_all_text(s);
    accept_ocr_error(s);
    EXPECT_EQ(s.text_layer.text_state, TextState::Unavailable);
    EXPECT_FALSE(s.text_layer.select_all_pending);
    EXPECT_TRUE(s.text_layer.selected.empty());
}

TEST(TextLayer, BlurredCharactersAreHiddenUntilTheBlurIsUndone) {
    EditorState s = test::editor_on(100, 100);
    start_ocr_request(s);
    accept_ocr_chars(s, {ch('a', 0, 0, 10, 10, 0, 0), ch('b', 10, 0, 20, 10, 0, 1), ch('c', 20, 0, 30, 10, 0, 2)});
    add_annotation(s, ann::Blur{test::blank_image(1, 1), {10, 0, 20, 10}});
    EXPECT_EQ(s.text_layer.hidden, (std::vector<std::uint8_t>{0, 1, 0}));
    EXPECT_TRUE(near_text_line(s.text_layer, 25, 5, 0));
    undo_redo(s, false);
    EXPECT_EQ(s.text_layer.hidden, (std::vector<std::uint8_t>{0, 0, 0}));
}

TEST(TextLayer, NearALineWithinItsMargin) {
    TextLayer layer;
    build_text_layer(layer, {ch('a', 10, 10, 20, 30, 0, 0)}, 100, 100);
    EXPECT_TRUE(near_text_line(layer, 26.9f, 20, 1));   // 0.35 x 20 = 7 beyond the right edge
    EXPECT_FALSE(near_text_line(layer, 27.1f, 20, 1));
    EXPECT_TRUE(near_text_line(layer, 29, 20, 9));      // a larger tolerance wins
    EXPECT_FALSE(near_text_line(TextLayer{}, 15, 15, 100));
}

TEST(OcrReplies, OnlyRecordedRepliesAreClaimedAndEachOnce) {
    OcrReplyRegistry registry;
    registry.open_target(1);
    int reply_a = 0, reply_b = 0, forged = 0;
    EXPECT_TRUE(registry.record(&reply_a, 7, 1, nullptr));
    EXPECT_TRUE(registry.record(&reply_b, 8, 1, nullptr));
    EXPECT_FALSE(registry.claim(&forged));  // a forged lParam is neither read nor freed
    EXPECT_EQ(registry.claim(&reply_b), 8u);
    EXPECT_FALSE(registry.claim(&reply_b));  // a replayed post of a taken reply
    EXPECT_TRUE(registry.forget(&reply_a));  // its post failed: the worker frees it
    EXPECT_FALSE(registry.claim(&reply_a));
    EXPECT_EQ(registry.outstanding(), 0u);
}

std::vector<const void*> released_replies;
void note_release(const void* reply) { released_replies.push_back(reply); }

TEST(OcrReplies, AClosingWindowFreesItsUndeliveredRepliesAndRefusesLaterOnes) {
    released_replies.clear();
    OcrReplyRegistry registry;
    int queued = 0, other = 0, late = 0, racing = 0;
    EXPECT_FALSE(registry.record(&late, 1, 5, note_release));  // no such window open
    registry.open_target(5);
    registry.open_target(6);
    ASSERT_TRUE(registry.record(&queued, 1, 5, note_release));
    ASSERT_TRUE(registry.record(&racing, 2, 5, note_release));
    ASSERT_TRUE(registry.record(&other, 3, 6, note_release));

    registry.close_target(5);
    std::vector<const void*> want{&queued, &racing};
    std::sort(want.begin(), want.end());
    std::sort(released_replies.begin(), released_replies.end());
    EXPECT_EQ(released_replies, want) << "only the closed window's replies";
    EXPECT_FALSE(registry.claim(&queued));   // its message, should it still come, is ignored
    EXPECT_FALSE(registry.forget(&racing));  // a worker whose post failed must not free it again
    EXPECT_FALSE(registry.record(&late, 4, 5, note_release));  // the worker frees a refused reply itself
    EXPECT_EQ(registry.claim(&other), 3u);
    EXPECT_EQ(released_replies.size(), 2u);
    EXPECT_EQ(registry.outstanding(), 0u);
}

}  // namespace
}  // namespace zorvek
