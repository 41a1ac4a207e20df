// Visible top-level windows as the capture overlay sees them.
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "base/bitmap.hpp"

namespace zorvek {

// A visible top-level window: its title and its frame in screen pixels
// (right and bottom exclusive). Lists run in z-order, topmost first.
struct WindowEntry {
    std::u16string title;
    Rect rect;
};

// The first entry (topmost) whose frame holds the point, or none.
std::optional<std::size_t> window_at_point(const std::vector<WindowEntry>& windows, int32_t x, int32_t y);

}  // namespace zorvek
