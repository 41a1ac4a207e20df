/*
 * Turns pointer history into stroke points. mouse_move_query builds the question for the system,
 * coalesced_client_points turns the answer into client points in drawing order, append_pen_point
 * filters them in image units, and finish_pen_points thins the stroke once it is complete.
 */
#include "editor/model/pen.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "editor/model/annotation.hpp"

namespace zorvek {

namespace {

// Example: 65336 is above 32767 and becomes 65336 - 65536 = -200.
std::int32_t unwrap_16(std::int32_t v) {
    const std::int32_t low = v & 0xFFFF;
    return low > 32767 ? low - 65536 : low;
}

// Keeps the division in finish_pen_points away from zero and negative zooms.
float zoom_floor(float zoom) { return zoom > 0.01f ? zoom : 0.01f; }

}  // namespace

MouseMovePoint mouse_move_query(IPoint client, IPoint client_origin, std::int32_t message_time) {
    // The sum is unsigned so it wraps instead of overflowing. Client 100 with origin -300 gives
    // -200, masked to 65336.
    const std::int32_t sx = static_cast<std::int32_t>(static_cast<std::uint32_t>(client.x) + client_origin.x);
    const std::int32_t sy = static_cast<std::int32_t>(static_cast<std::uint32_t>(client.y) + client_origin.y);
    return {sx & 0xFFFF, sy & 0xFFFF, static_cast<std::uint32_t>(message_time)};
}

std::vector<IPoint> coalesced_client_points(std::optional<std::span<const MouseMovePoint>> newest_first,
                                            std::int32_t last_time, IPoint current, IPoint origin) {
    if (!newest_first || newest_first->empty()) return {current};
    std::vector<IPoint> points;
    for (const MouseMovePoint& m : *newest_first) {
        if (points.size() >= MOUSE_MOVE_POINTS_USED) break;
        // Tick times wrap: the signed difference says which is later.
        const auto later = static_cast<std::int32_t>(m.time - static_cast<std::uint32_t>(last_time));
        // Entries run from new to old, so the first one not later than last_time ends the search.
        // The empty test lets the newest entry through whatever its time.
        if (!points.empty() && later <= 0) break;
        points.push_back({unwrap_16(m.x) - origin.x, unwrap_16(m.y) - origin.y});
    }
    std::reverse(points.begin(), points.end());
    // The loop took at least one entry, so back() exists; after the reversal it is the newest.
    if (points.back() != current) points.push_back(current);
    return points;
}

void append_pen_point(std::vector<FPoint>& points, FPoint p, float zoom) {
    if (!points.empty()) {
        const FPoint last = points.back();
        // The distance is in image units; multiplying by zoom makes it screen pixels, so zooming
        // in stores finer detail.
        if (std::hypot(p.x - last.x, p.y - last.y) * zoom < PEN_MIN_STEP_PX) return;
    }
    points.push_back(p);
}

std::vector<FPoint> simplify_stroke(const std::vector<FPoint>& points, float tolerance) {
    const std::size_t n = points.size();
    if (n < 3) return points;
    std::vector<bool> kept(n, false);
    kept.front() = kept.back() = true;
    // Index ranges wait on an explicit stack, so a long stroke does not deepen the call stack.
    std::vector<std::pair<std::size_t, std::size_t>> stack{{0, n - 1}};
    while (!stack.empty()) {
        const auto [a, b] = stack.back();
        stack.pop_back();
        if (a + 1 >= b) continue;
        std::size_t farthest = a + 1;
        float distance = -1;
        for (std::size_t i = a + 1; i < b; ++i) {
            const float d = segment_distance(points[i], points[a], points[b]);
            if (d > distance) {
                distance = d;
                farthest = i;
            }
        }
        // The farthest point stays and splits the range in two; otherwise all points between a and
        // b are dropped.
        if (distance > tolerance) {
            kept[farthest] = true;
            stack.push_back({a, farthest});
            stack.push_back({farthest, b});
        }
    }
    std::vector<FPoint> out;
    for (std::size_t i = 0; i < n; ++i)
        if (kept[i]) out.push_back(points[i]);
    return out;
}

std::vector<FPoint> finish_pen_points(std::vector<FPoint> points, float zoom) {
    if (points.size() >= 3) points = simplify_stroke(points, PEN_SIMPLIFY_PX / zoom_floor(zoom));
    if (points.size() == 1) points.push_back({points[0].x + PEN_DOT_OFFSET, points[0].y});
    return points;
}

}  // namespace zorvek
