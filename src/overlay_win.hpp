#pragma once

#include <windows.h>

#include <atomic>
#include <optional>
#include <vector>

#include "app_win.hpp"
#include "bitmap.hpp"
#include "config.hpp"
#include "overlay.hpp"
#include "windetect.hpp"

namespace zorvek {

// The open overlay window, read by the keyboard hook on its own thread.
extern std::atomic<HWND> overlay_hwnd;
// Whether the next capture is expected to open the overlay, set by the snip controller.
extern std::atomic<bool> prepare_overlay_on_grab;

// Opens the overlay over bitmap, which must stay alive until destroy_overlay;
// the window list is taken over. Null when the window cannot be made.
HWND create_overlay(const Bitmap& bitmap, CaptureMode mode, std::vector<WindowEntry> windows);
void destroy_overlay(HWND window);
void invalidate_overlay(HWND window);
void paint_overlay(HWND window);

// Starts making the overlay's dimmed-frame surface on another thread, so
// its memory is mapped while the screen is still being grabbed.
void prepare_overlay_surface(int width, int height);
// Frees a prepared surface that no overlay took.
void drop_prepared_overlay_surface();

OverlayPaintState overlay_paint_state();
// Reads overlay_selection's ready flag and clears it: the rectangle when it was ready.
std::optional<IRect> take_overlay_selection();

}  // namespace zorvek
