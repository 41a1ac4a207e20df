#include "bitmap_win.hpp"

#include <windows.h>

#include <new>

#include "dib_win.hpp"
#include "handles_win.hpp"

namespace zorvek {

std::optional<Bitmap> grab_screen_rect(const Rect& rect) {
    const std::int64_t width = std::int64_t{rect.right} - rect.left;
    const std::int64_t height = std::int64_t{rect.bottom} - rect.top;
    if (width <= 0 || height <= 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF) return std::nullopt;

    // Released in reverse order of taking: bitmap, memory DC, screen DC.
    WindowDc screen(nullptr);
    if (!screen) return std::nullopt;
    UniqueMemoryDc memory(CreateCompatibleDC(screen.get()));
    if (!memory) return std::nullopt;
    UniqueGdi<HBITMAP> target(
        CreateCompatibleBitmap(screen.get(), static_cast<int>(width), static_cast<int>(height)));
    if (!target) return std::nullopt;
    BOOL copied = FALSE;
    {
        SelectedObject selected(memory.get(), target.get());
        copied = BitBlt(memory.get(), 0, 0, static_cast<int>(width), static_cast<int>(height), screen.get(),
                        rect.left, rect.top, SRCCOPY);
    }

    Bitmap bitmap;
    int lines = 0;
    try {
        bitmap.pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 0);
        BITMAPINFO info = top_down_dib_info(static_cast<LONG>(width), static_cast<LONG>(height));
        lines = GetDIBits(memory.get(), target.get(), 0, static_cast<UINT>(height), bitmap.pixels.data(), &info,
                          DIB_RGB_COLORS);
    } catch (const std::bad_alloc&) {
        lines = 0;
    }
    if (!copied || lines != height) return std::nullopt;

    for (std::size_t i = 3; i < bitmap.pixels.size(); i += 4) bitmap.pixels[i] = 255;
    bitmap.width = static_cast<std::uint32_t>(width);
    bitmap.height = static_cast<std::uint32_t>(height);
    bitmap.x = rect.left;
    bitmap.y = rect.top;
    return bitmap;
}

Rect virtual_screen_rect() {
    const int left = GetSystemMetrics(SM_XVIRTUALSCREEN);
    const int top = GetSystemMetrics(SM_YVIRTUALSCREEN);
    return {left, top, left + GetSystemMetrics(SM_CXVIRTUALSCREEN), top + GetSystemMetrics(SM_CYVIRTUALSCREEN)};
}

Rect monitor_rect_under_cursor() {
    POINT cursor{};
    if (!GetCursorPos(&cursor)) cursor = POINT{0, 0};
    HMONITOR monitor = MonitorFromPoint(cursor, MONITOR_DEFAULTTONEAREST);
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (!monitor || !GetMonitorInfoW(monitor, &info)) return virtual_screen_rect();
    return {info.rcMonitor.left, info.rcMonitor.top, info.rcMonitor.right, info.rcMonitor.bottom};
}

}  // namespace zorvek
