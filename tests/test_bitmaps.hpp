// Bitmaps with a known pattern, for tests of code that reads frozen screens.
#pragma once
#include <cstddef>
#include <cstdint>

#include "base/bitmap.hpp"

namespace zorvek {

// Pixel (x, y) has blue = x, green = y (both mod 256), the given red, alpha 255.
inline Bitmap gradient_bitmap(std::uint32_t w, std::uint32_t h, std::int32_t x = 0, std::int32_t y = 0,
                              std::uint8_t red = 0x80) {
    Bitmap b;
    b.width = w;
    b.height = h;
    b.x = x;
    b.y = y;
    b.pixels.resize(std::size_t{w} * h * 4);
    for (std::uint32_t r = 0; r < h; ++r)
        for (std::uint32_t c = 0; c < w; ++c) {
            std::uint8_t* p = b.pixels.data() + (std::size_t{r} * w + c) * 4;
            p[0] = static_cast<std::uint8_t>(c);
            p[1] = static_cast<std::uint8_t>(r);
            p[2] = red;
            p[3] = 255;
        }
    return b;
}

}  // namespace zorvek
