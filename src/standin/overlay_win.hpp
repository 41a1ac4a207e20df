// Stand-in for the capture overlay's window interface, used only while the
// overlay module is not part of the tree: no overlay ever opens.
#pragma once
#include <windows.h>

#include <atomic>
#include <optional>
#include <vector>

#include "bitmap.hpp"
#include "config.hpp"
#include "overlay.hpp"
#include "windetect.hpp"

namespace zorvek {

extern std::atomic<HWND> overlay_hwnd;

HWND create_overlay(const Bitmap& bitmap, CaptureMode mode, std::vector<WindowEntry> windows);
void destroy_overlay(HWND window);
OverlayPaintState overlay_paint_state();
std::optional<IRect> take_overlay_selection();

}  // namespace zorvek
