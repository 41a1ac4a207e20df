#pragma once
// Portable image operations on packed 8-bit images (any channel count).
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zorvek {

enum class ResizeFilter { Triangle, CatmullRom };

// Separable resampling in the manner of common image libraries: columns first
// into float intermediates, then rows, each output clamped to 0..255 and rounded
// half away from zero. Same-size input is copied unchanged.
std::vector<uint8_t> resize_image(const uint8_t* src, uint32_t width, uint32_t height, uint32_t channels,
                                  uint32_t new_width, uint32_t new_height, ResizeFilter filter);

// Receives one finished output row (new_width x channels bytes) of resize_rows.
using ResizedRowSink = void (*)(void* ctx, uint32_t y, const uint8_t* row);

// The same resampling as resize_image, handed out row by row in order, so that
// no whole intermediate image is held (same-size input is passed through).
// Rows the sink is given are valid only during the call.
void resize_rows(const uint8_t* src, uint32_t width, uint32_t height, uint32_t channels, uint32_t new_width,
                 uint32_t new_height, ResizeFilter filter, ResizedRowSink sink, void* ctx);

// Per-output-sample taps of one axis: input start index and normalised weights.
struct ResampleTaps {
    std::vector<uint32_t> start;
    std::vector<uint32_t> count;
    std::vector<uint32_t> offset;  // into weights
    std::vector<float> weights;
};
ResampleTaps resample_taps(uint32_t in_size, uint32_t out_size, ResizeFilter filter);

// Copies 4-byte pixels with their first three channels multiplied by the
// fourth (c x a / 255, truncated): what layered windows and AlphaBlend take.
// src and dst may be the same buffer.
void premultiply_pixels(const uint8_t* src, uint8_t* dst, std::size_t pixel_count);

}  // namespace zorvek
