// Integer pixel geometry shared by the capture, overlay and OCR code.
#pragma once
#include <cmath>
#include <cstdint>

namespace zorvek {

struct IPoint {
    std::int32_t x = 0;
    std::int32_t y = 0;
    friend bool operator==(const IPoint&, const IPoint&) = default;
};

// Pixel rectangle, right and bottom exclusive.
struct IRect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
    std::int32_t width() const { return right - left; }
    std::int32_t height() const { return bottom - top; }
    bool empty() const { return right <= left || bottom <= top; }
    friend bool operator==(const IRect&, const IRect&) = default;
};

// Screen rectangles are the same record.
using Rect = IRect;

inline bool rect_contains(const IRect& r, IPoint p) {
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

// How far the centre of pixel (px, py) lies outside a box centred on (cx, cy)
// with the given half extents (negative inside); a rounded rectangle of
// corner radius r is where this is below r.
inline float box_distance(int px, int py, float cx, float cy, float half_width, float half_height) {
    const float m = std::fabs(static_cast<float>(py) + 0.5f - cy) - half_height;
    const float t = std::fabs(static_cast<float>(px) + 0.5f - cx) - half_width;
    return m > 0.0f && t > 0.0f ? std::sqrt(t * t + m * m) : (m > t ? m : t);
}

// A float as a pixel count or coordinate: truncated toward zero, saturated
// to the type's range, not-a-number giving 0.
inline std::int32_t trunc_to_i32(float v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483648.0f) return INT32_MAX;
    if (v <= -2147483648.0f) return INT32_MIN;
    return static_cast<std::int32_t>(v);
}
inline std::uint32_t trunc_to_u32(float v) {
    if (std::isnan(v) || v <= 0.0f) return 0;
    if (v >= 4294967296.0f) return UINT32_MAX;
    return static_cast<std::uint32_t>(v);
}

}  // namespace zorvek
