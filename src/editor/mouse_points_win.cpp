/*
 * Asks the system for recent pointer positions and converts them to the platform-neutral
 * MouseMovePoint, keeping the newest-first order.
 */
#include "editor/mouse_points_win.hpp"

#include <algorithm>

namespace zorvek {

int SystemMouseMoveHistory::get(const MOUSEMOVEPOINT& in, MOUSEMOVEPOINT* out, int count) {
    // The system call takes a non-const pointer, so it gets a copy.
    MOUSEMOVEPOINT asked = in;
    return GetMouseMovePointsEx(sizeof(MOUSEMOVEPOINT), &asked, out, count, GMMP_USE_DISPLAY_POINTS);
}

std::optional<std::vector<MouseMovePoint>> mouse_move_points(MouseMoveHistory& history, const MouseMovePoint& query) {
    MOUSEMOVEPOINT in{};
    in.x = query.x;
    in.y = query.y;
    in.time = query.time;
    MOUSEMOVEPOINT buffer[MOUSE_MOVE_POINTS_ASKED]{};
    const int count = history.get(in, buffer, static_cast<int>(MOUSE_MOVE_POINTS_ASKED));
    // Zero entries and the -1 failure both become no answer.
    if (count <= 0) return std::nullopt;
    std::vector<MouseMovePoint> points;
    // Bounds the reads to the buffer even if an implementation reports more than it was asked for.
    const int used = std::min(count, static_cast<int>(MOUSE_MOVE_POINTS_ASKED));
    points.reserve(static_cast<std::size_t>(used));
    for (int i = 0; i < used; ++i) points.push_back({buffer[i].x, buffer[i].y, buffer[i].time});
    return points;
}

}  // namespace zorvek
