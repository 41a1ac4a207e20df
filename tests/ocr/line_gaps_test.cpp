// Where a line's letters and words stand apart, the spaces that this bears out, the join of a
// line read in pieces and the level boxes of detection: without the models.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/text.hpp"
#include "crnn_net.hpp"
#include "db_net.hpp"
#include "line_gaps.hpp"

using namespace zorvek;

namespace {

// A crop of `w` x 30 pixels of background `bg`, with letters [start, end) in rows 10..20.
RgbImage line_crop(uint32_t w, const std::vector<std::pair<uint32_t, uint32_t>>& letters, uint8_t bg = 250,
                   uint8_t ink = 20) {
    RgbImage crop{w, 30, std::vector<uint8_t>(size_t(w) * 30 * 3, bg)};
    for (auto [a, b] : letters)
        for (uint32_t y = 10; y < 20; ++y)
            for (uint32_t x = a; x < b; ++x)
                for (int c = 0; c < 3; ++c) crop.pixels[(size_t(y) * w + x) * 3 + size_t(c)] = ink;
    return crop;
}

void fill_rows(RgbImage& crop, uint32_t y0, uint32_t y1, uint32_t x0, uint32_t x1, uint8_t v) {
    for (uint32_t y = y0; y < y1; ++y)
        for (uint32_t x = x0; x < x1; ++x)
            for (int c = 0; c < 3; ++c) crop.pixels[(size_t(y) * crop.width + x) * 3 + size_t(c)] = v;
}

std::vector<InkGap> gaps_of(const RgbImage& crop) { return find_line_gaps(crop).gaps; }

}  // namespace

TEST(LineGaps, BlankRunsBetweenTheLettersOfTheLine) {
    // Letters [5,10) [12,17) [25,30): a letter gap of 2 and a word gap of 8.
    const std::vector<std::pair<uint32_t, uint32_t>> letters = {{5, 10}, {12, 17}, {25, 30}};
    const std::vector<InkGap> want = {{10, 12}, {17, 25}};
    RgbImage light = line_crop(100, letters);
    EXPECT_EQ(gaps_of(light), want);
    EXPECT_EQ(gaps_of(line_crop(100, letters, 30, 230)), want) << "light on dark";
    // A rule across the crop and a frame row of another colour are not letters.
    RgbImage ruled = light;
    fill_rows(ruled, 21, 22, 0, 100, 20);
    fill_rows(ruled, 0, 2, 0, 100, 120);
    EXPECT_EQ(gaps_of(ruled), want) << "rule and frame";
    // Letters of the lines above and below, cut at the crop's edges 3 and more rows away,
    // fill the gaps in no row of this line's own; an underscore two rows below its letters
    // and a quote just above them fill them in the line's own rows.
    RgbImage crowded = light;
    fill_rows(crowded, 0, 3, 8, 30, 20);
    fill_rows(crowded, 26, 30, 8, 30, 20);
    const LineGaps g = find_line_gaps(crowded);
    EXPECT_EQ(g.gaps, want) << "neighbouring lines";
    EXPECT_EQ(g.widest_between(17, 25), 7u);
    EXPECT_EQ(g.widest_between(17, 25, true), 7u);
    RgbImage marked = crowded;
    fill_rows(marked, 22, 23, 17, 21, 20);  // an underscore two blank rows below the letters
    fill_rows(marked, 8, 10, 22, 24, 20);   // a quote right above them
    const LineGaps m = find_line_gaps(marked);
    EXPECT_EQ(m.widest_between(17, 25), 7u);
    EXPECT_EQ(m.widest_between(17, 25, true), 1u);
    // Nothing to measure: no gaps, and no failure.
    EXPECT_TRUE(gaps_of(RgbImage{}).empty());
    EXPECT_TRUE(gaps_of(line_crop(100, {})).empty());
}

