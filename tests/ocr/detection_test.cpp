#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "db_net.hpp"
#include "ocr_lite.hpp"

using namespace zorvek;

namespace {
// The scale of a probability map of w x h values that detection made of an image that size.
DetectionScale map_scale(uint32_t w, uint32_t h) { return {w, h, w, h, 1.0f, 1.0f}; }
}  // namespace

TEST(DetectionScale, SidesGrowToMultiplesOf32SoTheImageKeepsItsScale) {
    // A tight crop of one line (a 15 px sentence snipped 20 to 43 px high) pads to 40..63:
    // rounding down squashed it to 32 rows, too small for the detector. A padded side of
    // 32 or less still gets 64 rows: the detector needs white below a line that tight.
    const struct { uint32_t side, model; } cases[] = {
        {20, 64}, {32, 64}, {33, 64}, {60, 64}, {63, 64}, {64, 64}, {65, 96}, {96, 96}, {1300, 1312}, {0, 64},
        {0xFFFFFFFFu, 0xFFFFFFE0u}};
    for (auto c : cases) EXPECT_EQ(detection_side(c.side), c.model) << c.side;
    DetectionScale s = make_detection_scale(1300, 740);
    EXPECT_EQ(s.dst_width, 1312u);
    EXPECT_EQ(s.dst_height, 768u);
    EXPECT_EQ(s.ratio_width, 1.0f);
    EXPECT_EQ(s.ratio_height, 1.0f);
}

TEST(DetectionScale, CornersMapBackBoundedBySourceSide) {
    DetectionScale s = make_detection_scale(1300, 740);
    EXPECT_EQ(map_back(1279, s.ratio_width, s.src_width), 1279u);
    EXPECT_EQ(map_back(1299.7f, s.ratio_width, s.src_width), 1299u);
    EXPECT_EQ(map_back(1305, s.ratio_width, s.src_width), 1300u);  // in the white beyond the image
    EXPECT_EQ(map_back(-3.0f, s.ratio_width, s.src_width), 0u);
    EXPECT_EQ(map_back(std::nanf(""), s.ratio_width, s.src_width), 0u);
}

TEST(DetectionInput, ImageStaysAtItsScaleWithItsPaddingColourBeyondIt) {
    // 2 x 1 image: pixel values 0 and 100; the model input is 3 x 2 with white around it.
    RgbImage img{2, 1, {0, 0, 0, 100, 100, 100}};
    FloatBuffer t;
    extend_to_tensor(img, 3, 2, {255, 255, 255}, {10.0f, 20.0f, 30.0f}, {0.5f, 0.25f, 1.0f}, t);
    ASSERT_EQ(t.size(), 18u);
    const float white[3] = {255 * 0.5f - 5, 255 * 0.25f - 5, 255 - 30.0f};
    for (int c = 0; c < 3; ++c) {
        const float* plane = t.data() + c * 6;
        const float scale[3] = {0.5f, 0.25f, 1.0f}, mean[3] = {10, 20, 30};
        EXPECT_FLOAT_EQ(plane[0], 0 * scale[c] - mean[c] * scale[c]) << c;
        EXPECT_FLOAT_EQ(plane[1], 100 * scale[c] - mean[c] * scale[c]) << c;
        for (int i : {2, 3, 4, 5}) EXPECT_FLOAT_EQ(plane[i], white[c]) << c << " " << i;
    }
}

TEST(DetectionThreshold, ProbabilityBytes) {
    const struct { float p; uint8_t byte; } cases[] = {
        {0.25f, 63}, {0.251f, 64}, {1.5f, 255}, {-0.2f, 0}, {std::nanf(""), 0}, {1.0f, 255}};
    for (auto c : cases) EXPECT_EQ(probability_byte(c.p), c.byte) << c.p;
}

