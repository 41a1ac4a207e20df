/*
 * Reads screen pixels through GDI into a Bitmap and answers where the virtual screen and the
 * monitor under the cursor lie. Both grab_screen_rect overloads check the rectangle, open the
 * screen DC, make a target bitmap and let grab_into do the copy. They differ in the target: a
 * device-compatible bitmap is read back with GetDIBits, a DIB section straight from its mapped
 * memory. GDI and allocation failures come back as an empty optional, not as an exception.
 */
#include "base/bitmap_win.hpp"

#include <windows.h>

#include <new>

#include "base/dib_win.hpp"
#include "base/handles_win.hpp"

namespace zorvek {

namespace {

// Copies the screen into `target` (a DIB section when `dib_bits` is set, whose
// pixels are then read directly) and from there into a Bitmap.
std::optional<Bitmap> grab_into(const Rect& rect, HDC screen, HBITMAP target, const std::uint8_t* dib_bits) {
    // Both callers have passed the rectangle through grabbable, so these differences are positive
    // and fit an int.
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    UniqueMemoryDc memory(CreateCompatibleDC(screen));
    if (!memory) return std::nullopt;
    BOOL copied = FALSE;
    {
        // GetDIBits requires that the bitmap is not selected into a DC, so this selection is
        // confined to its own block, which ends before the pixels are read.
        SelectedObject selected(memory.get(), target);
        copied = BitBlt(memory.get(), 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY);
    }
    if (!copied) return std::nullopt;

    Bitmap bitmap;
    const std::size_t size = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
    int lines = 0;
    try {
        if (dib_bits) {
            // GDI may batch drawing calls; without the flush the mapped memory could be read
            // before the BitBlt has reached it.
            GdiFlush();
            bitmap.pixels.assign(dib_bits, dib_bits + size);
            lines = height;
        } else {
            bitmap.pixels.assign(size, 0);
            BITMAPINFO info = top_down_dib_info(width, height);
            lines = GetDIBits(memory.get(), target, 0, static_cast<UINT>(height), bitmap.pixels.data(), &info,
                              DIB_RGB_COLORS);
        }
    } catch (const std::bad_alloc&) {
        // Zero can never equal the positive height, so running out of memory takes the same exit
        // as a short read.
        lines = 0;
    }
    if (lines != height) return std::nullopt;

    // BitBlt gives no meaningful alpha, so bytes 3, 7, 11 and so on are set to opaque.
    for (std::size_t i = 3; i < bitmap.pixels.size(); i += 4) bitmap.pixels[i] = 255;
    bitmap.width = static_cast<std::uint32_t>(width);
    bitmap.height = static_cast<std::uint32_t>(height);
    bitmap.x = rect.left;
    bitmap.y = rect.top;
    return bitmap;
}

// The subtraction is done in 64 bits because extreme edges overflow an int: left -2147483648 and
// right 2147483647 give 4294967295, which is refused.
bool grabbable(const Rect& rect) {
    const std::int64_t width = std::int64_t{rect.right} - rect.left;
    const std::int64_t height = std::int64_t{rect.bottom} - rect.top;
    return width > 0 && height > 0 && width <= 0x7FFFFFFF && height <= 0x7FFFFFFF;
}

}  // namespace

std::optional<Bitmap> grab_screen_rect(const Rect& rect) {
    if (!grabbable(rect)) return std::nullopt;
    // The screen DC is released last, after the bitmap drawn from it.
    WindowDc screen(nullptr);
    if (!screen) return std::nullopt;
    // Made from the screen DC, since a bitmap compatible with a fresh memory DC would be
    // monochrome.
    UniqueGdi<HBITMAP> target(CreateCompatibleBitmap(screen.get(), rect.right - rect.left, rect.bottom - rect.top));
    if (!target) return std::nullopt;
    return grab_into(rect, screen.get(), target.get(), nullptr);
}

std::optional<Bitmap> grab_screen_rect(const Rect& rect, DibSurface& surface) {
    if (!grabbable(rect)) return std::nullopt;
    WindowDc screen(nullptr);
    if (!screen) return std::nullopt;
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    const BITMAPINFO info = top_down_dib_info(width, height);
    void* bits = nullptr;
    UniqueGdi<HBITMAP> target(CreateDIBSection(screen.get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!target || !bits) return std::nullopt;
    std::optional<Bitmap> grabbed = grab_into(rect, screen.get(), target.get(), static_cast<std::uint8_t*>(bits));
    // Only a successful grab replaces `surface`; after a failure it keeps what it held. The bits
    // belong to the DIB section, so the pointer is valid just as long as the bitmap moved in
    // beside it.
    if (grabbed) surface = {std::move(target), static_cast<std::uint8_t*>(bits), width, height};
    return grabbed;
}

Rect virtual_screen_rect() {
    // The origin is negative when a monitor lies left of or above the primary one: left -1920 with
    // width 3840 gives right 1920.
    const int left = GetSystemMetrics(SM_XVIRTUALSCREEN);
    const int top = GetSystemMetrics(SM_YVIRTUALSCREEN);
    return {left, top, left + GetSystemMetrics(SM_CXVIRTUALSCREEN), top + GetSystemMetrics(SM_CYVIRTUALSCREEN)};
}

Rect monitor_rect_under_cursor() {
    POINT cursor{};
    if (!GetCursorPos(&cursor)) cursor = POINT{0, 0};
    HMONITOR monitor = MonitorFromPoint(cursor, MONITOR_DEFAULTTONEAREST);
    MONITORINFO info{};
    // GetMonitorInfoW fails unless the size is filled in first.
    info.cbSize = sizeof info;
    if (!monitor || !GetMonitorInfoW(monitor, &info)) return virtual_screen_rect();
    return {info.rcMonitor.left, info.rcMonitor.top, info.rcMonitor.right, info.rcMonitor.bottom};
}

}  // namespace zorvek
