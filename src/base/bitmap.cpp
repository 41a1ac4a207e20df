/*
 * Crops bitmaps and converts their four-byte pixels between blue-first and red-first order.
 * Conversions that keep alpha go through swap_groups, which is its own inverse and so serves both
 * directions. Pixel buffers may be shorter than the stated size, and the functions check for that
 * or work from the real length.
 */
#include "base/bitmap.hpp"

#include <algorithm>
#include <cstring>

namespace zorvek {

namespace {
// Swaps bytes 0 and 2 of each pixel, leaving green and alpha in place. One to three stray bytes at
// the end stay as they are.
void swap_groups(std::vector<uint8_t>& bytes) {
    const size_t whole = bytes.size() / 4 * 4;
    for (size_t i = 0; i < whole; i += 4) std::swap(bytes[i], bytes[i + 2]);
}
}  // namespace

Bitmap crop_bitmap(const Bitmap& bitmap, const Rect& rect) {
    // 64-bit edges: x + width cannot wrap.
    const int64_t bx = bitmap.x, by = bitmap.y;
    // The rectangle shares the bitmap's coordinate space, which may be negative. For a bitmap at x
    // = -100, 200 wide, and a rectangle from -50 to 300, the result runs from -50 to 100: 150
    // pixels, read from byte 200 of each source row.
    const int64_t left = std::max<int64_t>(rect.left, bx);
    const int64_t right = std::min<int64_t>(bx + bitmap.width, rect.right);
    const int64_t top = std::max<int64_t>(rect.top, by);
    const int64_t bottom = std::min<int64_t>(by + bitmap.height, rect.bottom);
    if (left >= right || top >= bottom) return Bitmap{};

    Bitmap out;
    out.width = static_cast<uint32_t>(right - left);
    out.height = static_cast<uint32_t>(bottom - top);
    out.x = static_cast<int32_t>(left);
    out.y = static_cast<int32_t>(top);
    const size_t row_bytes = size_t(out.width) * 4;
    out.pixels.assign(row_bytes * out.height, 0);
    for (uint32_t r = 0; r < out.height; ++r) {
        const uint64_t start = ((uint64_t(top - by) + r) * bitmap.width + uint64_t(left - bx)) * 4;
        // A source shorter than its header claims leaves the row transparent black.
        if (start + row_bytes > bitmap.pixels.size()) continue;
        std::memcpy(out.pixels.data() + size_t(r) * row_bytes, bitmap.pixels.data() + start, row_bytes);
    }
    return out;
}

std::vector<uint8_t> bitmap_to_rgb(const Bitmap& bitmap) {
    std::vector<uint8_t> rgb;
    rgb.reserve(size_t(bitmap.width) * bitmap.height * 3);
    // Output length follows the actual bytes, not width and height: 10 bytes hold two whole pixels
    // and give 6.
    const size_t whole = bitmap.pixels.size() / 4 * 4;
    for (size_t i = 0; i < whole; i += 4) {
        rgb.push_back(bitmap.pixels[i + 2]);
        rgb.push_back(bitmap.pixels[i + 1]);
        rgb.push_back(bitmap.pixels[i]);
    }
    return rgb;
}

std::vector<uint8_t> bitmap_to_rgba_bytes(const std::vector<uint8_t>& pixels) {
    std::vector<uint8_t> out = pixels;
    swap_groups(out);
    return out;
}

// Reuses the caller's buffer instead of copying it.
std::vector<uint8_t> bitmap_to_rgba_bytes(std::vector<uint8_t>&& pixels) {
    std::vector<uint8_t> out = std::move(pixels);
    swap_groups(out);
    return out;
}

std::optional<RgbaImage> bitmap_to_rgba_image(const Bitmap& bitmap) {
    // Two 32-bit sizes times 4 can approach 2^66, too much for 64 bits. A longer buffer is
    // accepted and copied whole.
    unsigned __int128 need = (unsigned __int128)bitmap.width * 4 * bitmap.height;
    if (need > UINT64_MAX || need > bitmap.pixels.size()) return std::nullopt;
    RgbaImage image{bitmap.width, bitmap.height, bitmap_to_rgba_bytes(bitmap.pixels)};
    return image;
}

Bitmap swap_red_blue(RgbaImage image, int32_t x, int32_t y) {
    swap_groups(image.pixels);
    Bitmap out;
    out.pixels = std::move(image.pixels);
    out.width = image.width;
    out.height = image.height;
    out.x = x;
    out.y = y;
    return out;
}

void drop_boxed_bitmap(Bitmap* boxed) { delete boxed; }

}  // namespace zorvek
