#pragma once

#include <windows.h>

#include <atomic>
#include <optional>
#include <vector>

#include "shell/app_win.hpp"
#include "base/bitmap.hpp"
#include "base/bitmap_win.hpp"
#include "shell/config.hpp"
#include "capture/overlay.hpp"
#include "capture/windetect.hpp"

namespace zorvek {

// The open overlay window, read by the keyboard hook on its own thread.
extern std::atomic<HWND> overlay_hwnd;
// Whether the next capture is expected to open the overlay, set by the snip controller.
extern std::atomic<bool> overlay_expected;

// Opens the overlay over bitmap, which must stay alive until destroy_overlay;
// the window list is taken over. Null when the window cannot be made.
HWND create_overlay(const Bitmap& bitmap, CaptureMode mode, std::vector<WindowEntry> windows);
void destroy_overlay(HWND window);
void invalidate_overlay(HWND window);
void paint_overlay(HWND window);

// Offers the grab's surface for the next overlay's dimmed frame (any thread).
void offer_overlay_surface(DibSurface surface);
// Frees an offered surface that no overlay took.
void drop_offered_overlay_surface();

OverlayPaintState overlay_paint_state();
// Reads overlay_selection's ready flag and clears it: the rectangle when it was ready.
std::optional<IRect> take_overlay_selection();

}  // namespace zorvek
