/*
 * Provides what a window with per-pixel alpha needs: a 32-bit surface to draw in, a topmost popup
 * that does not take the focus, and the call that puts a bitmap on screen. The popup is created
 * hidden, so callers must both show it and supply a bitmap before anything appears.
 */
#include "library/layered_win.hpp"

#include <cstring>

#include "base/dib_win.hpp"
#include "base/handles_win.hpp"

namespace zorvek {

IRect primary_work_area() {
    RECT work{};
    if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0)) work = RECT{};
    return {work.left, work.top, work.right, work.bottom};
}

std::optional<DibSurface> create_layered_surface(int width, int height) {
    // A negative size would turn into a huge byte count in the memset below.
    if (width <= 0 || height <= 0) return std::nullopt;
    WindowDc screen(nullptr);
    if (!screen) return std::nullopt;
    const BITMAPINFO info = top_down_dib_info(width, height);
    void* bits = nullptr;
    UniqueGdi<HBITMAP> bitmap(CreateDIBSection(screen.get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!bitmap || !bits) return std::nullopt;
    std::memset(bits, 0, std::size_t(width) * height * 4);
    return DibSurface{std::move(bitmap), static_cast<std::uint8_t*>(bits), width, height};
}

HWND create_layered_window(const wchar_t* class_name, WNDPROC procedure, HCURSOR cursor, const IRect& rect,
                           DWORD extra_ex_style) {
    const HINSTANCE module = GetModuleHandleW(nullptr);
    WNDCLASSW wc{};
    wc.lpfnWndProc = procedure;
    wc.hInstance = module;
    wc.hCursor = cursor;
    wc.lpszClassName = class_name;
    // Fails harmlessly once the class exists; the first registration's procedure and cursor then
    // stay in force for that name.
    RegisterClassW(&wc);
    return CreateWindowExW(WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TOPMOST | extra_ex_style,
                           class_name, L"", WS_POPUP, rect.left, rect.top, rect.width(), rect.height(), nullptr,
                           nullptr, module, nullptr);
}

void show_layered_bitmap(HWND window, HBITMAP bitmap, POINT at, SIZE size, BYTE alpha) {
    WindowDc screen(nullptr);
    UniqueMemoryDc memory(CreateCompatibleDC(screen.get()));
    if (!memory) return;
    SelectedObject selected(memory.get(), bitmap);
    POINT source{0, 0};
    BLENDFUNCTION blend{AC_SRC_OVER, 0, alpha, AC_SRC_ALPHA};
    // Sets position, size and content in one step; the bitmap's colours must be premultiplied for
    // AC_SRC_ALPHA.
    UpdateLayeredWindow(window, screen.get(), &at, &size, memory.get(), &source, 0, &blend, ULW_ALPHA);
}

POINT window_origin(HWND window) {
    RECT r{};
    if (!GetWindowRect(window, &r)) return POINT{0, 0};
    return POINT{r.left, r.top};
}

}  // namespace zorvek