TEST(LineGaps, SpacesStandOnlyAtWordGaps) {
    // A line read as text with a position per character (its column / 100); the crop has a
    // blank run wherever the case puts one. The line's letter gaps are 1 column wide, one of
    // them 3 (typical 1, wide 3). Proportional lines place their characters unevenly,
    // monospaced ones 10 columns apart.
    struct Case {
        const char* name;
        std::string text;
        std::vector<float> columns;
        std::vector<uint8_t> recovered;
        std::vector<InkGap> blank;
        std::string want;
        float step = 0.0f;  // the recogniser's step in columns
        std::vector<InkGap> covered = {};  // blank in the letter rows, not in all the line's rows
    };
    const std::vector<InkGap> letters = {{11, 12}, {21, 22}, {31, 32}, {41, 44}};
    auto with = [&](std::vector<InkGap> more) {
        std::vector<InkGap> all = letters;
        all.insert(all.end(), more.begin(), more.end());
        return all;
    };
    const std::vector<float> uneven = {2, 16, 25, 37, 45, 55, 69, 72};
    const std::vector<float> even = {5, 15, 25, 35, 45, 55, 65, 75};
    const Case cases[] = {
        {"read at a word gap", "abcde fg", uneven, {}, with({{48, 55}}), "abcde fg"},
        // A read space is checked beside a mark that joins a token; elsewhere it stands.
        {"read after an @ at a typical letter gap", "abcd@ fg", uneven, {}, with({{50, 51}}), "abcd@fg"},
        {"read after an @ where letters touch", "abcd@ fg", uneven, {}, letters, "abcd@fg"},
        {"read between letters that touch", "abcde fg", uneven, {}, letters, "abcde fg"},
        // Narrow faces set words barely further apart than their widest letters.
        {"read at a gap no wider than the wide letter gaps", "abcde fg", uneven, {}, with({{49, 51}}), "abcde fg"},
        {"read after a comma of a proportional face", "abcd, fg", uneven, {}, with({{49, 52}}), "abcd, fg"},
        // A neighbour placed inside the gap leaves the gap whole.
        {"read where the next letter is placed inside the gap", "abcde fg", {2, 16, 25, 37, 45, 55, 56, 72},
         {}, with({{55, 63}}), "abcde fg"},
        // In a monospaced face a narrow mark stands in a cell of its own, half of it blank.
        {"read beside a dot of a monospaced face, within its cell", "abcd. fg", even, {}, with({{50, 54}}),
         "abcd.fg"},
        {"read beside a dot of a monospaced face, a cell further", "abcd. fg", even, {}, with({{48, 60}}),
         "abcd. fg"},
        {"recovered at a word gap", "abcde fg", uneven, {0, 0, 0, 0, 0, 1, 0, 0}, with({{48, 55}}), "abcde fg"},
        {"recovered at a wide letter gap", "abcde fg", uneven, {0, 0, 0, 0, 0, 1, 0, 0}, with({{49, 52}}),
         "abcdefg"},
        // A space scored low needs a column more than one likely there.
        {"recovered with a low score, a column past a word gap", "abcde fg", uneven, {0, 0, 0, 0, 0, 1, 0, 0},
         with({{48, 53}}), "abcdefg"},
        {"likely, a column past a word gap", "abcde fg", uneven, {0, 0, 0, 0, 0, 3, 0, 0}, with({{48, 53}}),
         "abcde fg"},
        // No recovered space after a mark that opens or joins a token, before one that closes
        // one, between two bars, or (scored low) between two digits.
        {"recovered after a backslash", "abcd\\ fg", uneven, {0, 0, 0, 0, 0, 3, 0, 0}, with({{48, 55}}),
         "abcd\\fg"},
        {"recovered after a variable's percent sign", "abcd% fg", uneven, {0, 0, 0, 0, 0, 3, 0, 0}, with({{48, 55}}),
         "abcd%fg"},
        {"recovered after a percentage", "1234% fg", uneven, {0, 0, 0, 0, 0, 3, 0, 0}, with({{48, 55}}),
         "1234% fg"},
        {"read after a hyphen in a word, at a letter gap", "abcd- fg", uneven, {}, with({{50, 51}}), "abcd-fg"},
        {"read after an option's two hyphens", "abc-- fg", uneven, {}, with({{50, 51}}), "abc-- fg"},
        {"recovered before a closing bracket", "abcde )g", uneven, {0, 0, 0, 0, 0, 3, 0, 0}, with({{48, 55}}),
         "abcde)g"},
        {"recovered between two bars", "abcd| |g", uneven, {0, 0, 0, 0, 0, 2, 0, 0}, with({{48, 60}}),
         "abcd||g"},
        {"recovered before an underscore", "abcde _g", uneven, {0, 0, 0, 0, 0, 3, 0, 0}, with({{48, 55}}),
         "abcde_g"},
        {"recovered with a low score between digits", "12345 78", uneven, {0, 0, 0, 0, 0, 1, 0, 0},
         with({{48, 55}}), "1234578"},
        {"likely between digits", "12345 78", uneven, {0, 0, 0, 0, 0, 3, 0, 0}, with({{48, 55}}), "12345 78"},
        // A T's arm reaches over the gap after it above the small letters, an L's foot below them.
        {"recovered after a T whose arm covers the gap", "abcdT fg", uneven, {0, 0, 0, 0, 0, 3, 0, 0},
         with({{48, 55}}), "abcdTfg", 0.0f, {{48, 53}}},
        {"recovered after a T at a word gap in every row", "abcdT fg", uneven, {0, 0, 0, 0, 0, 3, 0, 0},
         with({{48, 55}}), "abcdT fg"},
        {"recovered after an L whose foot covers the gap", "abcdL fg", uneven, {0, 0, 0, 0, 0, 3, 0, 0},
         with({{48, 55}}), "abcdLfg", 0.0f, {{48, 53}}},
        // Beside a mark a recovered space needs the mark's cell more, unless it was nearly read.
        {"recovered after a comma", "abcd, fg", uneven, {0, 0, 0, 0, 0, 1, 0, 0}, with({{48, 54}}), "abcd,fg"},
        {"nearly read after a comma", "abcd, fg", uneven, {0, 0, 0, 0, 0, 2, 0, 0}, with({{48, 54}}), "abcd, fg"},
        {"nearly read at a wide letter gap", "abcde fg", uneven, {0, 0, 0, 0, 0, 2, 0, 0}, with({{49, 52}}),
         "abcdefg"},
        // Behind a letter the recogniser gave the gap to: wider than the wide letter gaps.
        {"behind a letter, at a gap wider than the wide letter gaps", "abcde fg", uneven,
         {0, 0, 0, 0, 0, 4, 0, 0}, with({{49, 53}}), "abcde fg"},
        {"behind a letter, at a wide letter gap", "abcde fg", uneven, {0, 0, 0, 0, 0, 4, 0, 0}, with({{49, 52}}),
         "abcdefg"},
        {"behind a letter, after a comma", "abcd, fg", uneven, {0, 0, 0, 0, 0, 4, 0, 0}, with({{48, 54}}),
         "abcd,fg"},
        // Characters placed a step right of their ink: the word gap ends left of the "e".
        {"read a step right of a word gap", "abcd@ fg", {2, 16, 25, 46, 50, 55, 60, 72}, {}, with({{45, 49}}),
         "abcd@ fg", 3.0f},
        {"read two steps right of a word gap", "abcd@ fg", {2, 16, 25, 46, 50, 55, 60, 72}, {}, with({{45, 49}}),
         "abcd@fg", 2.0f},
        {"read a step right of a wide letter gap", "abcd@ fg", {2, 16, 25, 46, 50, 55, 60, 72}, {},
         with({{46, 49}}), "abcd@fg", 3.0f},
        {"beside a letter written without spaces", "abcd\xe4\xb8\xad fg", uneven, {}, letters,
         "abcd\xe4\xb8\xad fg"},
        {"positions that do not fit the text", "abcde fg", {5, 15}, {}, letters, "abcde fg"},
    };
    for (const Case& c : cases) {
        LineGaps gaps;
        gaps.width = 100;
        gaps.blank.assign(100, 0);
        gaps.gaps = c.blank;
        for (const InkGap& g : c.blank)
            for (uint32_t x = g.start; x < g.end; ++x) gaps.blank[x] = 1;
        gaps.blank_in_line_rows = gaps.blank;
        for (const InkGap& g : c.covered)
            for (uint32_t x = g.start; x < g.end; ++x) gaps.blank_in_line_rows[x] = 0;
        RecognizedLine line{c.text, 0.9f, {}, {}};
        for (float col : c.columns) line.char_positions.push_back(col / 100.0f);
        std::vector<uint8_t> recovered = c.recovered;
        recovered.resize(utf8_code_points(c.text).size(), 0);
        keep_word_gap_spaces(line, recovered, gaps, c.step);
        EXPECT_EQ(line.text, c.want) << c.name;
        if (c.columns.size() == utf8_code_points(c.text).size()) {
            EXPECT_EQ(line.char_positions.size(), utf8_code_points(c.want).size()) << c.name;
        }
    }
}

