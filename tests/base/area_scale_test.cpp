// The area-averaging resize against a plain floating-point reference on seeded
// images, flat areas kept exact, and the same result on any number of threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "base/area_scale.hpp"

namespace zorvek {
namespace {

// The generator and seed fix each byte, so a failing case can be reproduced. Each call of rng() is
// cut to its low byte, and the alpha channel is random like the other three.
std::vector<std::uint8_t> random_image(std::uint32_t w, std::uint32_t h, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<std::uint8_t> px(std::size_t{w} * h * 4);
    for (auto& b : px) b = static_cast<std::uint8_t>(rng());
    return px;
}

// Straight from the definition: each output pixel integrates the source over
// its footprint, in doubles.
std::vector<double> reference(const std::vector<std::uint8_t>& src, std::uint32_t w, std::uint32_t h,
                              std::uint32_t nw, std::uint32_t nh) {
    std::vector<double> out(std::size_t{nw} * nh * 4, 0.0);
    // Source pixels per output pixel; below 1 when the image grows, as in 5 to 9.
    const double sx = double(w) / nw, sy = double(h) / nh;
    for (std::uint32_t oy = 0; oy < nh; ++oy)
        for (std::uint32_t ox = 0; ox < nw; ++ox) {
            const double x0 = ox * sx, x1 = (ox + 1) * sx, y0 = oy * sy, y1 = (oy + 1) * sy;
            // Starts at the source row that holds y0, found by truncation. The test against h
            // matters because rounding can push y1 slightly past the last row.
            for (auto y = std::uint32_t(y0); y < h && y < y1; ++y)
                for (auto x = std::uint32_t(x0); x < w && x < x1; ++x) {
                    // The share of the footprint this source pixel fills, so the weights of one
                    // output pixel add up to 1. From width 5 to 9, output column 1 spans 0.556 to
                    // 1.111: column 0 gives 0.444 and column 1 gives 0.111, which after division
                    // by 0.556 are 0.8 and 0.2.
                    const double cover = (std::min(x1, x + 1.0) - std::max(x0, double(x))) *
                                         (std::min(y1, y + 1.0) - std::max(y0, double(y))) / (sx * sy);
                    for (int c = 0; c < 4; ++c)
                        out[(std::size_t{oy} * nw + ox) * 4 + c] += cover * src[(std::size_t{y} * w + x) * 4 + c];
                }
        }
    return out;
}

TEST(AreaScale, MatchesTheFloatingPointAreaMeanOnSeededImages) {
    struct Case {
        std::uint32_t w, h, nw, nh;
    };
    // Covers whole and fractional ratios, enlargement, and reduction to a single pixel or a single
    // row.
    for (const Case c : {Case{8, 8, 4, 4}, Case{300, 200, 150, 100}, Case{1920, 7, 1151, 4}, Case{97, 61, 33, 40},
                         Case{5, 3, 9, 7}, Case{64, 64, 1, 1}, Case{333, 2, 100, 1}}) {
        const auto src = random_image(c.w, c.h, c.w * 31 + c.nh);
        // Filled with a marker value so that bytes left unwritten stand out against the reference.
        std::vector<std::uint8_t> got(std::size_t{c.nw} * c.nh * 4, 0xEE);
        area_scale(src.data(), c.w, c.h, got.data(), c.nw, c.nh, 3);
        const auto want = reference(src, c.w, c.h, c.nw, c.nh);
        // The result is in whole bytes and the reference in doubles, so a difference of up to one
        // level is accepted.
        for (std::size_t i = 0; i < got.size(); ++i)
            ASSERT_LE(std::abs(got[i] - want[i]), 1.0)
                << c.w << "x" << c.h << " -> " << c.nw << "x" << c.nh << ": pixel " << i / 4 % c.nw << ","
                << i / 4 / c.nw << " channel " << i % 4 << " is " << int(got[i]) << ", want " << want[i];
    }
}

TEST(AreaScale, KeepsFlatAreasAndSameSizeImagesExact) {
    std::vector<std::uint8_t> flat;
    // Neither 301/127 nor 203/71 is a whole number, so partly covered pixels occur, and weights
    // that did not add up exactly would shift the colour.
    for (int i = 0; i < 301 * 203; ++i) flat.insert(flat.end(), {0x66, 0x55, 0x44, 0xFF});
    std::vector<std::uint8_t> out(std::size_t{127} * 71 * 4);
    area_scale(flat.data(), 301, 203, out.data(), 127, 71, 4);
    for (std::size_t i = 0; i < out.size(); i += 4)
        ASSERT_EQ((std::vector<std::uint8_t>(out.begin() + i, out.begin() + i + 4)),
                  (std::vector<std::uint8_t>{0x66, 0x55, 0x44, 0xFF}))
            << "pixel " << i / 4;

    const auto src = random_image(45, 38, 5);
    std::vector<std::uint8_t> same(src.size());
    area_scale(src.data(), 45, 38, same.data(), 45, 38, 2);
    EXPECT_EQ(same, src);
}

TEST(AreaScale, GivesTheSameBytesOnAnyNumberOfThreads) {
    // The source has 4.18 million pixels, enough for several bands, while the output has only
    // 238,457.
    const auto src = random_image(2200, 1900, 9);
    std::vector<std::uint8_t> one(std::size_t{613} * 389 * 4), many(one.size());
    area_scale(src.data(), 2200, 1900, one.data(), 613, 389, 1);
    area_scale(src.data(), 2200, 1900, many.data(), 613, 389, 8);  // bands of a megapixel or more
    EXPECT_EQ(one, many);
}

TEST(AreaScale, WritesNothingForAnEmptySize) {
    const auto src = random_image(4, 4, 1);
    std::vector<std::uint8_t> out(16, 0xAB);
    // First an empty target, then an empty source; the marker bytes must survive both.
    area_scale(src.data(), 4, 4, out.data(), 0, 4, 2);
    area_scale(src.data(), 0, 4, out.data(), 2, 2, 2);
    EXPECT_EQ(out, std::vector<std::uint8_t>(16, 0xAB));
}

}  // namespace
}  // namespace zorvek
