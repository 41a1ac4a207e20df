// Thin strokes told apart by their lean: drawn strokes, smoothed, unsmoothed and for an LCD's
// subpixels, measured as a read line's characters are; without the models.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "line_gaps.hpp"
#include "line_strokes.hpp"

using namespace zorvek;

namespace {

enum class Drawing { smooth, plain, subpixel };

// A crop of `w` x 20 pixels, background `bg`, ink `ink`, where strokes are drawn.
struct Canvas {
    RgbImage img;
    uint8_t bg, ink;
    Canvas(uint32_t w, uint8_t bg_ = 255, uint8_t ink_ = 0) : img{w, 20, std::vector<uint8_t>(size_t(w) * 20 * 3, bg_)}, bg(bg_), ink(ink_) {}

    // A stroke 1.1 pixels wide through x = centre(y) on rows [top, bottom), its cover
    // sampled 8 times across a pixel (a third of a pixel apart per channel for subpixels).
    template <class Centre>
    void stroke(Centre centre, uint32_t top, uint32_t bottom, Drawing d) {
        for (uint32_t y = top; y < bottom; ++y) {
            const float c = centre(float(y) + 0.5f);
            for (uint32_t x = 0; x < img.width; ++x)
                for (int ch = 0; ch < 3; ++ch) {
                    const float shift = d == Drawing::subpixel ? float(ch - 1) / 3.0f : 0.0f;
                    float cover = 0.0f;
                    for (int s = 0; s < 8; ++s) {
                        const float sx = float(x) + (float(s) + 0.5f) / 8.0f + shift;
                        cover += std::fabs(sx - c) <= 0.55f ? 0.125f : 0.0f;
                    }
                    if (d == Drawing::plain) cover = cover >= 0.5f ? 1.0f : 0.0f;
                    uint8_t& p = img.pixels[(size_t(y) * img.width + x) * 3 + size_t(ch)];
                    const float now = float(p) + (float(ink) - float(p)) * cover;
                    p = uint8_t(std::lround(std::clamp(now, 0.0f, 255.0f)));
                }
        }
    }
    void lean(float x_top, float slope, uint32_t top, uint32_t bottom, Drawing d) {
        stroke([=](float y) { return x_top + slope * (y - float(top)); }, top, bottom, d);
    }
};

const char* name(StrokeLean l) {
    switch (l) {
    case StrokeLean::upright: return "upright";
    case StrokeLean::backslash: return "backslash";
    case StrokeLean::slash: return "slash";
    default: return "none";
    }
}

}  // namespace

TEST(LineStrokes, LeanOfOneStrokeInEveryDrawing) {
    // Strokes over rows 4..15 (an 11-12 px line's letters and ascenders), measured between
    // columns 5 and 11 as a character read at 8 would be.
    const struct {
        const char* what;
        float x_top, slope;
        bool bowed;  // a bracket's curve: out by `slope` pixels at the middle row
        StrokeLean want;
    } cases[] = {
        {"upright l", 8.0f, 0.0f, false, StrokeLean::upright},
        {"backslash, 0.3 px a row", 6.5f, 0.3f, false, StrokeLean::backslash},
        {"narrow face's backslash, 0.2 px a row", 7.0f, 0.2f, false, StrokeLean::backslash},
        {"slash", 9.5f, -0.3f, false, StrokeLean::slash},
        {"italic l, 0.08 px a row", 8.5f, -0.08f, false, StrokeLean::none},
        {"closing bracket", 7.0f, 1.3f, true, StrokeLean::none},
        {"steeper than any backslash", 5.0f, 0.8f, false, StrokeLean::none},
    };
    for (Drawing d : {Drawing::smooth, Drawing::plain, Drawing::subpixel})
        for (auto [bg, ink] : {std::pair<uint8_t, uint8_t>{255, 0}, {30, 204}})
            for (const auto& c : cases) {
                Canvas cv(20, bg, ink);
                if (c.bowed) {
                    const float mid = 9.5f, half = 5.5f;
                    cv.stroke([&](float y) { return c.x_top + c.slope * (1.0f - (y - mid) * (y - mid) / (half * half)); }, 4,
                              15, d);
                } else {
                    cv.lean(c.x_top, c.slope, 4, 15, d);
                }
                const InkCover ink_map = ink_cover(cv.img);
                const StrokeLean got = measure_stroke(ink_map, 5.0f, 11.0f, 2, 17, d == Drawing::plain).lean;
                const StrokeLean want = c.want == StrokeLean::none && got == StrokeLean::upright ? StrokeLean::upright : c.want;
                EXPECT_STREQ(name(got), name(want)) << c.what << ", drawing " << int(d) << ", background " << int(bg);
            }
}

TEST(LineStrokes, AStrokeOutsideTheInkMapIsNone) {
    Canvas cv(20);
    cv.lean(6.5f, 0.3f, 4, 15, Drawing::smooth);
    const InkCover ink_map = ink_cover(cv.img);
    EXPECT_EQ(measure_stroke(ink_map, 5.0f, 11.0f, 20, 30, false).lean, StrokeLean::none);
    EXPECT_EQ(measure_stroke(ink_map, 5.0f, 11.0f, 25, 22, false).lean, StrokeLean::none);
    EXPECT_EQ(measure_stroke(ink_map, 5.0f, 11.0f, 2, 40, false).lean, StrokeLean::backslash);  // rows past the map end there
}