TEST(PadImage, AddsABorderOfTheImagesOwnBackground) {
    // A dark 4 x 3 snip: its outer ring is (30, 31, 32) but for one lighter pixel, its middle
    // is text. The border takes the ring's median, so no light frame stands beside the text.
    RgbImage dark{4, 3, {}};
    for (uint32_t i = 0; i < 12; ++i) dark.pixels.insert(dark.pixels.end(), {30, 31, 32});
    for (uint32_t x : {1u, 2u}) std::fill_n(&dark.pixels[(4 + x) * 3], 3, uint8_t(220));
    std::fill_n(&dark.pixels[0], 3, uint8_t(250));
    const RgbImage p = pad_image(dark);
    ASSERT_EQ(p.width, 24u);
    ASSERT_EQ(p.height, 23u);
    EXPECT_EQ(padding_colour(p), (Rgb{30, 31, 32}));
    for (uint32_t y = 0; y < p.height; ++y)
        for (uint32_t x = 0; x < p.width; ++x) {
            const uint8_t* px = &p.pixels[(y * p.width + x) * 3];
            const bool inside = x >= 10 && x < 14 && y >= 10 && y < 13;
            const uint8_t* want = inside ? &dark.pixels[((y - 10) * 4 + (x - 10)) * 3] : p.pixels.data();
            ASSERT_TRUE(std::equal(px, px + 3, want)) << x << "," << y;
        }
    // A white page keeps a white border; an empty image gives a white 20 x 20 one.
    EXPECT_EQ(padding_colour(pad_image(RgbImage{1, 1, {255, 255, 255}})), (Rgb{255, 255, 255}));
    RgbImage empty = pad_image(RgbImage{});
    EXPECT_EQ(empty.width, 20u);
    EXPECT_EQ(empty.height, 20u);
    EXPECT_EQ(empty.pixels, std::vector<uint8_t>(20u * 20 * 3, 255));
}

namespace {
std::vector<IPoint> pts(std::initializer_list<std::pair<int, int>> l) {
    std::vector<IPoint> v;
    for (auto [x, y] : l) v.push_back({x, y});
    return v;
}
std::vector<uint8_t> map_with(uint32_t w, uint32_t h, std::initializer_list<std::pair<int, int>> set) {
    std::vector<uint8_t> m(w * h, 0);
    for (auto [x, y] : set) m[y * w + x] = 255;
    return m;
}
}  // namespace

TEST(BorderFollowing, TracesOuterAndHoleBordersInScanOrder) {
    struct Case {
        const char* name;
        uint32_t w, h;
        std::vector<uint8_t> map;
        std::vector<std::vector<IPoint>> contours;
    };
    std::vector<std::pair<int, int>> block, ring;
    for (int y = 4; y <= 6; ++y)
        for (int x = 4; x <= 6; ++x) {
            block.push_back({x, y});
            if (!(x == 5 && y == 5)) ring.push_back({x, y});
        }
    auto from = [](uint32_t w, uint32_t h, const std::vector<std::pair<int, int>>& s) {
        std::vector<uint8_t> m(w * h, 0);
        for (auto [x, y] : s) m[y * w + x] = 1;
        return m;
    };
    const auto block_border = pts({{4, 4}, {4, 5}, {4, 6}, {5, 6}, {6, 6}, {6, 5}, {6, 4}, {5, 4}});
    std::vector<Case> cases = {
        {"3x3 block", 10, 10, from(10, 10, block), {block_border}},
        {"one-pixel line", 6, 4, map_with(6, 4, {{1, 1}, {2, 1}, {3, 1}}), {pts({{1, 1}, {2, 1}, {3, 1}, {2, 1}})}},
        {"corner block starts as hole border", 5, 5, map_with(5, 5, {{0, 0}, {1, 0}, {0, 1}, {1, 1}}),
         {pts({{1, 0}, {0, 0}, {0, 1}, {1, 1}})}},
        {"single pixel", 5, 5, map_with(5, 5, {{2, 2}}), {pts({{2, 2}})}},
        {"ring", 10, 10, from(10, 10, ring), {block_border, pts({{4, 5}, {5, 4}, {6, 5}, {5, 6}})}},
        {"full map", 4, 3, std::vector<uint8_t>(12, 1), {}},
    };
    for (const Case& c : cases) {
        auto got = trace_borders(c.map.data(), c.w, c.h);
        ASSERT_EQ(got.size(), c.contours.size()) << c.name;
        for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], c.contours[i]) << c.name << " contour " << i;
    }
}

