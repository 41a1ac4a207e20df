// Freehand strokes: gathering the positions the pointer passed between two
// move messages (the system coalesces them), the step filter that keeps
// nearby points out, and the simplification of the finished stroke.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "geometry.hpp"

namespace zorvek {

inline constexpr std::size_t MOUSE_MOVE_POINTS_ASKED = 64;  // entries of the system's answer buffer
inline constexpr std::size_t MOUSE_MOVE_POINTS_USED = 48;
inline constexpr float PEN_MIN_STEP_PX = 0.75f;    // screen pixels between stored points
inline constexpr float PEN_SIMPLIFY_PX = 0.35f;    // screen pixels of simplification tolerance
inline constexpr float PEN_DOT_OFFSET = 0.01f;     // image units: the second point of a dot

// One entry of the system's pointer history: 16-bit screen coordinates
// (values above 32767 stand for negative ones) and the tick time.
struct MouseMovePoint {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t time = 0;
    friend bool operator==(const MouseMovePoint&, const MouseMovePoint&) = default;
};

// The entry the history is asked with: the current point on the screen, its
// coordinates masked to 16 bits, and the message's time.
MouseMovePoint mouse_move_query(IPoint client, IPoint client_origin, std::int32_t message_time);

// The client points of one move, oldest first: the history entries newer
// than `last_time` (the newest always, 48 at most), then the current point
// when it differs from the newest entry. Without a history, the current point.
std::vector<IPoint> coalesced_client_points(std::optional<std::span<const MouseMovePoint>> newest_first,
                                            std::int32_t last_time, IPoint current_client, IPoint client_origin);

// Appends an image point unless it lies under 0.75 screen pixels from the last one.
void append_pen_point(std::vector<FPoint>& points, FPoint p, float zoom);

// Ramer-Douglas-Peucker: the points that keep the stroke within `tolerance`
// (image units), in stroke order; the first and last always stay.
std::vector<FPoint> simplify_stroke(const std::vector<FPoint>& points, float tolerance);

// The points of a finished stroke: simplified at 0.35 screen pixels when
// there are three or more; a lone point gets a second one beside it (a dot).
std::vector<FPoint> finish_pen_points(std::vector<FPoint> points, float zoom);

}  // namespace zorvek
