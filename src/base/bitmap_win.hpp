#pragma once
#include <windows.h>

#include <cstdint>
#include <optional>

#include "base/bitmap.hpp"
#include "base/handles_win.hpp"

namespace zorvek {

// The screen pixels of the rectangle (virtual-screen coordinates), every
// alpha byte 255, origin at the rectangle's top-left; none when the area is
// empty or the screen cannot be read.
std::optional<Bitmap> grab_screen_rect(const Rect& rect);

// A top-down 32-bit DIB section with its pixels.
struct DibSurface {
    UniqueGdi<HBITMAP> bitmap;
    std::uint8_t* bits = nullptr;
    int width = 0;
    int height = 0;
};

// Grabs like grab_screen_rect, through a DIB section that is then handed to
// `surface`: memory already mapped, for a caller that needs a surface of
// the same size next.
std::optional<Bitmap> grab_screen_rect(const Rect& rect, DibSurface& surface);

// The whole virtual screen's rectangle.
Rect virtual_screen_rect();

// The full rectangle of the monitor nearest the cursor ((0, 0) when the
// cursor cannot be read).
Rect monitor_rect_under_cursor();

}  // namespace zorvek
