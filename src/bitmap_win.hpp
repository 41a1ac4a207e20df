#pragma once
#include <optional>

#include "bitmap.hpp"

namespace zorvek {

// The screen pixels of the rectangle (virtual-screen coordinates), every
// alpha byte 255, origin at the rectangle's top-left; none when the area is
// empty or the screen cannot be read.
std::optional<Bitmap> grab_screen_rect(const Rect& rect);

// The whole virtual screen's rectangle.
Rect virtual_screen_rect();

// The full rectangle of the monitor nearest the cursor ((0, 0) when the
// cursor cannot be read).
Rect monitor_rect_under_cursor();

}  // namespace zorvek
