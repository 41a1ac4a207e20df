// Visible top-level windows as the capture overlay sees them.
#pragma once
#include <string>
#include <vector>

#include "bitmap.hpp"

namespace zorvek {

// A visible top-level window: its title and its frame in screen pixels
// (right and bottom exclusive). Lists run in z-order, topmost first.
struct WindowEntry {
    std::u16string title;
    Rect rect;
};

}  // namespace zorvek