TEST(LineStrokes, ThinCharactersReadWhereBackslashesStandBecomeThem) {
    // Three strokes 5 pixels apart read as "lll": an upright l, a backslash, an upright l.
    const auto line_of = [](float middle_slope, Drawing d) {
        Canvas cv(30);
        cv.lean(7.0f, 0.0f, 4, 15, d);
        cv.lean(12.0f - middle_slope * 5.5f, middle_slope, 4, 15, d);
        cv.lean(17.0f, 0.0f, 4, 15, d);
        return cv.img;
    };
    const struct {
        const char* what;
        float slope;
        std::string read;
        bool path;
        std::string want;
        float score = 0.99f;  // the recogniser's for the middle character
    } cases[] = {
        {"backslash read as l", 0.3f, "lll", true, "l\\l"},
        {"backslash read as (", 0.3f, "l(l", true, "l\\l"},
        {"backslash read as /", 0.3f, "l/l", true, "l\\l"},
        {"hairline backslash read as a quote", 0.3f, "l'l", true, "l\\l"},
        {"true l", 0.0f, "lll", true, "lll"},
        {"letters other than thin ones stay", 0.3f, "lvl", true, "lvl"},
        // Outside a path a thin letter or quote is a backslash only where its own stroke is one
        // and the recogniser was unsure of it; a slash it read stays one.
        {"an l the recogniser was unsure of", 0.3f, "lll", false, "l\\l", 0.6f},
        {"an l the recogniser was sure of", 0.3f, "lll", false, "lll"},
        {"a quote the recogniser was unsure of", 0.3f, "l'l", false, "l\\l", 0.6f},
        {"a slash the recogniser read", 0.3f, "l/l", false, "l/l", 0.6f},
        {"a leaning l among upright ones", -0.3f, "lIl", false, "lIl", 0.6f},
    };
    for (Drawing d : {Drawing::smooth, Drawing::plain, Drawing::subpixel})
        for (const auto& c : cases) {
            const RgbImage crop = line_of(c.slope, d);
            RecognizedLine line{c.read, 0.9f, {7.5f / 30.0f, 12.5f / 30.0f, 17.5f / 30.0f}, {0.99f, c.score, 0.99f}};
            read_slanted_strokes(line, ink_cover(crop), find_line_gaps(crop), d == Drawing::plain, c.path);
            EXPECT_EQ(line.text, c.want) << c.what << ", drawing " << int(d);
        }
}

TEST(LineStrokes, ADriveTheRecogniserReadMakesAPath) {
    // "C:" read before a stroke read as l (or not read at all), then an upright l and a stroke
    // read as l between two letters, all read with the recogniser sure of them: the first
    // becomes a backslash, the line a path, and so does the second. After "1:" (no drive) the
    // line is no path; a stroke read as nothing there is a backslash by itself all the same.
    Canvas cv(60);
    cv.lean(20.0f - 0.3f * 5.5f, 0.3f, 4, 15, Drawing::smooth);
    cv.lean(30.0f, 0.0f, 4, 15, Drawing::smooth);
    cv.lean(40.0f - 0.3f * 5.5f, 0.3f, 4, 15, Drawing::smooth);
    cv.lean(50.0f, 0.0f, 4, 15, Drawing::smooth);
    const std::vector<float> at = {5.0f / 60, 12.0f / 60, 20.5f / 60, 30.5f / 60, 40.5f / 60, 50.5f / 60};
    const std::vector<float> left_out = {5.0f / 60, 12.0f / 60, 30.5f / 60, 40.5f / 60, 50.5f / 60};
    const struct {
        std::string read;
        const std::vector<float>& positions;
        std::string want;
    } cases[] = {
        {"C:llll", at, "C:\\l\\l"},
        {"C:lll", left_out, "C:\\l\\l"},  // the first backslash read as nothing
        {"1:llll", at, "1:llll"},
        {"1:lll", left_out, "1:\\lll"},
    };
    for (const auto& c : cases) {
        RecognizedLine line{c.read, 0.9f, c.positions, std::vector<float>(c.positions.size(), 0.99f)};
        const bool path = read_slanted_strokes(line, ink_cover(cv.img), find_line_gaps(cv.img), false,
                                               reads_as_windows_path(c.read));
        EXPECT_EQ(line.text, c.want) << c.read;
        EXPECT_EQ(path, c.read[0] == 'C') << c.read;
    }
}

TEST(LineStrokes, ItalicLinesAndOneStrokeReadTwiceGainNothing) {
    // An italic line's l, I and | all lean as a slash does: none becomes a slash.
    Canvas italic(30);
    for (float x : {8.0f, 13.0f, 18.0f}) italic.lean(x, -0.25f, 4, 15, Drawing::smooth);
    for (bool path : {false, true}) {
        RecognizedLine line{"lI|", 0.9f, {6.6f / 30.0f, 11.6f / 30.0f, 16.6f / 30.0f}, {}};
        read_slanted_strokes(line, ink_cover(italic.img), find_line_gaps(italic.img), false, path);
        EXPECT_EQ(line.text, "lI|");
    }

    // One backslash read both as a letter and as a backslash just beside it keeps one.
    Canvas one(30);
    one.lean(7.0f, 0.0f, 4, 15, Drawing::smooth);
    one.lean(12.0f, 0.3f, 4, 15, Drawing::smooth);
    RecognizedLine twice{"lI\\", 0.9f, {7.5f / 30.0f, 12.8f / 30.0f, 14.0f / 30.0f}, {}};
    read_slanted_strokes(twice, ink_cover(one.img), find_line_gaps(one.img), false, true);
    EXPECT_EQ(twice.text, "lI\\");
}
