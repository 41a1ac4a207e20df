// The pointer history behind pen strokes: GetMouseMovePointsEx behind a small
// interface, so strokes can be fed scripted histories in tests.
#pragma once
#include <windows.h>

#include <optional>
#include <vector>

#include "editor/model/pen.hpp"

namespace zorvek {

class MouseMoveHistory {
public:
    virtual ~MouseMoveHistory() = default;
    // GetMouseMovePointsEx's contract: fills up to `count` entries, newest
    // first, and returns how many, or -1 when the history does not reach `in`.
    virtual int get(const MOUSEMOVEPOINT& in, MOUSEMOVEPOINT* out, int count) = 0;
};

// The system's history of display points.
class SystemMouseMoveHistory final : public MouseMoveHistory {
public:
    int get(const MOUSEMOVEPOINT& in, MOUSEMOVEPOINT* out, int count) override;
};

// The entries for a query, newest first; none when the history has no answer
// (the stroke then takes the current point alone).
std::optional<std::vector<MouseMovePoint>> mouse_move_points(MouseMoveHistory& history, const MouseMovePoint& query);

}  // namespace zorvek
