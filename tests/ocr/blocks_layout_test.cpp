#include <gtest/gtest.h>

#include <cmath>

#include "ocr_blocks.hpp"
#include "ocr_layout.hpp"
#include "base/text.hpp"

using namespace zorvek;

namespace {

Bitmap canvas(uint32_t w, uint32_t h, uint8_t grey = 255) {
    Bitmap b;
    b.width = w;
    b.height = h;
    b.pixels.assign(size_t(w) * h * 4, grey);
    return b;
}

void paint(Bitmap& b, int x0, int y0, int x1, int y1, uint8_t grey) {
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            for (int c = 0; c < 3; ++c) b.pixels[(size_t(y) * b.width + x) * 4 + c] = grey;
}

BoxResult box_result(std::string text, int x0, int y0, int x1, int y1, float text_score = 0.9f,
                     std::vector<float> positions = {}) {
    BoxResult r;
    r.points = {{uint32_t(x0), uint32_t(y0)}, {uint32_t(x1), uint32_t(y0)}, {uint32_t(x1), uint32_t(y1)}, {uint32_t(x0), uint32_t(y1)}};
    r.box_score = 0.8f;
    r.text = std::move(text);
    r.text_score = text_score;
    r.char_positions = std::move(positions);
    return r;
}

OcrBlock block(std::string text, IRect ink, IRect box = {}, std::vector<float> positions = {}) {
    OcrBlock b;
    b.text = std::move(text);
    b.ink_box = ink;
    b.box = box.right ? box : ink;
    b.char_positions = std::move(positions);
    return b;
}

}  // namespace

TEST(OcrBlocks, TextIsCleanedWithItsPositions) {
    const std::string text = "  Hello\t \tworld \n";
    std::vector<float> pos;
    for (size_t i = 0; i < text.size(); ++i) pos.push_back(float(i) / 20);
    Bitmap bmp = canvas(100, 40);
    auto b = make_ocr_block(box_result(text, 0, 0, 90, 30, 0.9f, pos), bmp);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->text, "Hello world");
    std::vector<float> want;
    for (int i : {2, 3, 4, 5, 6, 7, 10, 11, 12, 13, 14}) want.push_back(float(i) / 20);
    EXPECT_EQ(b->char_positions, want);
}

TEST(OcrBlocks, DropRules) {
    Bitmap bmp = canvas(100, 40);
    const struct { const char* name; BoxResult r; bool kept; } cases[] = {
        {"only controls and blanks", box_result("\x01 \t\x7f", 0, 0, 50, 20), false},
        {"doubtful two letters", box_result("ab", 0, 0, 50, 20, 0.25f), false},
        {"doubtful two letters with a space", box_result("a b", 0, 0, 50, 20, 0.25f), false},
        {"doubtful three letters", box_result("abc", 0, 0, 50, 20, 0.25f), true},
        {"confident one letter", box_result("a", 0, 0, 50, 20, 0.3f), true},
        {"NaN text score", box_result("abc", 0, 0, 50, 20, std::nanf("")), false},
        {"one pixel high", box_result("abc", 0, 5, 50, 5), false},
        {"single point", [] { auto r = box_result("abc", 5, 7, 5, 7); return r; }(), false},
        {"no points", [] { auto r = box_result("abc", 0, 0, 1, 1); r.points.clear(); return r; }(), false},
        {"outside the bitmap", box_result("abc", 200, 200, 250, 220), false},
    };
    for (const auto& c : cases) EXPECT_EQ(make_ocr_block(c.r, bmp).has_value(), c.kept) << c.name;
}

TEST(OcrBlocks, PositionsKeptOnlyForWideEnoughBoxes) {
    Bitmap bmp = canvas(100, 100);
    // Box sizes are max - min + 1: 30 x 20 keeps (40 < 90), 13 x 20 drops (40 >= 39).
    auto wide = make_ocr_block(box_result("ab", 0, 0, 29, 19, 0.9f, {0.2f, 0.7f}), bmp);
    auto narrow = make_ocr_block(box_result("ab", 0, 0, 12, 19, 0.9f, {0.2f, 0.7f}), bmp);
    auto short_list = make_ocr_block(box_result("abc", 0, 0, 29, 19, 0.9f, {0.2f, 0.7f}), bmp);
    ASSERT_TRUE(wide && narrow && short_list);
    EXPECT_EQ(wide->char_positions.size(), 2u);
    EXPECT_TRUE(narrow->char_positions.empty());
    EXPECT_TRUE(short_list->char_positions.empty());
}

