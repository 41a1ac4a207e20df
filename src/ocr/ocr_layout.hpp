#pragma once
// Engine boxes to lines, words and per-character boxes in the caller's pixels.
#include <vector>

#include "ocr_blocks.hpp"
#include "ocr_result.hpp"

namespace zorvek {

// Relative glyph width used to split a block without usable character positions.
float glyph_weight(uint32_t cp);

// `pixels` is the image the results refer to; `scale` is how many times larger it is
// than the caller's bitmap, and every box is scaled back by it.
OcrResult layout_ocr_result(const std::vector<BoxResult>& results, const PixelView& pixels, float scale);
inline OcrResult layout_ocr_result(const std::vector<BoxResult>& results, const Bitmap& bitmap, float scale) {
    return layout_ocr_result(results, pixel_view(bitmap), scale);
}

// Layout from blocks already made (the part after make_ocr_block).
OcrResult layout_blocks(std::vector<OcrBlock> blocks, float scale);

}  // namespace zorvek
