// The two ways the editor's floats become pixels, small rectangle tests and a
// visitor helper.
#pragma once
#include <cmath>
#include <cstdint>
#include <limits>

#include "geometry.hpp"

namespace zorvek {

// Saturates an already whole value to the i32 range; NaN gives 0.
inline std::int32_t saturate_i32(double whole) {
    if (std::isnan(whole)) return 0;
    if (whole >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
    if (whole <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(whole);
}

// Round half away from zero, then saturate: how editor floats become pixels.
inline std::int32_t round_i32(float v) { return saturate_i32(std::round(static_cast<double>(v))); }

// Truncation toward zero with the same saturation.
inline std::int32_t trunc_i32(float v) { return saturate_i32(std::trunc(static_cast<double>(v))); }

// Whether a client point lies in a rectangle (right and bottom exclusive).
inline bool rect_contains(const IRect& r, std::int32_t x, std::int32_t y) {
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// Builds one visitor from several lambdas, for std::visit over the editor's variants.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};

// Strict overlap of two rectangles on both axes.
inline bool rects_overlap(const IRect& a, const IRect& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

}  // namespace zorvek