TEST(OcrBlocks, InkBoxTightensToDarkTextWithMargin) {
    Bitmap bmp = canvas(100, 60, 240);
    auto uniform = make_ocr_block(box_result("text", 10, 10, 79, 39), bmp);
    ASSERT_TRUE(uniform);
    EXPECT_EQ(uniform->ink_box, (IRect{10, 10, 80, 40}));
    paint(bmp, 20, 18, 60, 30, 10);
    auto inked = make_ocr_block(box_result("text", 10, 10, 79, 39), bmp);
    ASSERT_TRUE(inked);
    EXPECT_EQ(inked->box, (IRect{10, 10, 80, 40}));
    EXPECT_EQ(inked->ink_box, (IRect{19, 17, 61, 31}));
    // Ink touching the bitmap's edge: the margin stays inside the bitmap.
    Bitmap edge = canvas(50, 30, 240);
    paint(edge, 0, 0, 50, 30, 240);
    paint(edge, 0, 5, 20, 30, 0);
    auto clipped = make_ocr_block(box_result("text", 0, 0, 49, 29), edge);
    ASSERT_TRUE(clipped);
    EXPECT_GE(clipped->ink_box.left, 0);
    EXPECT_LE(clipped->ink_box.bottom, 30);
    // A buffer shorter than the bitmap claims: no tightening, no out-of-bounds read.
    Bitmap short_buf = canvas(100, 60);
    short_buf.pixels.resize(100 * 20 * 4);
    auto untouched = make_ocr_block(box_result("text", 10, 10, 79, 39), short_buf);
    ASSERT_TRUE(untouched);
    EXPECT_EQ(untouched->ink_box, untouched->box);
}

TEST(OcrBlocks, InkBoxLeavesOutTheStripOfANeighbouringLine) {
    // A box drawn over tight lines: its own text in rows 20..31 and, across its bottom
    // edge, the top of the next line's letters; then the same with the strip at the top.
    // Its own rows may come in two runs: a sparse one of capitals above the lower case
    // (rows 20..22 here, then 24..32); the strip is weighed against both together.
    const struct { const char* name; int strip_top, strip_bottom; bool capitals; IRect ink; } cases[] = {
        {"strip at the bottom", 36, 40, false, {19, 19, 81, 33}},
        {"strip at the top", 10, 14, false, {19, 19, 81, 33}},
        {"strip half as high as the text", 34, 40, false, {19, 19, 81, 33}},
        {"strip below capitals and lower case", 36, 40, true, {19, 19, 81, 33}},
    };
    for (const auto& c : cases) {
        Bitmap bmp = canvas(120, 60, 245);
        paint(bmp, 20, c.capitals ? 24 : 20, 80, 32, 20);
        if (c.capitals) paint(bmp, 20, 20, 40, 22, 20);
        paint(bmp, 15, c.strip_top, 110, c.strip_bottom, 20);
        auto b = make_ocr_block(box_result("text", 10, 10, 89, 39), bmp);
        ASSERT_TRUE(b) << c.name;
        EXPECT_EQ(b->ink_box, c.ink) << c.name;
    }
    // Lines 3 rows apart: the grown box takes in more than half a line of its neighbour,
    // which the box's edge cuts. The run nearest the box's middle is the box's own text,
    // also where the image's edge cut the box short above it.
    const struct { const char* name; int box_top, box_bottom, own_top, own_bottom, next_top; IRect ink; } near[] = {
        {"most of the next line below", 10, 39, 22, 32, 34, {19, 21, 81, 33}},
        {"most of the line above", 10, 39, 22, 32, 12, {19, 21, 81, 33}},
        {"box cut short by the image's top edge", 0, 21, 3, 11, 14, {19, 2, 81, 12}},
    };
    for (const auto& c : near) {
        Bitmap bmp = canvas(120, 60, 245);
        paint(bmp, 20, c.own_top, 80, c.own_bottom, 20);
        if (c.next_top > c.own_top)
            paint(bmp, 15, c.next_top, 110, c.next_top + 12, 20);
        else
            paint(bmp, 15, c.next_top - 2, 110, c.next_top + 7, 20);
        auto b = make_ocr_block(box_result("text", 10, c.box_top, 89, c.box_bottom), bmp);
        ASSERT_TRUE(b) << c.name;
        EXPECT_EQ(b->ink_box, c.ink) << c.name;
    }
}

