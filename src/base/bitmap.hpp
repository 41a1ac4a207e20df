// The program's one in-memory image: BGRA, 4 bytes per pixel, rows top-down,
// placed on the virtual screen by (x, y).
#pragma once
#include <cstdint>
#include <optional>
#include <vector>

#include "geometry.hpp"

namespace zorvek {

struct Bitmap {
    std::vector<uint8_t> pixels;
    uint32_t width = 0;
    uint32_t height = 0;
    int32_t x = 0;
    int32_t y = 0;
};

// 8-bit RGBA image in the byte order image processing and encoders expect.
struct RgbaImage {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> pixels;
};

// The part of `bitmap` inside `rect`; the empty Bitmap when they do not overlap.
Bitmap crop_bitmap(const Bitmap& bitmap, const Rect& rect);

// Packed RGB, 3 bytes per whole 4-byte pixel group; alpha dropped.
std::vector<uint8_t> bitmap_to_rgb(const Bitmap& bitmap);

// The same bytes with red and blue exchanged in every whole 4-byte group.
std::vector<uint8_t> bitmap_to_rgba_bytes(const std::vector<uint8_t>& pixels);
// The same, exchanged in place in a buffer nobody needs any more.
std::vector<uint8_t> bitmap_to_rgba_bytes(std::vector<uint8_t>&& pixels);

// None when the buffer is shorter than width * height * 4 or the size overflows.
std::optional<RgbaImage> bitmap_to_rgba_image(const Bitmap& bitmap);

// Inverse of bitmap_to_rgba_image; reuses the image's buffer.
Bitmap swap_red_blue(RgbaImage image, int32_t x, int32_t y);

// Editors receive bitmaps boxed; this releases the box and its pixels.
void drop_boxed_bitmap(Bitmap* boxed);

}  // namespace zorvek