TEST(LineGaps, MonospacedLinesStandOnARegularPitch) {
    const struct {
        const char* name;
        std::vector<float> columns;  // negative: a character with no place of its own
        float pitch;                 // 0: not monospaced
    } cases[] = {
        {"cells of 9 columns, each placed within a step", {4, 14, 22, 31, 41, 49, 58, 68, 76, 85}, 9.0f},
        {"a recovered space holds a cell", {4, 14, 22, -1, 40, 49, 58, 67, 76, 85}, 9.0f},
        {"characters that skip a cell", {4, 14, 22, 40, 49, 58, 67, 76, 85}, 0.0f},
        {"a proportional line", {3, 15, 26, 37, 46, 55, 63, 78, 80, 95}, 0.0f},
        {"too few characters to tell", {5, 15, 25, 35, 45, 55, 65}, 0.0f},
    };
    for (const auto& c : cases) {
        const float pitch = monospaced_pitch(c.columns);
        if (c.pitch == 0.0f) {
            EXPECT_EQ(pitch, 0.0f) << c.name;
        } else {
            EXPECT_NEAR(pitch, c.pitch, 0.2f) << c.name;
        }
    }
}

TEST(LineGaps, WordGapsAreWiderThanTheLinesWideLetterGaps) {
    const LetterGaps proportional = letter_gaps_of({0, 0, 1, 1, 1, 1, 2, 1, 0, 1});
    EXPECT_EQ(proportional.typical, 1u);
    EXPECT_EQ(proportional.wide, 2u);
    EXPECT_FALSE(is_word_gap(3, proportional, false));
    EXPECT_TRUE(is_word_gap(4, proportional, false));
    // Monospaced: letters stand 2 to 5 apart, so 5 is still a letter gap; beside a mark
    // even 9 is.
    const LetterGaps mono = letter_gaps_of({2, 3, 2, 4, 3, 2, 5, 3, 2, 4});
    EXPECT_FALSE(is_word_gap(5, mono, false));
    EXPECT_TRUE(is_word_gap(7, mono, false));
    EXPECT_FALSE(is_word_gap(9, mono, true));
    EXPECT_TRUE(is_word_gap(12, mono, true));
    EXPECT_EQ(letter_gaps_of({}).wide, 0u);
}

