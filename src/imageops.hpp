#pragma once
// Portable image operations on packed 8-bit images (any channel count).
#include <cstdint>
#include <vector>

namespace zorvek {

enum class ResizeFilter { Triangle, CatmullRom };

// Separable resampling in the manner of common image libraries: columns first
// into float intermediates, then rows, each output clamped to 0..255 and rounded
// half away from zero. Same-size input is copied unchanged.
std::vector<uint8_t> resize_image(const uint8_t* src, uint32_t width, uint32_t height, uint32_t channels,
                                  uint32_t new_width, uint32_t new_height, ResizeFilter filter);

// Per-output-sample taps of one axis: input start index and normalised weights.
struct ResampleTaps {
    std::vector<uint32_t> start;
    std::vector<uint32_t> count;
    std::vector<uint32_t> offset;  // into weights
    std::vector<float> weights;
};
ResampleTaps resample_taps(uint32_t in_size, uint32_t out_size, ResizeFilter filter);

}  // namespace zorvek
