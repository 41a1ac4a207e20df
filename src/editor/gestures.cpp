#include "editor/gestures.hpp"

#include <cmath>

#include "editor/view.hpp"

namespace zorvek {

Handle handle_at(const EditorState& state, const TextMeasurer& measurer, FPoint client) {
    if (!state.selection || *state.selection >= state.annotations.size()) return Handle::None;
    const float radius = HANDLE_GRAB_RADIUS * state.metrics.scale;
    Handle best = Handle::None;
    float best_distance = 0;
    for (const HandlePoint& h : annotation_handles(measurer, state.annotations[*state.selection])) {
        const float d = std::hypot(h.at.x * state.zoom + state.pan_x - client.x, h.at.y * state.zoom + state.pan_y - client.y);
        if (d <= radius && (best == Handle::None || d < best_distance)) {
            best = h.id;
            best_distance = d;
        }
    }
    return best;
}

std::optional<std::size_t> annotation_at(const EditorState& state, const TextMeasurer& measurer, FPoint p, bool fill) {
    const float tolerance = HIT_TOLERANCE_PX / zoom_divisor(state);
    for (std::size_t i = state.annotations.size(); i-- > 0;)
        if (hit_test_annotation(measurer, state.annotations[i], p, tolerance, fill)) return i;
    return std::nullopt;
}

std::optional<std::size_t> text_annotation_at(const EditorState& state, const TextMeasurer& measurer, FPoint p) {
    const float tolerance = HIT_TOLERANCE_PX / zoom_divisor(state);
    for (std::size_t i = state.annotations.size(); i-- > 0;) {
        const Annotation& a = state.annotations[i];
        if (std::holds_alternative<ann::Text>(a) && hit_test_annotation(measurer, a, p, tolerance, true)) return i;
    }
    return std::nullopt;
}

}  // namespace zorvek