namespace {
std::vector<PlacedChar> placed(const std::string& text, float first, float pitch, size_t piece) {
    std::vector<PlacedChar> out;
    float x = first;
    for (uint32_t cp : utf8_code_points(text)) {
        out.push_back({cp, x, piece});
        x += pitch;
    }
    return out;
}
std::string text_of(const std::vector<PlacedChar>& chars) {
    std::string s;
    for (const PlacedChar& c : chars) append_utf8(s, c.cp);
    return s;
}
}  // namespace

TEST(LinePieces, PiecesJoinWhereTheirReadingsMeet) {
    // Characters every 8 columns; the cut at column 100, 20 columns of context either side.
    const std::string hash = "c149afbf4c8996fb";  // columns 52 .. 172
    struct Case {
        const char* name;
        std::vector<PlacedChar> a, b;
        bool word_gap;
        std::string want;
    };
    const Case cases[] = {
        // Each piece reads up to 20 columns past the cut: the letters there are read twice.
        {"a token cut between two letters", placed(hash.substr(0, 9), 52, 8, 0), placed(hash.substr(4), 84, 8, 1),
         false, hash},
        {"a letter read a little apart by the two pieces", placed(hash.substr(0, 9), 52, 8, 0),
         placed(hash.substr(4), 86.5f, 8, 1), false, hash},
        {"repeated letters", placed("ab0000000", 52, 8, 0), placed("00000cd", 84, 8, 1), false, "ab0000000cd"},
        {"a word gap, the space from the readings", placed("one two t", 44, 8, 0), placed("o three", 92, 8, 1),
         true, "one two three"},
        {"readings that share nothing: parted at the cut, with a word gap's space",
         placed("abcdefgh", 44, 8, 0), placed("xyzuvw", 90, 8, 1), true, "abcdefg zuvw"},
        {"readings that share nothing, between letters", placed("abcdefgh", 44, 8, 0), placed("xyzuvw", 90, 8, 1),
         false, "abcdefgzuvw"},
    };
    for (const Case& c : cases) {
        std::vector<PlacedChar> joined = c.a;
        join_at_cut(joined, c.b, 100, 20, c.word_gap);
        EXPECT_EQ(text_of(joined), c.want) << c.name;
        for (size_t i = 1; i < joined.size(); ++i) EXPECT_LE(joined[i - 1].x, joined[i].x) << c.name;
    }
}

