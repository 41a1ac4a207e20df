// The library's floating windows (gallery, edge tab, drag card): never
// activated, topmost, layered tool windows with an empty title, drawn only
// with UpdateLayeredWindow from premultiplied top-down DIB sections and
// placed in physical pixels by the primary monitor's work area.
#pragma once
#include <windows.h>

#include <optional>

#include "base/bitmap_win.hpp"
#include "geometry.hpp"

namespace zorvek {

// SPI_GETWORKAREA; all zero when it cannot be read.
IRect primary_work_area();

// A 32-bit top-down DIB section made on the screen's DC, every byte 0.
std::optional<DibSurface> create_layered_surface(int width, int height);

// Registers the class (a failed registration, as every repeated one, is
// ignored) and creates the popup at `rect`; null on failure.
HWND create_layered_window(const wchar_t* class_name, WNDPROC procedure, HCURSOR cursor, const IRect& rect,
                           DWORD extra_ex_style = 0);

// Hands the bitmap to the window with a constant alpha; failures are ignored.
void show_layered_bitmap(HWND window, HBITMAP bitmap, POINT at, SIZE size, BYTE alpha);

// The window's current top-left corner ((0, 0) when it cannot be read).
POINT window_origin(HWND window);

}  // namespace zorvek
