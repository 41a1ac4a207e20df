// Times `--edit` of a 1920x1080 and a 3840x2160 PNG up to the end of the
// editor's first paint on the screen, beside a bare decode of the same file
// and one full repaint of the open editor, all in the same run.
//
// The open goes through open_image_in_editor, the routine `--edit` (and a
// forwarded `--edit`) runs in the program; the hand-over of the arguments
// between two processes is left out. The editor's OCR worker is not started
// here (it runs on its own thread beside the first paint in the program).
#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>
#include <ole2.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "shell/app_win.hpp"
#include "bench_timing_win.hpp"
#include "editor/editor_window_win.hpp"
#include "base/imagefile_win.hpp"
#include "capture/save.hpp"
#include "capture/snip_win.hpp"

using namespace zorvek;
using namespace zorvek::bench;

namespace {

// Screenshot-like content: flat panels, gradients and a band of fine detail,
// so the PNG neither collapses to nothing nor is pure noise.
std::filesystem::path write_test_png(const std::filesystem::path& folder, std::uint32_t w, std::uint32_t h) {
    std::vector<std::uint8_t> rgba(std::size_t(w) * h * 4);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            std::uint8_t* p = &rgba[(std::size_t(y) * w + x) * 4];
            const bool panel = (x / 240 + y / 180) % 3 == 0;
            const bool detail = y % 180 > 150;
            p[0] = panel ? 240 : static_cast<std::uint8_t>(x * 255 / w);
            p[1] = detail ? static_cast<std::uint8_t>((x * 7 ^ y * 13) & 0xFF) : static_cast<std::uint8_t>(y * 255 / h);
            p[2] = panel ? 244 : 200;
            p[3] = 255;
        }
    std::vector<std::uint8_t> file;
    if (encode_png_to(w, h, rgba, file)) return {};
    const auto path = folder / ("bench_" + std::to_string(w) + "x" + std::to_string(h) + ".png");
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    return path;
}

bool g_painted = false;
double g_painted_at = 0;

bool pump_until_painted(double limit_ms) {
    const double start = now_ms();
    while (!g_painted) {
        if (now_ms() - start > limit_ms) return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
        pump();
    }
    return true;
}

}  // namespace

int main() {
    SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    OleInitialize(nullptr);
    Gdiplus::GdiplusStartupInput gdiplus_input;
    Gdiplus::GdiplusStartup(&gdiplus_token, &gdiplus_input, nullptr);
    SetCursorPos(100, 100);

    EditorWindowHooks hooks;
    hooks.start_ocr_thread = [](std::shared_ptr<const Bitmap>, std::uint64_t, HWND) { return true; };
    set_editor_window_hooks(std::move(hooks));
    set_editor_first_paint_hook([] {
        g_painted = true;
        g_painted_at = now_ms();
    });

    const auto folder = std::filesystem::temp_directory_path() / "zorvek-editor-open-bench";
    std::filesystem::create_directories(folder);
    AppState state;
    state.config = default_config(std::string("C:\\users\\bench"));

    constexpr int RUNS = 7;
    bool all_within = true;
    for (const auto [w, h] : {std::pair<std::uint32_t, std::uint32_t>{1920, 1080}, {3840, 2160}}) {
        const auto png = write_test_png(folder, w, h);
        if (png.empty()) {
            std::printf("editor open %ux%u: the test image could not be written\n", w, h);
            return 1;
        }
        std::vector<double> decode, open, repaint;
        for (int run = 0; run < RUNS; ++run) {
            double t0 = now_ms();
            DecodedImage bare = decode_image_file(png);
            decode.push_back(now_ms() - t0);
            if (!bare.bitmap) {
                std::printf("editor open %ux%u: decode failed: %s\n", w, h, bare.error.c_str());
                return 1;
            }

            g_painted = false;
            t0 = now_ms();
            open_image_in_editor(state, png);
            if (!state.editor_window || !pump_until_painted(10000)) {
                std::printf("editor open %ux%u: no first paint\n", w, h);
                return 1;
            }
            open.push_back(g_painted_at - t0);

            // One full repaint of the open editor, as any change asks for.
            t0 = now_ms();
            InvalidateRect(state.editor_window, nullptr, FALSE);
            UpdateWindow(state.editor_window);
            GdiFlush();
            repaint.push_back(now_ms() - t0);

            SendMessageW(state.editor_window, WM_CLOSE, 0, 0);
            state.editor_window = nullptr;
            pump();
        }
        const double goal = 1.5 * median(decode) + median(repaint);
        const bool within = median(open) <= goal;
        all_within = all_within && within;
        std::printf("editor open %ux%u: --edit to first paint median %.1f ms, worst %.1f ms; bare decode median %.1f ms "
                    "(ratio %.2f); one repaint median %.1f ms; goal <= 1.5 x decode + repaint = %.1f ms: %s\n",
                    w, h, median(open), worst(open), median(decode), median(open) / median(decode), median(repaint),
                    goal, within ? "met" : "NOT met");
    }
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    // Figures, not a test: a missed goal is printed, never failed.
    (void)all_within;
    return 0;
}
