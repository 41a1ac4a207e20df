#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>

#include "crnn_net.hpp"
#include "line_strokes.hpp"
#include "ocr_lite.hpp"
#include "reading_rules.hpp"

using namespace zorvek;

namespace {
std::vector<std::string> dict(size_t n) {
    std::vector<std::string> d{"#"};
    for (size_t i = 1; i + 1 < n; ++i) d.push_back(std::string(1, char('a' + (i - 1) % 26)));
    d.push_back(" ");
    return d;
}
// One-hot rows: the best class of each step with the given score.
std::vector<float> steps(const std::vector<size_t>& best, size_t classes, std::vector<float> score = {}) {
    std::vector<float> v(best.size() * classes, 0.0f);
    for (size_t t = 0; t < best.size(); ++t) v[t * classes + best[t]] = score.empty() ? 1.0f : score[t];
    return v;
}
}  // namespace

TEST(CtcDecode, RepeatsCollapseUnlessSeparated) {
    const auto d = dict(10);
    const size_t C = 700;
    const struct { std::vector<size_t> idx; std::string text; } cases[] = {
        {{5, 5, 5}, "e"},
        {{5, 0, 5}, "ee"},
        {{5, 600, 5}, "ee"},  // an index beyond the dictionary still separates
        {{0, 0, 0}, ""},
        {{9, 2, 9}, " b "},   // the last entry is a blank and is emitted like any other
    };
    for (const auto& c : cases) {
        auto s = steps(c.idx, C);
        EXPECT_EQ(ctc_decode(s.data(), c.idx.size(), C, d).text, c.text);
    }
}

TEST(CtcDecode, PositionsAndScoreCountEmittingSteps) {
    auto d = dict(10);
    auto s = steps({3, 0, 0, 4}, 10, {0.9f, 1.0f, 1.0f, 0.7f});
    RecognizedLine line = ctc_decode(s.data(), 4, 10, d);
    EXPECT_EQ(line.text, "cd");
    EXPECT_EQ(line.char_positions, (std::vector<float>{0.125f, 0.875f}));
    EXPECT_FLOAT_EQ(line.score, 0.8f);
    // Each character scores its best step.
    auto run = steps({3, 3, 0, 4}, 10, {0.6f, 0.9f, 1.0f, 0.7f});
    EXPECT_EQ(ctc_decode(run.data(), 4, 10, d).char_scores, (std::vector<float>{0.9f, 0.7f}));

    auto blank = steps({0, 0}, 10);
    RecognizedLine none = ctc_decode(blank.data(), 2, 10, d);
    EXPECT_TRUE(none.text.empty());
    EXPECT_TRUE(none.char_positions.empty());
    EXPECT_TRUE(std::isnan(none.score));

    // First of equal maxima wins; a two-character entry gives two equal positions.
    std::vector<std::string> wide{"#", "ab", "c", " "};
    std::vector<float> row{0.1f, 0.4f, 0.4f, 0.0f};
    RecognizedLine two = ctc_decode(row.data(), 1, 4, wide);
    EXPECT_EQ(two.text, "ab");
    EXPECT_EQ(two.char_positions, (std::vector<float>{0.5f, 0.5f}));
}

namespace {
// One step of recogniser output: the best class and its score, the space class's score,
// and optionally another class placed between them.
struct Step {
    size_t best;
    float score;
    float space = 0.0f;
    size_t other = 0;
    float other_score = 0.0f;
};
}  // namespace