TEST(PolygonFill, ScanlinesPlusEdgesCoverRectangle) {
    std::vector<uint8_t> mask(5 * 3, 0);
    fill_polygon(mask.data(), 5, 3, pts({{0, 0}, {4, 0}, {4, 2}, {0, 2}}));
    for (size_t i = 0; i < mask.size(); ++i) EXPECT_NE(mask[i], 0) << i;
}

TEST(PolygonFill, CrossingsBeyondMaskAreClipped) {
    // Triangle-free check through a wide polygon: a row pair (-3, 2) marks 0..2.
    std::vector<uint8_t> mask(5 * 3, 0);
    fill_polygon(mask.data(), 5, 3, pts({{-3, -5}, {2, -5}, {2, 1}, {-3, 1}}));
    for (int x = 0; x < 5; ++x) EXPECT_EQ(mask[1 * 5 + x] != 0, x <= 2) << x;
    std::vector<uint8_t> mask2(5 * 3, 0);
    fill_polygon(mask2.data(), 5, 3, pts({{7, 0}, {9, 0}, {9, 2}, {7, 2}}));
    for (uint8_t m : mask2) EXPECT_EQ(m, 0);
}

TEST(MinAreaBox, WorkedCases) {
    struct Case {
        const char* name;
        std::vector<IPoint> in;
        std::array<FPoint, 4> corners;
        float short_side;
    };
    std::vector<IPoint> rect;
    for (int x = 10; x <= 40; ++x) rect.push_back({x, 20}), rect.push_back({x, 30});
    for (int y = 21; y < 30; ++y) rect.push_back({10, y}), rect.push_back({40, y});
    const std::vector<Case> cases = {
        {"3x3 border", pts({{4, 4}, {4, 5}, {4, 6}, {5, 6}, {6, 6}, {6, 5}, {6, 4}, {5, 4}}),
         {FPoint{4, 4}, {6, 4}, {6, 6}, {4, 6}}, 2.0f},
        {"single point", pts({{7, 9}}), {FPoint{7, 9}, {7, 9}, {7, 9}, {7, 9}}, 0.0f},
        {"collinear points", pts({{0, 0}, {1, 0}, {2, 0}}), {FPoint{0, 0}, {2, 0}, {2, 0}, {0, 0}}, 0.0f},
        {"axis-aligned rectangle", rect, {FPoint{10, 20}, {40, 20}, {40, 30}, {10, 30}}, 10.0f},
    };
    for (const Case& c : cases) {
        MinAreaBox b = min_area_box(c.in);
        EXPECT_EQ(b.corners, c.corners) << c.name;
        EXPECT_FLOAT_EQ(b.short_side, c.short_side) << c.name;
    }
}

TEST(MinAreaBox, TiltedRectangleKeepsCornerOrder) {
    // A diamond: corners must still come top-left, top-right, bottom-right, bottom-left.
    MinAreaBox b = min_area_box(pts({{50, 10}, {90, 50}, {50, 90}, {10, 50}, {30, 30}}));
    EXPECT_LT(b.corners[0].x, b.corners[1].x);
    EXPECT_LT(b.corners[3].x, b.corners[2].x);
    EXPECT_NEAR(b.short_side, std::sqrt(2.0f) * 40, 2.0f);
    EXPECT_EQ(min_area_box({}).short_side, 0.0f);  // an empty list never crashes
}

