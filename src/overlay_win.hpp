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

inline constexpr UINT WM_OVERLAY_DONE = WM_USER + 1;
inline constexpr UINT WM_OVERLAY_CANCEL = WM_USER + 2;
inline constexpr UINT WM_OVERLAY_KEY = WM_APP + 3;

// The open overlay window, read by the keyboard hook on its own thread.
extern std::atomic<HWND> overlay_hwnd;

// Opens the overlay over bitmap, which must stay alive until destroy_overlay;
// the window list is taken over. Null when the window cannot be made.
HWND create_overlay(const Bitmap& bitmap, CaptureMode mode, std::vector<WindowEntry> windows);
void destroy_overlay(HWND window);
void invalidate_overlay(HWND window);
void paint_overlay(HWND window);

OverlayPaintState overlay_paint_state();
// Reads overlay_selection's ready flag and clears it: the rectangle when it was ready.
std::optional<IRect> take_overlay_selection();

}  // namespace zorvek
