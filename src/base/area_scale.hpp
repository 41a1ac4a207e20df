#pragma once
// Area-averaging resize of 4-byte pixels: the smoothing the editor shows an
// image with when it is shown smaller than its pixels.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zorvek {

// Each output pixel is the mean of the source pixels under its footprint,
// weighted by how much of each it covers (all four channels alike). A flat
// area stays exactly its colour, and a same-size resize copies. `dst` holds
// new_width x new_height packed pixels; bands of rows run on up to `threads`
// threads (fewer when the image is small or a thread cannot start), with the
// same result whatever the count. Nothing is written when a size is zero.
void area_scale(const std::uint8_t* src, std::uint32_t width, std::uint32_t height, std::uint8_t* dst,
                std::uint32_t new_width, std::uint32_t new_height, unsigned threads);

// The threads worth using on this machine for one area_scale call.
unsigned area_scale_threads();

}  // namespace zorvek
