// The one DIB layout the program hands to GDI: 32-bit BGRA, rows top-down.
#pragma once
#include <windows.h>

namespace zorvek {

inline BITMAPINFO top_down_dib_info(LONG width, LONG height) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // negative: the first row is the top one
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    return info;
}

}  // namespace zorvek
