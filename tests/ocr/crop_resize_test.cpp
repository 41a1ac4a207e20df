/*
 * Checks the image steps that prepare a text line for recognition: resampling, choosing the
 * stretched width, spotting and softening unsmoothed text, and cutting a four-cornered box out of
 * an image. Resampling is compared with a slow double-precision calculation kept here. The
 * cropping tests use an image whose pixel values encode their own coordinates, so a matching pixel
 * also proves where it came from. The remaining tests feed small synthetic inputs with results
 * that can be worked out by hand. Each test builds its own data, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

#include "crnn_net.hpp"
#include "base/imageops.hpp"
#include "ocr_utils.hpp"

using namespace zorvek;

namespace {

// The first two channels hold x and y, which stay distinct only up to 256 pixels a side, as the
// cast to a byte wraps beyond that. The images made here are at most 200 x 120.
RgbImage gradient(uint32_t w, uint32_t h) {
    RgbImage img{w, h, std::vector<uint8_t>(size_t(w) * h * 3)};
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            uint8_t* p = &img.pixels[(size_t(y) * w + x) * 3];
            p[0] = uint8_t(x);
            p[1] = uint8_t(y);
            p[2] = uint8_t(x * 7 + y * 13);
        }
    return img;
}

// Points at three bytes inside the image's own storage, with no bounds check, so the image must
// outlive the pointer.
const uint8_t* px(const RgbImage& img, uint32_t x, uint32_t y) { return &img.pixels[(size_t(y) * img.width + x) * 3]; }

// Straight from the resampling rule, one output value at a time, in double precision.
double reference_axis_weight(uint32_t n, uint32_t m, uint32_t o, int64_t j, bool catmull, int64_t* a, int64_t* b) {
    // n is the source length, m the output length, o the output index and j the source index. When
    // shrinking, s widens the kernel so that every source pixel counts. For 3 to 1, q = s = 3 and
    // c = 1.5, so the window is cut to 0..3 and the weights are 2/7, 3/7 and 2/7.
    double q = double(n) / m, s = std::max(1.0, q), sup = (catmull ? 2.0 : 1.0) * s, c = (o + 0.5) * q;
    *a = std::min<int64_t>(std::max<int64_t>(int64_t(std::floor(c - sup)), 0), n - 1);
    *b = std::max<int64_t>(std::min<int64_t>(int64_t(std::ceil(c + sup)), n), *a + 1);
    // The cubic branch is negative between 1 and 2, for example -0.0625 at 1.5, so a weighted sum
    // can leave the byte range.
    auto k = [&](double x) {
        x = std::fabs(x);
        if (!catmull) return std::max(0.0, 1.0 - x);
        if (x < 1) return (1.5 * x * x * x - 2.5 * x * x + 1.0);
        if (x < 2) return (-0.5 * x * x * x + 2.5 * x * x - 4.0 * x + 2.0);
        return 0.0;
    };
    // Dividing by the sum over the clipped window keeps the weights adding up to one at the
    // image's edges, where part of the kernel is cut off.
    double sum = 0;
    for (int64_t i = *a; i < *b; ++i) sum += k((i - (c - 0.5)) / s);
    return k((j - (c - 0.5)) / s) / sum;
}

}  // namespace

TEST(Resize, MatchesDirectReferenceOnSeededImages) {
    // The standard fixes this generator's sequence, so the seed gives the same pixels on every
    // platform.
    std::mt19937 rng(7);
    // The sizes cover growing on both axes, shrinking on both, and shrinking in width while
    // growing in height.
    const struct { uint32_t w, h, nw, nh; } sizes[] = {{37, 23, 32, 32}, {20, 20, 32, 32}, {95, 19, 239, 48}, {64, 48, 160, 96}, {3, 2, 1, 1}};
    for (bool catmull : {false, true})
        for (auto sz : sizes) {
            std::vector<uint8_t> src(sz.w * sz.h);
            for (auto& v : src) v = uint8_t(rng());
            auto out = resize_image(src.data(), sz.w, sz.h, 1, sz.nw, sz.nh,
                                    catmull ? ResizeFilter::CatmullRom : ResizeFilter::Triangle);
            for (uint32_t oy = 0; oy < sz.nh; ++oy)
                for (uint32_t ox = 0; ox < sz.nw; ++ox) {
                    int64_t ya, yb, xa, xb;
                    // These two calls are made for the window bounds; the weight returned for
                    // source index 0 is ignored.
                    reference_axis_weight(sz.h, sz.nh, oy, 0, catmull, &ya, &yb);
                    reference_axis_weight(sz.w, sz.nw, ox, 0, catmull, &xa, &xb);
                    double acc = 0;
                    for (int64_t y = ya; y < yb; ++y)
                        for (int64_t x = xa; x < xb; ++x) {
                            int64_t a, b;
                            acc += reference_axis_weight(sz.h, sz.nh, oy, y, catmull, &a, &b) *
                                   reference_axis_weight(sz.w, sz.nw, ox, x, catmull, &a, &b) * src[y * sz.w + x];
                        }
                    // The clamp comes before rounding because Catmull-Rom can overshoot below 0 or
                    // above 255 near sharp steps.
                    const double want = std::round(std::clamp(acc, 0.0, 255.0));
                    // One level of difference is accepted, so the tested code need not calculate
                    // in double precision.
                    ASSERT_NEAR(out[oy * sz.nw + ox], want, 1.0)
                        << (catmull ? "catmull-rom " : "triangle ") << sz.w << "x" << sz.h << " -> " << sz.nw << "x"
                        << sz.nh << " at " << ox << "," << oy;
                }
        }
}

TEST(Resize, SameSizeIsACopyAndFlatStaysFlat) {
    RgbImage g = gradient(17, 9);
    // At equal sizes each output centre falls on a source pixel, whose triangle weight is 1 while
    // its neighbours get 0.
    EXPECT_EQ(resize_rgb_triangle(g, 17, 9).pixels, g.pixels);
    // No tolerance here: weights that add up to slightly less than one could show as 199.
    std::vector<uint8_t> flat(30 * 20 * 3, 200);
    for (auto f : {ResizeFilter::Triangle, ResizeFilter::CatmullRom})
        for (uint8_t v : resize_image(flat.data(), 30, 20, 3, 77, 41, f)) ASSERT_EQ(v, 200);
}

TEST(RecognitionInput, WidthFollowsFloatQuotientThenProduct) {
    // Stretched by a quarter: 95 x 19 gives 299, not 300, as 48 / 19 is first reduced to a float.
    const struct { uint32_t w, h, want; } cases[] = {{100, 50, 120}, {95, 19, 299}, {48, 48, 60}, {10, 1000, 0}};
    // A width of 0 is a valid answer: 10 x 48 / 1000 x 1.25 is 0.6, which is cut to 0.
    for (auto c : cases) EXPECT_EQ(recognition_width(c.w, c.h), c.want) << c.w << "x" << c.h;
}

TEST(RecognitionInput, DenseLettersAreStretchedFurther) {
    // Letters 12 columns wide every `pitch` columns in a crop 48 rows high: at the model's
    // height they stand about `pitch` columns apart, stretched until 20.
    auto stretch_of = [](uint32_t pitch, uint32_t letters) {
        LineGaps gaps;
        gaps.width = 10 + pitch * letters;
        gaps.blank.assign(gaps.width, 1);
        for (uint32_t k = 0; k < letters; ++k) {
            const uint32_t x = 5 + k * pitch;
            // At least one blank column is left before the next letter, even at a pitch of 8,
            // where letters are 7 wide. The gap recorded below is the last blank column before a
            // letter.
            std::fill(gaps.blank.begin() + x, gaps.blank.begin() + x + std::min(pitch - 1, 12u), uint8_t(0));
            if (k > 0) gaps.gaps.push_back({x - 1, x});
        }
        return line_stretch(gaps, 48);
    };
    EXPECT_FLOAT_EQ(stretch_of(30, 10), REC_WIDTH_STRETCH) << "sparse letters";
    // The ink spans 9 x 17 + 12 = 165 columns, or 16.5 a letter. 20 / 16.5 is about 1.21, below
    // the usual stretch, which therefore acts as the lower limit.
    EXPECT_FLOAT_EQ(stretch_of(17, 10), REC_WIDTH_STRETCH);
    // Ten letters span 9 x 14 + 12 columns.
    EXPECT_NEAR(stretch_of(14, 10), 20.0f / (138.0f / 10.0f), 1e-4f);
    // 79 columns for ten letters would ask for 20 / 7.9, about 2.53.
    EXPECT_FLOAT_EQ(stretch_of(8, 10), REC_MAX_WIDTH_STRETCH) << "narrow letters, capped";
    LineGaps blank;
    blank.width = 100;
    blank.blank.assign(100, 1);
    EXPECT_FLOAT_EQ(line_stretch(blank, 48), REC_WIDTH_STRETCH) << "no ink";
    EXPECT_FLOAT_EQ(line_stretch(LineGaps{}, 48), REC_WIDTH_STRETCH) << "nothing";
    // An explicit stretch replaces the default one, which would give 125.
    EXPECT_EQ(recognition_width(100, 48, 1.5f), 150u);
}

TEST(RecognitionInput, TextDrawnWithoutSmoothingIsToldAndSoftened) {
    // A 40 x 16 crop: background, a letter-like block of ink and, for smoothed text, a
    // column of a shade between the two at each side of it.
    auto crop = [](Rgb bg, Rgb ink, bool shaded) {
        RgbImage img{40, 16, {}};
        for (uint32_t y = 0; y < 16; ++y)
            for (uint32_t x = 0; x < 40; ++x) {
                Rgb c = bg;
                if (y >= 4 && y < 12 && x >= 10 && x < 16) c = ink;
                // Only the left and right edges get the middle shade, 127 for black on white. The
                // top and bottom stay hard, so shaded sides alone must be enough to count as
                // smoothed.
                if (shaded && y >= 4 && y < 12 && (x == 9 || x == 16))
                    for (int k = 0; k < 3; ++k) c[size_t(k)] = uint8_t((bg[size_t(k)] + ink[size_t(k)]) / 2);
                img.pixels.insert(img.pixels.end(), c.begin(), c.end());
            }
        return img;
    };
    const struct { const char* name; RgbImage img; bool plain; } cases[] = {
        {"black on white", crop({255, 255, 255}, {0, 0, 0}, false), true},
        {"light on dark", crop({30, 30, 30}, {204, 204, 204}, false), true},
        {"blue on grey", crop({240, 240, 240}, {0, 90, 200}, false), true},
        {"smoothed edges", crop({255, 255, 255}, {0, 0, 0}, true), false},
        {"too faint to tell", crop({255, 255, 255}, {235, 235, 235}, false), false},
        {"nothing", RgbImage{}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(drawn_without_smoothing(c.img), c.plain) << c.name;

    // Softened, a block's edge becomes a ramp; flat background and the block's middle stay.
    const RgbImage soft = soften_aliased_text(cases[0].img);
    ASSERT_EQ(soft.pixels.size(), cases[0].img.pixels.size());
    EXPECT_EQ(px(soft, 2, 2)[0], 255);
    // The nearest background is three columns away at x = 9, so this fails if softening reaches
    // that far.
    EXPECT_EQ(px(soft, 12, 8)[0], 0);
    // Columns 9 and 10 lie on either side of the block's left edge. Both must take a middle shade,
    // with the ink side still the darker.
    EXPECT_GT(px(soft, 9, 8)[0], 0);
    EXPECT_LT(px(soft, 9, 8)[0], 255);
    EXPECT_GT(px(soft, 10, 8)[0], 0);
    EXPECT_LT(px(soft, 10, 8)[0], px(soft, 9, 8)[0]);
    EXPECT_FALSE(drawn_without_smoothing(soft));
}

TEST(CropQuad, AxisAlignedBoxIsExactCopy) {
    RgbImage img = gradient(200, 100);
    // Corners run clockwise from the top left, and the right and bottom ones are exclusive: 110 -
    // 10 gives 100 columns.
    auto crop = crop_quad(img, {{10, 20}, {110, 20}, {110, 50}, {10, 50}});
    ASSERT_TRUE(crop);
    ASSERT_EQ(crop->width, 100u);
    ASSERT_EQ(crop->height, 30u);
    for (uint32_t y = 0; y < 30; ++y)
        for (uint32_t x = 0; x < 100; ++x)
            ASSERT_EQ(std::memcmp(px(*crop, x, y), px(img, 10 + x, 20 + y), 3), 0) << x << "," << y;
}

TEST(CropQuad, TallCropsTurnCounterClockwise) {
    // 20 x 30 and 20 x 29 pin the limit at one and a half widths. 3 x 4 turns too, which fits a
    // limit cut to a whole number, 4.5 to 4.
    const struct { uint32_t w, h; bool turned; } cases[] = {{20, 40, true}, {20, 30, true}, {20, 29, false}, {3, 4, true}, {40, 20, false}};
    RgbImage img = gradient(100, 100);
    for (auto c : cases) {
        auto crop = crop_quad(img, {{5, 5}, {5 + c.w, 5}, {5 + c.w, 5 + c.h}, {5, 5 + c.h}});
        ASSERT_TRUE(crop);
        EXPECT_EQ(crop->width, c.turned ? c.h : c.w) << c.w << "x" << c.h;
        EXPECT_EQ(crop->height, c.turned ? c.w : c.h) << c.w << "x" << c.h;
    }
    // 20 x 40: the former left column becomes the bottom row.
    auto crop = crop_quad(img, {{5, 5}, {25, 5}, {25, 45}, {5, 45}});
    // The column's top pixel lands at the left end. A clockwise turn would put the right column in
    // this row instead.
    for (uint32_t y = 0; y < 40; ++y) EXPECT_EQ(std::memcmp(px(*crop, y, 19), px(img, 5, 5 + y), 3), 0) << y;
}

TEST(CropQuad, SizeWithoutCroppingIsTheCropsSize) {
    // The reading order of lines is planned from these sizes before anything is cut.
    RgbImage img = gradient(200, 120);
    const std::vector<std::vector<Point>> boxes = {
        {{10, 20}, {110, 20}, {110, 50}, {10, 50}},   // wide
        {{5, 5}, {25, 5}, {25, 45}, {5, 45}},         // tall: turned
        {{20, 30}, {120, 10}, {125, 40}, {25, 60}},   // tilted
        {{150, 100}, {210, 100}, {210, 130}, {150, 130}},  // beyond the edges
    };
    for (const auto& corners : boxes) {
        auto crop = crop_quad(img, corners);
        ASSERT_TRUE(crop);
        // The size is worked out from the corners alone, without the image, so a box reaching past
        // the edges must not be trimmed by the crop either.
        const CropSize size = crop_quad_size(corners);
        EXPECT_EQ(size.width, crop->width) << corners[0].x << "," << corners[0].y;
        EXPECT_EQ(size.height, crop->height) << corners[0].x << "," << corners[0].y;
    }
    const CropSize none = crop_quad_size({{1, 1}, {5, 5}});
    EXPECT_EQ(none.width, 0u);
    EXPECT_EQ(none.height, 0u);
}

TEST(CropQuad, MissingSourceIsWhite) {
    RgbImage img = gradient(50, 40);
    // Corners beyond the right and bottom edges: the size stays, the missing part is white.
    auto crop = crop_quad(img, {{30, 20}, {70, 20}, {70, 45}, {30, 45}});
    ASSERT_TRUE(crop);
    EXPECT_EQ(crop->width, 40u);
    EXPECT_EQ(crop->height, 25u);
    EXPECT_EQ(std::memcmp(px(*crop, 0, 0), px(img, 30, 20), 3), 0);
    const uint8_t white[3] = {255, 255, 255};
    // Crop column 39 is source column 69 and crop row 24 is source row 44, both outside the 50 x
    // 40 image.
    EXPECT_EQ(std::memcmp(px(*crop, 39, 0), white, 3), 0);
    EXPECT_EQ(std::memcmp(px(*crop, 0, 24), white, 3), 0);
}

TEST(CropQuad, DegenerateBoxesGiveNoCropAndNeverCrash) {
    RgbImage img = gradient(50, 40);
    // Callers must test the result before using it, since a box without area yields no crop rather
    // than an empty image.
    EXPECT_FALSE(crop_quad(img, {{10, 10}, {10, 10}, {10, 10}, {10, 10}}));  // no transform
    EXPECT_FALSE(crop_quad(img, {{10, 10}, {30, 10}, {30, 10}, {10, 10}}));  // zero height
    EXPECT_FALSE(crop_quad(img, {{10, 10}, {30, 10}}));                       // too few corners
    EXPECT_FALSE(crop_quad(RgbImage{}, {{0, 0}, {0, 0}, {0, 0}, {0, 0}}));
}