TEST(OcrBlocks, InkOfATiltedBoxIsWhatLiesInsideIt) {
    // A box tilted down to the right over a line of "letters" that follows it; above its top
    // edge on the right stands the end of another line, inside the box's bounding rectangle
    // but outside the box: it is not this block's ink.
    Bitmap line = canvas(220, 60, 250);
    for (int x = 12; x < 186; x += 8) {
        const int centre = 17 + (x - 10) * 20 / 180;
        paint(line, x, centre - 3, x + 5, centre + 3, 30);
    }
    Bitmap both = line;
    paint(both, 140, 2, 210, 22, 30);
    BoxResult tilted = box_result("text", 0, 0, 1, 1);
    tilted.points = {{10, 10}, {190, 30}, {190, 42}, {10, 22}};
    auto alone = make_ocr_block(tilted, line), beside = make_ocr_block(tilted, both);
    ASSERT_TRUE(alone && beside);
    EXPECT_EQ(beside->box, (IRect{10, 10, 191, 43}));
    EXPECT_EQ(beside->ink_box, alone->ink_box);
    // A level box over the same rows takes the other line's ink in.
    auto level = make_ocr_block(box_result("text", 10, 10, 190, 42), both);
    ASSERT_TRUE(level);
    EXPECT_LT(level->ink_box.top, alone->ink_box.top);
}

TEST(OcrLayout, EmptyInputGivesEmptyResult) {
    OcrResult r = layout_ocr_result({}, canvas(10, 10), 1.0f);
    EXPECT_TRUE(r.chars.empty());
    EXPECT_TRUE(r.words.empty());
    r = layout_ocr_result({box_result("", 0, 0, 5, 5)}, canvas(10, 10), 1.0f);
    EXPECT_TRUE(r.chars.empty() && r.words.empty());
}

TEST(OcrLayout, LineGroupingByCentres) {
    // A (100..120) then B (112..126) join; C (140..160) starts a new line.
    OcrResult r = layout_blocks({block("A", {0, 100, 20, 120}), block("B", {300, 112, 320, 126}),
                                 block("C", {0, 140, 20, 160})}, 1.0f);
    ASSERT_EQ(r.words.size(), 3u);
    EXPECT_EQ(r.words[0].text, "A");
    EXPECT_EQ(r.words[0].line, 0u);
    EXPECT_EQ(r.words[1].text, "B");
    EXPECT_EQ(r.words[1].line, 0u);
    EXPECT_EQ(r.words[2].line, 1u);
    // Small text: height-3 blocks join when centres are at most 4 apart, not 5.
    OcrResult small = layout_blocks({block("x", {0, 10, 5, 13}), block("y", {50, 14, 55, 17})}, 1.0f);
    EXPECT_EQ(small.words[1].line, 0u);
    OcrResult apart = layout_blocks({block("x", {0, 10, 5, 13}), block("y", {50, 15, 55, 18})}, 1.0f);
    EXPECT_EQ(apart.words[1].line, 1u);
}

TEST(OcrLayout, RowsOverlappingOnlyInPartAreSeparateLines) {
    const struct { const char* name; IRect a, b; bool one_line; } cases[] = {
        {"a word and a lower word of the same line", {0, 100, 20, 120}, {300, 112, 320, 126}, true},
        {"a label and its description 3 px below", {310, 106, 436, 127}, {310, 126, 592, 135}, false},
        {"a sidebar row beside a list row offset by 9 px", {40, 95, 120, 109}, {230, 104, 400, 118}, false},
        {"a sidebar row beside a list row offset by 3 px", {40, 95, 120, 109}, {230, 98, 400, 112}, true},
    };
    for (const auto& c : cases) {
        OcrResult r = layout_blocks({block("first", c.a), block("second", c.b)}, 1.0f);
        ASSERT_EQ(r.words.size(), 2u) << c.name;
        EXPECT_EQ(r.words[1].line, c.one_line ? 0u : 1u) << c.name;
    }
}

TEST(OcrLayout, LinesOrderedByTopmostLeftmostBlock) {
    OcrResult r = layout_blocks({block("late", {0, 60, 40, 66}), block("early", {400, 50, 440, 56})}, 1.0f);
    ASSERT_EQ(r.words.size(), 2u);
    EXPECT_EQ(r.words[0].text, "early");
    EXPECT_EQ(r.words[0].line, 0u);
    EXPECT_EQ(r.words[1].line, 1u);
}

TEST(OcrLayout, GapSpaceOnlyForVisibleGap) {
    OcrResult gap = layout_blocks({block("ab", {10, 0, 50, 20}), block("cd", {55, 2, 90, 22})}, 1.0f);
    ASSERT_EQ(gap.chars.size(), 5u);
    const OcrChar& sp = gap.chars[2];
    EXPECT_EQ(sp.ch, 0x20u);
    EXPECT_EQ(sp.block, GAP_SPACE_BLOCK);
    EXPECT_EQ((IRect{sp.left, sp.top, sp.right, sp.bottom}), (IRect{50, 0, 55, 22}));
    EXPECT_EQ(gap.chars[3].block, 1u);
    EXPECT_EQ(gap.words.size(), 2u);
    OcrResult touching = layout_blocks({block("ab", {10, 0, 50, 20}), block("cd", {51, 0, 90, 20})}, 1.0f);
    ASSERT_EQ(touching.words.size(), 1u);
    EXPECT_EQ(touching.words[0].text, "abcd");
}

