// Shapes dragged out with the Rectangle, Ellipse, Line and Arrow tools, with
// Shift for squares, circles and 15-degree directions.
#pragma once
#include <cstdint>
#include <optional>

#include "editor/model/annotation.hpp"

namespace zorvek {

struct EditorState;
enum class Tool : std::uint8_t;

inline constexpr float SHAPE_MIN_DRAG_PX = 3.0f;  // screen pixels from start to current
inline constexpr float ANGLE_STEP = 0.2617994f;   // 15 degrees
inline constexpr float ANGLE_SNAP_MIN_LENGTH = 0.5f;  // image units

// `p` moved onto the nearest 15-degree direction from `anchor`, at the same
// distance; closer than 0.5 it stays where it is.
FPoint snap_to_angle_step(FPoint anchor, FPoint p);

// What the tool makes of a drag from `start` to `current` (image points):
// nothing under 3 screen pixels or for other tools; rectangles and ellipses
// normalised (square with Shift), lines and arrows keeping their direction.
std::optional<Annotation> shape_from_drag(Tool tool, FPoint start, FPoint current, float zoom, bool shift,
                                          std::uint32_t color, float width);

// What a running DrawShape or DrawPen would add if released now (the
// painting's preview); nothing for other gestures.
std::optional<Annotation> drawing_preview(const EditorState& state, bool shift);

}  // namespace zorvek
