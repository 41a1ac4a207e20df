#pragma once
// One engine box cleaned into a block: tidy text, its bounding box and the box tightened to its ink.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/bitmap.hpp"
#include "geometry.hpp"
#include "ocr_types.hpp"

namespace zorvek {

struct OcrBlock {
    std::string text;
    std::vector<float> char_positions;
    IRect box;
    IRect ink_box;
    float score = 0.0f;
};

// Read-only pixels of the image the boxes refer to: 3 (RGB) or 4 (BGRA) bytes a pixel.
// Only colour distances are taken, so the channel order does not matter.
struct PixelView {
    const uint8_t* data = nullptr;
    size_t size = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t bytes_per_pixel = 4;
};

PixelView pixel_view(const Bitmap& bitmap);

std::optional<OcrBlock> make_ocr_block(const BoxResult& result, const PixelView& pixels);
inline std::optional<OcrBlock> make_ocr_block(const BoxResult& result, const Bitmap& bitmap) {
    return make_ocr_block(result, pixel_view(bitmap));
}

}  // namespace zorvek