TEST(CtcDecode, SpaceCloseBehindAtAGapBetweenCharactersIsRecovered) {
    // a b 中 文 ） and the space last.
    const std::vector<std::string> d{"#", "a", "b", "\xe4\xb8\xad", "\xe6\x96\x87", "\xef\xbc\x89", " "};
    const size_t C = d.size(), SP = C - 1;
    const struct { const char* name; std::vector<Step> steps; std::string text; std::vector<float> positions; } cases[] = {
        {"gap with space runner-up", {{1, .9f}, {0, .6f, .3f}, {0, .5f, .4f}, {2, .9f}}, "a b", {.125f, .625f, .875f}},
        {"word interior", {{1, .9f}, {0, .99f, .0009f}, {2, .9f}}, "ab", {}},
        {"space behind another class", {{1, .9f}, {0, .6f, .2f, 2, .3f}, {2, .9f}}, "ab", {}},
        {"no space before the first character", {{0, .6f, .3f}, {1, .9f}, {2, .9f}}, "ab", {}},
        {"no space after the last character", {{1, .9f}, {2, .9f}, {0, .6f, .3f}}, "ab", {}},
        {"space read by the model is not doubled", {{1, .9f}, {SP, .9f}, {0, .6f, .3f}, {2, .9f}}, "a b", {}},
        {"CJK row", {{3, .9f}, {0, .6f, .3f}, {4, .9f}, {0, .6f, .3f}, {1, .9f}}, "\xe4\xb8\xad\xe6\x96\x87" "a", {}},
        {"full-width mark in Latin text", {{5, .9f}, {0, .6f, .3f}, {1, .9f}}, "\xef\xbc\x89 a", {}},
        // The letter took the gap after it: the space second in its run's later steps.
        {"behind a letter's run", {{1, .9f}, {1, .6f, .35f}, {2, .9f}}, "a b", {.5f / 3, 1.5f / 3, 2.5f / 3}},
        {"behind a letter's run, weakly", {{1, .9f}, {1, .85f, .15f}, {2, .9f}}, "ab", {}},
        {"behind a letter's first step", {{1, .9f}, {2, .9f, .35f}, {0, .9f}, {1, .9f}}, "aba", {}},
    };
    for (const auto& c : cases) {
        std::vector<float> rows(c.steps.size() * C, 0.0f);
        for (size_t t = 0; t < c.steps.size(); ++t) {
            float* row = rows.data() + t * C;
            row[SP] = c.steps[t].space;
            if (c.steps[t].other) row[c.steps[t].other] = c.steps[t].other_score;
            row[c.steps[t].best] = c.steps[t].score;
        }
        RecognizedLine line = ctc_decode(rows.data(), c.steps.size(), C, d);
        EXPECT_EQ(line.text, c.text) << c.name;
        if (!c.positions.empty()) {
            EXPECT_EQ(line.char_positions, c.positions) << c.name;
        }
        EXPECT_FLOAT_EQ(line.score, 0.9f) << c.name;  // a recovered space adds nothing to the score
    }
}

TEST(CtcDecode, ABarReadAsAChineseStrokeIsABarInLatinText) {
    // a b 中 丨 and the space last: a table's bar reads as U+4E28, and in a Latin line it is a
    // bar, spaces recovered beside it; in a Chinese line it stays.
    const std::vector<std::string> d{"#", "a", "b", "\xe4\xb8\xad", "\xe4\xb8\xa8", " "};
    const size_t C = d.size(), SP = C - 1;
    const struct { std::vector<Step> steps; std::string text; } cases[] = {
        {{{1, .9f}, {0, .6f, .3f}, {4, .9f}, {0, .6f, .3f}, {2, .9f}}, "a | b"},
        {{{4, .9f}, {4, .9f}, {1, .9f}, {0, .9f}, {4, .9f}}, "|a|"},
        {{{3, .9f}, {0, .6f, .3f}, {4, .9f}, {0, .6f, .3f}, {1, .9f}}, "\xe4\xb8\xad\xe4\xb8\xa8" "a"},
    };
    for (const auto& c : cases) {
        std::vector<float> rows(c.steps.size() * C, 0.0f);
        for (size_t t = 0; t < c.steps.size(); ++t) {
            rows[t * C + SP] = c.steps[t].space;
            rows[t * C + c.steps[t].best] = c.steps[t].score;
        }
        EXPECT_EQ(ctc_decode(rows.data(), c.steps.size(), C, d).text, c.text);
    }
}

TEST(CtcDecode, LatinTextLosesTheConfusionsWithChineseForms) {
    const struct { std::string in, out; } cases[] = {
        {"1o0%", "100%"},
        {"1oo% done", "100% done"},
        {"v1.0.o", "v1.0.0"},
        {"vl.o.o vl.0.0", "v1.0.0 v1.0.0"},
        {"cool. I.O. all.", "cool. I.O. all."},     // words with marks
        {"l0l", "l0l"},                              // no mark: left alone
        {"2O24 17:o5", "2024 17:05"},
        {"too good o1 Oslo", "too good o1 Oslo"},   // no number to be in
        {"45%Idle and 1o%", "45%Idle and 10%"},      // a run a letter goes on from starts a word
        {"(beta\xef\xbc\x89 x", "(beta) x"},        // full-width ) after a letter
        {"\xe4\xb8\xad\xef\xbc\x89", "\xe4\xb8\xad\xef\xbc\x89"},  // after a Chinese letter it stays
        {"(items)\xef\xbc\x8c \"to\"\xef\xbc\x8c path", "(items), \"to\", path"},  // full-width comma after a mark
        {"\xe4\xb8\xad\xef\xbc\x8c \xe6\x96\x87", "\xe4\xb8\xad\xef\xbc\x8c \xe6\x96\x87"},
        {"(\"saved\", \xe2\x80\x9citems to\")", "(\"saved\", \"items to\")"},  // one curly among straight
        {"\xe2\x80\x9cquoted\xe2\x80\x9d and it\xe2\x80\x99s", "\xe2\x80\x9cquoted\xe2\x80\x9d and it\xe2\x80\x99s"},
        {"'a' \xe2\x80\x98" "b\xe2\x80\x99", "'a' 'b'"},
    };
    for (const auto& c : cases) {
        std::string t = c.in;
        tidy_latin_text(t);
        EXPECT_EQ(t, c.out) << c.in;
    }
}