TEST(DetectionPostProcess, SmallBlobsDroppedLargerOnesScored) {
    DetectionScale s = map_scale(32, 32);
    std::vector<float> prob(32 * 32, 0.0f);
    prob[5 * 32 + 5] = 0.9f;  // one pixel: a 2 x 2 rectangle after dilation, dropped
    EXPECT_TRUE(boxes_from_probability_map(prob.data(), s).empty());

    std::vector<float> square(32 * 32, 0.0f);
    for (int y = 5; y <= 8; ++y)
        for (int x = 5; x <= 8; ++x) square[y * 32 + x] = 0.9f;
    // The dilated 6 x 6 block's score is the mean over its 36 pixels: 16 x 0.9 / 36.
    Contour border = trace_borders(std::vector<uint8_t>([&] {
        std::vector<uint8_t> m(32 * 32, 0);
        for (int y = 4; y <= 9; ++y)
            for (int x = 4; x <= 9; ++x) m[y * 32 + x] = 1;
        return m;
    }()).data(), 32, 32)[0];
    EXPECT_NEAR(contour_score(border, square.data(), 32, 32), 16 * 0.9f / 36, 1e-6);
    MinAreaBox first = min_area_box(border);
    EXPECT_EQ(first.corners, (std::array<FPoint, 4>{FPoint{4, 4}, {9, 4}, {9, 9}, {4, 9}}));
    EXPECT_FLOAT_EQ(first.short_side, 5.0f);
    // 0.4 mean fails the box threshold; full confidence passes and is grown.
    EXPECT_TRUE(boxes_from_probability_map(square.data(), s).empty());
    for (int y = 4; y <= 9; ++y)
        for (int x = 4; x <= 9; ++x) square[y * 32 + x] = 0.9f;
    auto boxes = boxes_from_probability_map(square.data(), s);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NEAR(boxes[0].score, 36 * 0.9f / 64, 1e-5);  // 6 x 6 of text dilates to 8 x 8
    EXPECT_LE(boxes[0].points[0].x, 3u);
    EXPECT_GE(boxes[0].points[2].x, 10u);
}

TEST(DetectionPostProcess, NanAndEmptyMapsGiveNoBoxes) {
    DetectionScale s = map_scale(64, 64);
    std::vector<float> nan_map(64 * 64, std::nanf(""));
    EXPECT_TRUE(boxes_from_probability_map(nan_map.data(), s).empty());
    std::vector<float> low(64 * 64, 0.2f);
    EXPECT_TRUE(boxes_from_probability_map(low.data(), s).empty());
    // A band touching both side edges in every row has no border that may start.
    std::vector<float> band(64 * 64, 0.0f);
    for (int y = 20; y < 30; ++y)
        for (int x = 0; x < 64; ++x) band[y * 64 + x] = 0.9f;
    EXPECT_TRUE(boxes_from_probability_map(band.data(), s).empty());
}

TEST(DetectionPostProcess, BoxesComeInRasterOrder) {
    DetectionScale s = map_scale(96, 64);
    std::vector<float> prob(96 * 64, 0.0f);
    auto fill = [&](int x0, int y0, int x1, int y1) {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) prob[y * 96 + x] = 0.95f;
    };
    fill(50, 30, 90, 40);  // lower
    fill(10, 10, 40, 20);  // higher, first
    auto boxes = boxes_from_probability_map(prob.data(), s);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_LT(boxes[0].points[0].y, boxes[1].points[0].y);
}

TEST(Unclip, DistanceFollowsAreaOverPerimeter) {
    // 5 x 5 square: d = 25 x 1.4 / 20 = 1.75, so the outline grows by about 1.75 on each side.
    auto outline = unclip_box({FPoint{4, 4}, {9, 4}, {9, 9}, {4, 9}});
    ASSERT_TRUE(outline.has_value());
    EXPECT_EQ(outline->front(), outline->back());
    MinAreaBox grown = min_area_box(*outline);
    EXPECT_NEAR(grown.corners[0].x, 4 - 1.75f, 1.0f);
    EXPECT_NEAR(grown.corners[2].x, 9 + 1.75f, 1.0f);
}

TEST(Detection, NoSessionIsReported) {
    DbNet net;
    RgbImage padded = pad_image(RgbImage{4, 4, std::vector<uint8_t>(48, 0)});
    auto r = detect_text_boxes(net, padded, make_detection_scale(padded.width, padded.height));
    ASSERT_FALSE(r.ok());
    EXPECT_STREQ(r.error().display(), "Session not initialized");
}
