// What the capture worker prepares when the hotkey fires.
#pragma once
#include <vector>

#include "bitmap.hpp"
#include "windetect.hpp"

namespace zorvek {

struct PreGrab {
    std::vector<WindowEntry> windows;
    Bitmap screen;  // the whole virtual screen
    Rect monitor;   // the monitor under the cursor
};

// The hotkey thread's request to grab; it carries nothing.
struct CaptureRequest {};

}  // namespace zorvek