TEST(CtcDecode, ChineseLinesKeepTheirMarksAsRead) {
    // Full-width marks beside digits, %, quotes, brackets and Latin words, and curly quotes
    // beside straight ones: all set so in Chinese text.
    for (const char* line : {
             "增长了5%，达到新高",
             "（同比增长5%），其中",
             "数据（注：见\"附录\"）如下",
             "数据（注：见“附录”）如下",
             "文件（A.txt）：已保存",
             "比例为1：2，见表3。",
             "打开“设置”，输入\"C:\\temp\"",
             "版本v1.0（测试版），共12项；",
             "ファイル（A.txt）：保存",
             "파일（A.txt）：저장",
         }) {
        std::string t = line;
        tidy_latin_text(t);
        EXPECT_EQ(t, line);
    }
}

TEST(CtcDecode, WindowsPathsAreToldFromTheirReading) {
    const struct { const char* text; bool path; } cases[] = {
        {"C:\\Program Files\\Zorvek", true},
        {"C:Program Files", true},  // the backslash read as nothing
        {"--config \"D:tworkisettings.ini\"", true},
        {"HKEY_CURRENT_USERISoftwarelZorvek", true},
        {"\\\\fileserver", true},
        {"fileserver\\share\\team", true},
        {"%APPDATA%\\Zorvek", true},
        {"%APPDATA%Zorvek", true},
        {"cd ..\\tools", true},
        // One backslash is no evidence: a slash, a bar or a letter beside a V reads as one.
        {"wiki\\Village", false},
        {"then \\VAT' and", false},
        {"printf(\"%d%s\", n, s)", false},
        {"Total: 1,284.50; tax: 96.34", false},
        {"Note:the folder", false},
        {"at 17:45 today", false},
        {"https://example.com", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(reads_as_windows_path(c.text), c.path) << c.text;
}

TEST(LinePieces, WideLinesAreCutAtWordGapsElseBetweenLetters) {
    // A 40 px high crop (a column is 1.5 model columns): "words" of four 12 px letters 3 px
    // apart, 24 px between words.
    const uint32_t h = 40;
    std::vector<std::pair<uint32_t, uint32_t>> ink;  // [start, end) columns of letters and filled gaps
    std::vector<uint32_t> word_gaps;                 // middles of the gaps between words
    uint32_t x = 8;
    for (int word = 0; word < 12; ++word) {
        if (word > 0) {
            word_gaps.push_back(x + 12);
            x += 24;
        }
        for (int letter = 0; letter < 4; ++letter) {
            ink.push_back({x, x + 12});
            x += letter < 3 ? 15 : 12;
        }
    }
    const uint32_t w = x + 8;
    auto draw = [&](const std::vector<std::pair<uint32_t, uint32_t>>& spans) {
        RgbImage crop{w, h, std::vector<uint8_t>(size_t(w) * h * 3, 240)};
        for (auto [a, b] : spans)
            for (uint32_t y = 10; y < 30; ++y)
                for (uint32_t c = a; c < b; ++c)
                    for (int k = 0; k < 3; ++k) crop.pixels[(size_t(y) * w + c) * 3 + k] = 20;
        return crop;
    };
    auto check_pieces = [&](const std::vector<uint32_t>& cuts, const char* name) {
        uint32_t start = 0;
        for (uint32_t cut : cuts) {
            EXPECT_LE(recognition_width(cut - start, h), 300u) << name << " " << cut;
            EXPECT_GE(recognition_width(cut - start, h), 150u) << name << " " << cut;
            start = cut;
        }
        EXPECT_LE(recognition_width(w - start, h), 300u) << name;
    };
    const RgbImage crop = draw(ink);
    const std::vector<uint32_t> cuts = line_cuts(crop, 300);
    ASSERT_GE(cuts.size(), 3u);
    for (uint32_t cut : cuts) EXPECT_NE(std::find(word_gaps.begin(), word_gaps.end(), cut), word_gaps.end()) << cut;
    check_pieces(cuts, "words");
    // Wide enough for the whole line: no cut.
    EXPECT_TRUE(line_cuts(crop, recognition_width(w, h)).empty());

    // One long word (a hash, a path): cut between two letters, in the middle of their gap.
    std::vector<std::pair<uint32_t, uint32_t>> joined = ink;
    for (uint32_t g : word_gaps) joined.push_back({g - 12, g + 12});
    const RgbImage token = draw(joined);
    const std::vector<uint32_t> letter_cuts = line_cuts(token, 300);
    ASSERT_GE(letter_cuts.size(), 3u);
    for (uint32_t cut : letter_cuts) {
        EXPECT_EQ(token.pixels[(size_t(20) * w + cut) * 3], 240) << cut;  // a blank column
        EXPECT_EQ(token.pixels[(size_t(20) * w + cut - 1) * 3], 240) << cut;  // the middle of 3
        EXPECT_EQ(token.pixels[(size_t(20) * w + cut + 1) * 3], 240) << cut;
    }
    check_pieces(letter_cuts, "token");

    // No blank column at all: pieces of the widest width.
    LineGaps solid;
    solid.width = w;
    solid.blank.assign(w, 0);
    const std::vector<uint32_t> blind = line_cuts(solid, h, 300);
    ASSERT_FALSE(blind.empty());
    check_pieces(blind, "solid");
}

TEST(Dictionary, BuiltFromMetadataValue) {
    const struct { std::string value; std::vector<std::string> dict; } cases[] = {
        {"a\nb\r\n\nc\n\r\n", {"#", "a", "b", "", "c", " "}},
        {"", {"#", "", " "}},
        {"x\r\r\ny", {"#", "x", "y", " "}},
    };
    for (const auto& c : cases) EXPECT_EQ(dictionary_from_metadata(c.value), c.dict);
}

TEST(EngineErrors, DisplayTextsAreFixed) {
    EXPECT_STREQ(OcrEngineError::onnx("whatever the runtime said").display(), "Ort error");
    EXPECT_STREQ(OcrEngineError::no_session().display(), "Session not initialized");
    EXPECT_STREQ((OcrEngineError{OcrEngineError::Kind::Io, {}}).display(), "Io error");
    EXPECT_STREQ((OcrEngineError{OcrEngineError::Kind::Image, {}}).display(), "Image error");
}

TEST(RecognizeBoxes, CornersLoseTheBorderAndMissingSessionFails) {
    EXPECT_EQ(unpad(5), 0u);
    EXPECT_EQ(unpad(12), 2u);
    EXPECT_EQ(unpad(4), 0u);
    EXPECT_EQ(unpad(25), 15u);
    OcrEngine engine;
    RgbImage padded = pad_image(RgbImage{40, 20, std::vector<uint8_t>(40 * 20 * 3, 0)});
    auto r = recognize_boxes(engine, padded, {DetectedBox{{{10, 10}, {50, 10}, {50, 30}, {10, 30}}, 0.9f}});
    ASSERT_FALSE(r.ok());
    EXPECT_STREQ(r.error().display(), "Session not initialized");
    auto empty = recognize_boxes(engine, padded, {});
    ASSERT_TRUE(empty.ok());
    EXPECT_TRUE(empty.value().empty());
    CrnnNet net;
    EXPECT_STREQ(recognize_text_line(net, padded).error().display(), "Session not initialized");
}

TEST(ReadingRules, EachSwitchesOffAloneAndAllOffLeaveTheRecognisersDecode) {
    struct Restore {
        ~Restore() { set_reading_rules_off(""); }
    } restore;
    EXPECT_EQ(set_reading_rules_off("cjk_bar,no_such_rule"), "no_such_rule");
    for (size_t i = 0; i < READING_RULE_COUNT; ++i)
        EXPECT_EQ(reading_rule_named(reading_rule_name(ReadingRule(i))), ReadingRule(i));

    // a b 中 丨 and the space last, as above: the bar and the spaces beside it are the rules'.
    const std::vector<std::string> d{"#", "a", "b", "\xe4\xb8\xad", "\xe4\xb8\xa8", " "};
    const size_t C = d.size();
    std::vector<float> rows(5 * C, 0.0f);
    const size_t best[] = {1, 0, 4, 0, 2};
    for (size_t t = 0; t < 5; ++t) {
        rows[t * C + C - 1] = best[t] == 0 ? 0.3f : 0.0f;
        rows[t * C + best[t]] = best[t] == 0 ? 0.6f : 0.9f;
    }
    const struct {
        const char* off;
        std::string decoded;
    } cases[] = {
        {"", "a | b"},
        {"space_recovery", "a|b"},
        {"cjk_bar", "a\xe4\xb8\xa8" "b"},
        {"all", "a\xe4\xb8\xa8" "b"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(set_reading_rules_off(c.off), "");
        EXPECT_EQ(ctc_decode(rows.data(), 5, C, d).text, c.decoded) << c.off;
    }
    // Tidying: a full-width comma after a number and a letter O inside it.
    for (const auto& [off, want] : {std::pair<const char*, const char*>{"", "100,"}, {"fullwidth_ascii", "100\xef\xbc\x8c"},
                                    {"number_digits", "1O0,"}, {"all", "1O0\xef\xbc\x8c"}}) {
        set_reading_rules_off(off);
        std::string t = "1O0\xef\xbc\x8c";
        tidy_latin_text(t);
        EXPECT_EQ(t, want) << off;
    }
}
