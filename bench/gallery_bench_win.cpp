// Gallery figures: one frame (backdrop, visible thumbnails, UpdateLayeredWindow)
// beside a bare UpdateLayeredWindow of a ready frame of the same size, and
// loading 24 thumbnails from 3840 x 2160 PNGs beside a bare decode of them.
#include <windows.h>
#include <ole2.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "bench_timing_win.hpp"
#include "library/gallery_win.hpp"
#include "base/imagefile_win.hpp"
#include "library/layered_win.hpp"
#include "capture/save.hpp"
#include "base/text.hpp"

using namespace zorvek;
using namespace zorvek::bench;
namespace fs = std::filesystem;

namespace {





// A screenshot-like picture: flat panels, gradients and text-like speckles,
// so the PNG decoder has real work (not one colour, not noise).
void write_screenshot_png(const fs::path& path, std::uint32_t width, std::uint32_t height, unsigned seed) {
    std::vector<std::uint8_t> rgba(std::size_t{width} * height * 4);
    std::uint32_t state = seed * 2654435761u + 1;
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            std::uint8_t* p = &rgba[(std::size_t{y} * width + x) * 4];
            const bool panel = (x / 640 + y / 360 + seed) % 3 == 0;
            p[0] = panel ? 240 : std::uint8_t(x * 255 / width);
            p[1] = panel ? 242 : std::uint8_t(y * 255 / height);
            p[2] = panel ? 245 : std::uint8_t((x + y + seed * 40) & 0xFF);
            if (y % 24 < 14 && (x / 9 + y / 24) % 7 != 0) {
                state = state * 1664525u + 1013904223u;
                if (state >> 29 == 0) p[0] = p[1] = p[2] = 30;
            }
            p[3] = 255;
        }
    }
    std::vector<std::uint8_t> png;
    encode_png_to(width, height, rgba, png);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
}

}  // namespace

int main() {
    SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    OleInitialize(nullptr);
    const fs::path folder = fs::temp_directory_path() / "zorvek_gallery_bench";
    fs::remove_all(folder);
    fs::create_directories(folder);
    for (unsigned i = 0; i < 24; ++i)
        write_screenshot_png(folder / ("Zorvek_" + std::to_string(100 + i) + ".png"), 3840, 2160, i);

    // Loading: three rounds each, alternating, so neither side gets the warmer
    // cache. The bare decode runs on the same threads as the loading does.
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder)) files.push_back(entry.path());
    std::vector<double> load, decode, decode_one_thread;
    std::size_t loaded = 0;
    std::atomic<int> failed{0};
    for (int round = 0; round < 3; ++round) {
        double t = now_ms();
        loaded = load_gallery_items(folder).size();
        load.push_back(now_ms() - t);
        t = now_ms();
        run_on_loader_threads(files.size(), [&](std::size_t i) { failed += !decode_image_file(files[i]).bitmap; });
        decode.push_back(now_ms() - t);
        t = now_ms();
        for (const fs::path& file : files) failed += !decode_image_file(file).bitmap;
        decode_one_thread.push_back(now_ms() - t);
    }
    if (failed) std::printf("gallery bench: %d decodes failed\n", failed.load());
    std::printf("gallery load of %zu thumbnails from 3840x2160 PNGs (%u threads): median %.0f ms; bare decode of the "
                "same files on the same threads: median %.0f ms; ratio %.2f (goal: at most 1.3); bare decode on one "
                "thread: median %.0f ms\n",
                loaded, gallery_loader_threads(files.size()), median(load), median(decode),
                median(load) / median(decode), median(decode_one_thread));

    // Frames: the opened gallery, turned through its whole range.
    Config config;
    config.screenshots_dir = path_to_utf8(folder);
    show_gallery(config, false);
    if (!gallery_window()) {
        std::printf("gallery bench: the gallery did not open\n");
        return 1;
    }
    const double slide_end = now_ms() + 400;
    while (now_ms() < slide_end) {
        pump();
        Sleep(5);
    }
    KillTimer(gallery_window(), GALLERY_TIMER_ID);  // only the frames timed here are drawn
    GalleryState& g = *gallery_state();
    std::vector<double> frames;
    for (int i = 0; i < 240; ++i) {
        g.scroll = gallery_min_scroll(g.items.size()) * float(i % 120) / 119.0f;
        const double t = now_ms();
        render_gallery();
        GdiFlush();
        frames.push_back(now_ms() - t);
    }
    // The bare hand-over: a frame already drawn, given to the window again.
    const DibSurface* ready = compose_gallery_frame();
    std::vector<double> bare;
    for (int i = 0; i < 240; ++i) {
        const double t = now_ms();
        show_layered_bitmap(gallery_window(), ready->bitmap.get(), window_origin(gallery_window()),
                            SIZE{g.width, g.height}, 255);
        GdiFlush();
        bare.push_back(now_ms() - t);
    }
    std::printf("gallery frame %dx%d (backdrop, thumbnails, UpdateLayeredWindow): median %.2f ms, worst %.2f ms "
                "(goal: both under 8 ms); bare UpdateLayeredWindow: median %.2f ms, worst %.2f ms; ratio %.1f\n",
                g.width, g.height, median(frames), worst(frames), median(bare), worst(bare),
                median(frames) / median(bare));
    close_gallery();
    pump();
    fs::remove_all(folder);
    return 0;
}
