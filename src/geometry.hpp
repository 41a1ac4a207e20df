// Pixel geometry shared by the capture, overlay, OCR and editor code.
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

// How far the centre of pixel (px, py) lies outside a box centred on (cx, cy)
// with the given half extents (negative inside); a rounded rectangle of
// corner radius r is where this is below r.
inline float box_distance(int px, int py, float cx, float cy, float half_width, float half_height) {
    const float m = std::fabs(static_cast<float>(py) + 0.5f - cy) - half_height;
    const float t = std::fabs(static_cast<float>(px) + 0.5f - cx) - half_width;
    return m > 0.0f && t > 0.0f ? std::sqrt(t * t + m * m) : (m > t ? m : t);
}

// A point in image or client space as 32-bit floats.
struct FPoint {
    float x = 0;
    float y = 0;
    friend bool operator==(const FPoint&, const FPoint&) = default;
};

// A float rectangle: left, top, right, bottom.
struct FRect {
    float left = 0;
    float top = 0;
    float right = 0;
    float bottom = 0;
    float width() const { return right - left; }
    float height() const { return bottom - top; }
    friend bool operator==(const FRect&, const FRect&) = default;
};

}  // namespace zorvek
