/*
 * Builds the annotation a drag would produce, for the preview as well as for a finished shape.
 * Coordinates are image units; zoom serves only to measure the drag in screen pixels.
 */
#include "editor/model/shapes.hpp"

#include <algorithm>
#include <cmath>

#include "editor/editor_state.hpp"

namespace zorvek {

namespace {

float sign_of(float v) { return v > 0 ? 1.0f : v < 0 ? -1.0f : 0.0f; }

}  // namespace

FPoint snap_to_angle_step(FPoint anchor, FPoint p) {
    const float dx = p.x - anchor.x, dy = p.y - anchor.y;
    const float length = std::hypot(dx, dy);
    // Written as a negation so that a NaN length also returns the point unchanged.
    if (!(length >= ANGLE_SNAP_MIN_LENGTH)) return p;
    // Example: a 50 degree direction is 3.33 steps, rounds to 3 and becomes 45 degrees.
    const float a = std::round(std::atan2(dy, dx) / ANGLE_STEP) * ANGLE_STEP;
    return {anchor.x + length * std::cos(a), anchor.y + length * std::sin(a)};
}

std::optional<Annotation> shape_from_drag(Tool tool, FPoint s, FPoint c, float zoom, bool shift,
                                          std::uint32_t color, float width) {
    // At zoom 2 a drag of 1.5 image units is 3 screen pixels and just counts.
    if (!(std::hypot(s.x - c.x, s.y - c.y) * zoom >= SHAPE_MIN_DRAG_PX)) return std::nullopt;
    switch (tool) {
        case Tool::Rectangle:
        case Tool::Ellipse: {
            if (shift) {
                // The longer side wins and each axis keeps its direction: from (10, 10) to (40,
                // -10), d is 30 and the corner becomes (40, -20).
                const float d = std::max(std::abs(c.x - s.x), std::abs(c.y - s.y));
                c = {s.x + d * sign_of(c.x - s.x), s.y + d * sign_of(c.y - s.y)};
            }
            const FPoint lo{std::min(s.x, c.x), std::min(s.y, c.y)}, hi{std::max(s.x, c.x), std::max(s.y, c.y)};
            if (tool == Tool::Rectangle) return ann::Rectangle{lo, hi, color, width};
            return ann::Ellipse{lo, hi, color, width};
        }
        case Tool::Line:
        case Tool::Arrow: {
            const FPoint end = shift ? snap_to_angle_step(s, c) : c;
            if (tool == Tool::Line) return ann::Line{s, end, color, width};
            return ann::Arrow{s, end, color, width};
        }
        default:
            return std::nullopt;
    }
}

std::optional<Annotation> drawing_preview(const EditorState& state, bool shift) {
    const auto width = static_cast<float>(state.width);
    if (const auto* shape = std::get_if<gestures::DrawShape>(&state.gesture))
        return shape_from_drag(state.tool, shape->start, shape->current, state.zoom, shift, state.color, width);
    // The preview shows the points gathered so far, without the thinning of finish_pen_points.
    if (const auto* pen = std::get_if<gestures::DrawPen>(&state.gesture))
        return ann::Pen{pen->points, state.color, width};
    return std::nullopt;
}

}  // namespace zorvek