TEST(LinePieces, EqualNarrowCharactersJoinWithoutALetterLostOrDoubled) {
    // A run of ones every 3 columns across the cut at 100 (20 columns of context): closer
    // together than a quarter of the line's height. The second piece reads each character up
    // to a third of the pitch off, either way.
    const std::string text = "ab1111111111cd";  // the ones at 88 .. 115
    for (float phase : {-1.0f, -0.6f, -0.3f, 0.0f, 0.3f, 0.6f, 1.0f}) {
        for (float start : {78.0f, 79.5f, 80.0f, 81.0f}) {
            std::vector<PlacedChar> a = placed(text, start, 3, 0), b = placed(text, start + phase, 3, 1);
            // Each piece reads 20 columns beyond the cut.
            while (!a.empty() && a.back().x > 120.0f) a.pop_back();
            b.erase(b.begin(), std::find_if(b.begin(), b.end(), [](const PlacedChar& c) { return c.x >= 80.0f; }));
            join_at_cut(a, b, 100, 20, false);
            EXPECT_EQ(text_of(a), text) << "phase " << phase << ", start " << start;
        }
    }
}

TEST(Detection, NearlyLevelBoxesBecomeLevel) {
    // The outline of a line 200 wide and 20 high whose smallest rectangle tilted by 2 pixels.
    const std::vector<IPoint> outline = {{10, 10}, {210, 12}, {210, 32}, {10, 30}, {10, 10}};
    MinAreaBox tilted;
    tilted.corners = {FPoint{10, 10}, {210, 12}, {210, 32}, {10, 30}};
    level_box(tilted, outline);
    EXPECT_EQ(tilted.corners, (std::array<FPoint, 4>{FPoint{10, 10}, {210, 10}, {210, 32}, {10, 32}}));
    // A line 3 rows from the next one: the region's edge toward it bulges, the rectangle
    // tilts by 4 pixels over 20 of height, and its bottom corner reaches into that line.
    MinAreaBox pulled;
    pulled.corners = {FPoint{10, 10}, {180, 10}, {180, 34}, {10, 30}};
    level_box(pulled, {{10, 10}, {180, 10}, {180, 30}, {10, 30}, {10, 10}});
    EXPECT_EQ(pulled.corners, (std::array<FPoint, 4>{FPoint{10, 10}, {180, 10}, {180, 30}, {10, 30}}));
    // Text that is really turned keeps its box: 40 pixels off the level over 20 of height.
    MinAreaBox turned;
    turned.corners = {FPoint{10, 10}, {210, 50}, {206, 70}, {6, 30}};
    const auto before = turned.corners;
    level_box(turned, {{10, 10}, {210, 50}, {206, 70}, {6, 30}});
    EXPECT_EQ(turned.corners, before);
}