TEST(OcrLayout, CharacterBoxesFromPositionsOrWeights) {
    OcrResult pos = layout_blocks({block("Hi", {103, 0, 138, 20}, {100, 0, 140, 20}, {0.25f, 0.75f})}, 1.0f);
    ASSERT_EQ(pos.chars.size(), 2u);
    EXPECT_EQ(pos.chars[0].left, 103);
    EXPECT_EQ(pos.chars[0].right, 120);
    EXPECT_EQ(pos.chars[1].left, 120);
    EXPECT_EQ(pos.chars[1].right, 138);

    const struct { const char* text; IRect ink; std::vector<std::pair<int, int>> spans; } cases[] = {
        {"Wil", {200, 0, 247, 10}, {{200, 227}, {227, 237}, {237, 247}}},
        {"aaaaa", {10, 0, 13, 10}, {{10, 11}, {11, 12}, {12, 13}, {13, 14}, {14, 15}}},
    };
    for (const auto& c : cases) {
        OcrResult r = layout_blocks({block(c.text, c.ink)}, 1.0f);
        ASSERT_EQ(r.chars.size(), c.spans.size()) << c.text;
        for (size_t i = 0; i < c.spans.size(); ++i) {
            EXPECT_EQ(r.chars[i].left, c.spans[i].first) << c.text << " " << i;
            EXPECT_EQ(r.chars[i].right, c.spans[i].second) << c.text << " " << i;
        }
    }
    // Positions that go backwards fall back to weights.
    OcrResult back = layout_blocks({block("ab", {0, 0, 40, 10}, {0, 0, 40, 10}, {0.7f, 0.2f})}, 1.0f);
    EXPECT_LT(back.chars[0].left, back.chars[1].left);
}

TEST(OcrLayout, ScaleBackAndWordBoxes) {
    OcrResult half = layout_blocks({block("x", {101, 20, 103, 41})}, 2.0f);
    ASSERT_EQ(half.chars.size(), 1u);
    EXPECT_EQ((IRect{half.chars[0].left, half.chars[0].top, half.chars[0].right, half.chars[0].bottom}),
              (IRect{50, 10, 52, 21}));
    // Three touching blocks: the word's box is the union of all its characters' boxes.
    OcrResult word = layout_blocks({block("a", {0, 10, 10, 30}), block("b", {11, 5, 21, 34}), block("c", {22, 12, 32, 28})}, 1.0f);
    ASSERT_EQ(word.words.size(), 1u);
    EXPECT_EQ(word.words[0].text, "abc");
    EXPECT_EQ((IRect{word.words[0].left, word.words[0].top, word.words[0].right, word.words[0].bottom}),
              (IRect{0, 5, 32, 34}));
}

TEST(OcrLayout, WordBoxesHoldTheirCharactersWhenTheyComeBackRightToLeft) {
    // The second block starts inside the first, so the word "cdef" runs from c (right part of
    // the first block) back to e and f (left part of the second).
    OcrResult r = layout_blocks({block("ab cd", {10, 0, 60, 20}, {}, {0.1f, 0.3f, 0.5f, 0.7f, 0.9f}),
                                 block("ef", {12, 2, 30, 22})}, 1.0f);
    ASSERT_EQ(r.words.size(), 2u);
    ASSERT_EQ(r.words[1].text, "cdef");
    size_t k = 0;
    for (const OcrWord& w : r.words) {
        EXPECT_LT(w.left, w.right) << w.text;
        EXPECT_LT(w.top, w.bottom) << w.text;
        for (size_t n = 0; n < utf8_code_points(w.text).size(); ++k) {
            const OcrChar& c = r.chars[k];
            if (c.ch == ' ') continue;
            EXPECT_LE(w.left, c.left) << w.text;
            EXPECT_GE(w.right, c.right) << w.text;
            EXPECT_LE(w.top, c.top) << w.text;
            EXPECT_GE(w.bottom, c.bottom) << w.text;
            ++n;
        }
    }
    EXPECT_EQ((IRect{r.words[1].left, r.words[1].top, r.words[1].right, r.words[1].bottom}), (IRect{12, 0, 60, 22}));
}

TEST(OcrLayout, GlyphWeights) {
    const struct { char32_t c; float w; } cases[] = {{' ', 0.55f}, {'.', 0.42f}, {'W', 1.35f}, {'m', 1.35f}, {'i', 0.5f},
                                                     {'-', 0.75f}, {'t', 0.7f}, {'A', 1.1f}, {'7', 0.95f}, {U'ж', 1.0f}};
    for (auto c : cases) EXPECT_FLOAT_EQ(glyph_weight(c.c), c.w) << uint32_t(c.c);
}
