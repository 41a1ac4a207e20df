/*
 * Checks cropping and channel swapping on bitmaps that carry a screen position along with four
 * bytes per pixel. Crops are asked for in screen coordinates, so the source's own x and y decide
 * which pixels are copied. Pixel buffers that don't match the stated size are tried as well.
 */
#include "base/bitmap.hpp"

#include <gtest/gtest.h>

#include <cstring>

namespace zorvek {
namespace {

// As 7 is odd, the bytes take all 256 values before the pattern repeats, every 64 pixels.
Bitmap patterned(uint32_t w, uint32_t h, int32_t x, int32_t y) {
    Bitmap b{std::vector<uint8_t>(size_t(w) * h * 4), w, h, x, y};
    for (size_t i = 0; i < b.pixels.size(); ++i) b.pixels[i] = uint8_t(i * 7 + 3);
    return b;
}

TEST(BitmapCrop, IntersectsInScreenCoordinates) {
    struct Case {
        Rect rect;
        uint32_t w, h;
        int32_t x, y;
    } cases[] = {
        {{-100, 10, 50, 20}, 100, 10, -100, 10},   // the part right of x = 0 lies outside
        {{0, 0, 5, 5}, 0, 0, 0, 0},                // touches the right edge only
        {{-1920, 0, 0, 1080}, 1920, 1080, -1920, 0},
        {{-5000, -5000, 5000, 5000}, 1920, 1080, -1920, 0},
        {{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, 1920, 1080, -1920, 0},
        {{10, 10, 10, 20}, 0, 0, 0, 0},
    };
    // Covers x from -1920 up to 0, so the rectangle from -100 to 50 keeps 100 columns. An empty
    // intersection has position (0, 0), not that of the rectangle.
    const Bitmap src = patterned(1920, 1080, -1920, 0);
    for (const auto& tc : cases) {
        Bitmap out = crop_bitmap(src, tc.rect);
        EXPECT_EQ(out.width, tc.w);
        EXPECT_EQ(out.height, tc.h);
        EXPECT_EQ(out.x, tc.x);
        EXPECT_EQ(out.y, tc.y);
        EXPECT_EQ(out.pixels.size(), size_t(tc.w) * tc.h * 4);
    }
    Bitmap piece = crop_bitmap(src, {-100, 10, 50, 20});
    // Pixel (0, 0) of the piece is source pixel (1820, 10).
    const size_t at = (size_t(10) * 1920 + 1820) * 4;
    EXPECT_EQ(0, memcmp(piece.pixels.data(), src.pixels.data() + at, 4));
}

TEST(BitmapCrop, ShortSourceGivesZeroRowsInsteadOfReadingPastIt) {
    Bitmap src = patterned(4, 4, 0, 0);
    // A row is 16 bytes, so 32 remain of the 64 that the size calls for.
    src.pixels.resize(4 * 4 * 2);  // only two rows really there
    Bitmap out = crop_bitmap(src, {0, 0, 4, 4});
    ASSERT_EQ(out.pixels.size(), 64u);
    EXPECT_EQ(0, memcmp(out.pixels.data(), src.pixels.data(), 32));
    for (size_t i = 32; i < 64; ++i) EXPECT_EQ(out.pixels[i], 0) << i;
}

TEST(BitmapConversions, WalkWholePixelGroupsOnly) {
    // The RGB result drops the ninth byte, whereas the in-place style swap keeps the incomplete
    // group 5, 6 unchanged.
    Bitmap nine{{1, 2, 3, 4, 5, 6, 7, 8, 9}, 2, 1, 0, 0};
    EXPECT_EQ(bitmap_to_rgb(nine), (std::vector<uint8_t>{3, 2, 1, 7, 6, 5}));
    EXPECT_EQ(bitmap_to_rgba_bytes({1, 2, 3, 4, 5, 6}), (std::vector<uint8_t>{3, 2, 1, 4, 5, 6}));

    Bitmap short_one{std::vector<uint8_t>(12, 9), 2, 2, 0, 0};
    EXPECT_FALSE(bitmap_to_rgba_image(short_one));
    // The byte count would be about 2^66, more than 64 bits hold.
    Bitmap huge{{}, 0xFFFFFFFFu, 0xFFFFFFFFu, 0, 0};
    EXPECT_FALSE(bitmap_to_rgba_image(huge));

    const Bitmap src = patterned(3, 2, -7, 9);
    auto image = bitmap_to_rgba_image(src);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixels[0], src.pixels[2]);
    // The image has no position, so it is handed over separately for the round trip.
    Bitmap back = swap_red_blue(std::move(*image), src.x, src.y);
    EXPECT_EQ(back.pixels, src.pixels);
    EXPECT_EQ(back.width, 3u);
    EXPECT_EQ(back.height, 2u);
    EXPECT_EQ(back.x, -7);
    EXPECT_EQ(back.y, 9);
}

}  // namespace
}  // namespace zorvek
