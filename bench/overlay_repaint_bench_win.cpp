// Times full repaints of the capture overlay at 1920 x 1080 with the magnifier on.
#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "bench_timing_win.hpp"
#include "capture/overlay_win.hpp"

using namespace zorvek;
using namespace zorvek::bench;

// Builds the real overlay over a made-up bitmap and drives it with messages sent straight to its
// window, so each one is handled before the next line runs and the timings need no real input. The
// first paint is timed once, then 60 full repaints and 60 mouse moves.
int main() {
    SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    ULONG_PTR token = 0;
    Gdiplus::GdiplusStartupInput input;
    Gdiplus::GdiplusStartup(&token, &input, nullptr);

    Bitmap screen;
    screen.width = 1920;
    screen.height = 1080;
    screen.pixels.resize(std::size_t{1920} * 1080 * 4);
    // Two slow ramps and a third channel that changes at each pixel. The ramps stay within a byte:
    // 1919 / 8 is 239 and 1079 / 5 is 215.
    for (std::size_t i = 0; i < screen.pixels.size(); i += 4) {
        const std::size_t px = i / 4;
        screen.pixels[i] = static_cast<std::uint8_t>(px % 1920 / 8);
        screen.pixels[i + 1] = static_cast<std::uint8_t>(px / 1920 / 5);
        screen.pixels[i + 2] = static_cast<std::uint8_t>((px * 7) % 251);
        screen.pixels[i + 3] = 255;
    }
    SetCursorPos(960, 540);
    const double t0 = now_ms();
    HWND window = create_overlay(screen, CaptureMode::SelectArea, {});
    if (!window) {
        std::printf("overlay: could not create the window\n");
        return 1;
    }
    // UpdateWindow paints before it returns, so first_paint covers both creation and painting.
    UpdateWindow(window);
    const double first_paint = now_ms() - t0;
    SendMessageW(window, WM_KEYDOWN, VK_SPACE, 0);
    SendMessageW(window, WM_MOUSEMOVE, 0, MAKELPARAM(960, 540));
    UpdateWindow(window);
    pump();

    std::vector<double> full, moves;
    for (int i = 0; i < 60; ++i) {
        const double t = now_ms();
        // The null rectangle marks the whole client area for painting. GdiFlush then finishes
        // batched GDI calls, which would otherwise fall outside the timed span.
        InvalidateRect(window, nullptr, FALSE);
        UpdateWindow(window);
        GdiFlush();
        full.push_back(now_ms() - t);
    }
    for (int i = 0; i < 60; ++i) {
        const double t = now_ms();
        // Nothing is invalidated here, so only what the overlay itself marks after the move is
        // repainted. The pointer runs from (700, 400) to (995, 577).
        SendMessageW(window, WM_MOUSEMOVE, 0, MAKELPARAM(700 + 5 * i, 400 + 3 * i));
        UpdateWindow(window);
        GdiFlush();
        moves.push_back(now_ms() - t);
    }
    destroy_overlay(window);
    pump();

    std::printf("overlay first paint 1920x1080 (dimmed frame built): %.1f ms\n", first_paint);
    std::printf("overlay full repaint 1920x1080 with magnifier: median %.2f ms, worst %.2f ms (goal: under one 60 Hz frame, 16.67 ms)\n",
                median(full), *std::max_element(full.begin(), full.end()));
    std::printf("overlay repaint after a mouse move with magnifier: median %.2f ms\n", median(moves));
    return 0;
}
