// Times the capture shortcut up to the overlay's first paint on the screen,
// beside a bare grab of the same screen, with the real zorvek.exe.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench_timing_win.hpp"
#include "base/bitmap_win.hpp"
#include "driver_win.hpp"
#include "shell/config.hpp"

using namespace zorvek;
using namespace zorvek::bench;
using namespace zorvek::e2e;

namespace {

constexpr COLORREF BACKGROUND = RGB(200, 200, 200);
// The goal: the overlay's first paint at most this many times the bare grab.
constexpr double FIRST_PAINT_GOAL = 1.3;

COLORREF probe(int x, int y) {
    HDC screen = GetDC(nullptr);
    const COLORREF c = GetPixel(screen, x, y);
    ReleaseDC(nullptr, screen);
    return c;
}

bool dimmed(COLORREF c) { return GetRValue(c) < 140 && GetRValue(c) > 100; }

}  // namespace

int main() {
    SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    const Rect screen = virtual_screen_rect();
    const int width = screen.right - screen.left, height = screen.bottom - screen.top;

    Sandbox sandbox;
    write_file(sandbox.config_file(),
               "{\n  \"capture_mode\": \"SelectArea\",\n  \"hotkey_modifiers\": 12,\n  \"hotkey_key\": 83,\n"
               "  \"screenshots_dir\": \"C:\\\\Zorvek\",\n  \"last_version\": \"" + std::string(APP_VERSION) + "\"\n}");
    TestWindow backdrop(screen, [](HDC dc, int w, int h) {
        HBRUSH brush = CreateSolidBrush(BACKGROUND);
        RECT r{0, 0, w, h};
        FillRect(dc, &r, brush);
        DeleteObject(brush);
    });
    Program program = Program::start(sandbox, {L"--background"});
    if (!program.wait_ready()) {
        std::printf("overlay hotkey bench: the program did not start\n");
        return 1;
    }
    // The probe sits away from the hint pill and the cursor.
    const int px = screen.left + width / 4, py = screen.top + height * 3 / 4;
    SetCursorPos(screen.left + width - 50, screen.top + height - 50);
    wait_until([&] { return probe(px, py) == BACKGROUND; });

    // Grabs and presses alternate, so both see the same load on the machine.
    std::vector<double> presses, grabs;
    for (int i = 0; i < 11; ++i) {
        double t0 = now_ms();
        auto grab = grab_screen_rect(screen);
        grabs.push_back(now_ms() - t0);
        if (!grab) {
            std::printf("overlay hotkey bench: the screen could not be grabbed\n");
            return 1;
        }
        grab.reset();
        t0 = now_ms();
        press_keys({VK_LWIN, VK_SHIFT, 'S'});
        if (!wait_until([&] { return dimmed(probe(px, py)); }, 10000ms)) {
            std::printf("overlay hotkey bench: no overlay after the hotkey\n");
            return 1;
        }
        presses.push_back(now_ms() - t0);
        press_keys({VK_ESCAPE});
        wait_until([&] { return program.find_window(L"ZorvekOverlay") == nullptr && probe(px, py) == BACKGROUND; });
    }
    program.quit();

    const double first = presses.front();
    presses.erase(presses.begin());
    grabs.erase(grabs.begin());
    const double press = median(presses), grab = median(grabs);
    std::printf("hotkey press to overlay first paint on screen (%dx%d): median %.1f ms (first press %.1f ms)\n", width,
                height, press, first);
    std::printf("bare grab of the same screen: median %.1f ms\n", grab);
    std::printf("ratio: %.2fx the bare grab (goal: at most %.1fx): %s\n", press / grab, FIRST_PAINT_GOAL,
                press / grab <= FIRST_PAINT_GOAL ? "met" : "NOT met");
    return 0;
}
