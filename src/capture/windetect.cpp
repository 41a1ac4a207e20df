/*
 * Maps a point to a list index, scanning front to back so that a covered window never wins.
 */
#include "capture/windetect.hpp"

namespace zorvek {

std::optional<std::size_t> window_at_point(const std::vector<WindowEntry>& windows, int32_t x, int32_t y) {
    for (std::size_t i = 0; i < windows.size(); ++i) {
        const Rect& w = windows[i].rect;
        // Of two windows meeting at x 100, only the one that starts there holds it.
        if (w.left <= x && x < w.right && w.top <= y && y < w.bottom) return i;
    }
    return std::nullopt;
}

}  // namespace zorvek
