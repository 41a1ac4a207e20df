// Prints how long save_png takes for a 4K screenshot beside a bare zlib
// level-1 deflate of the same pixel bytes, and the two sizes.
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <thread>
#include <vector>

#include "capture/save.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// A desktop-like 4K image: flat window bodies, title bars, text-like strokes,
// a gradient wallpaper and a photo-like noisy picture.
std::vector<std::uint8_t> synthetic_screenshot(std::uint32_t w, std::uint32_t h) {
    std::vector<std::uint8_t> px(std::size_t(w) * h * 4);
    // The fixed seed gives the same picture on each start, so sizes and times can be compared
    // between builds.
    std::mt19937 rng(1234);
    // Writes one opaque RGBA pixel without a bounds check; the loops below keep x and y inside the
    // image.
    auto put = [&](std::uint32_t x, std::uint32_t y, int r, int g, int b) {
        std::uint8_t* p = &px[(std::size_t(y) * w + x) * 4];
        p[0] = std::uint8_t(r), p[1] = std::uint8_t(g), p[2] = std::uint8_t(b), p[3] = 255;
    };
    // At 3840 x 2160 red runs from 30 to 89, green from 60 to 139 and blue from 120 to 179.
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) put(x, y, 30 + x * 60 / w, 60 + y * 80 / h, 120 + (x + y) * 60 / (w + h));
    struct Win {
        std::uint32_t x, y, w, h;
        bool photo;
    } const wins[] = {{200, 150, 1800, 1200, false}, {1500, 500, 1900, 1400, false}, {300, 1300, 1100, 750, true}};
    // Drawn in array order, so a later window covers an earlier one where they overlap.
    for (const auto& win : wins) {
        for (std::uint32_t y = win.y; y < std::min(h, win.y + win.h); ++y)
            for (std::uint32_t x = win.x; x < std::min(w, win.x + win.w); ++x) {
                const std::uint32_t lx = x - win.x, ly = y - win.y;
                if (ly < 40) {
                    put(x, y, 225, 228, 232);
                } else if (win.photo) {
                    // Blocks of 7 x 5 pixels step through three brightness levels, and the random
                    // part gives deflate few exact repeats to find.
                    const int v = int(128 + 60 * ((lx / 7 + ly / 5) % 3) + rng() % 40);
                    put(x, y, v * 3 / 4, v, std::min(255, v + 20));
                } else {
                    // Lines of "text": short dark strokes on white, 22 px line pitch.
                    const bool in_line = (ly % 22) >= 6 && (ly % 22) < 18 && lx > 30 && lx < win.w - 60;
                    // At lx 63, ly 50 the sum is 441 + 18 + 14 = 473, a multiple of 11, so the
                    // pixel is ink; at lx 64 it is 480, remainder 7, so it stays white. The second
                    // condition blanks every seventh 60-pixel cell, shifted by one cell per text
                    // line.
                    const bool ink = in_line && ((lx * 7 + (ly % 22) * 3 + (lx / 9) * (ly / 22)) % 11 < 3) &&
                                     ((lx / 60 + ly / 22) % 7 != 0);
                    if (ink) put(x, y, 30, 30, 30); else put(x, y, 255, 255, 255);
                }
            }
    }
    return px;
}

// Sorts its own copy, so the caller's order stays. Needs at least one value; for an even count it
// gives the upper of the two middle ones.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    // atoi gives 0 for text that is no number, and max turns that into one run, so the medians
    // have a value.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    const std::uint32_t w = 3840, h = 2160;
    const auto px = synthetic_screenshot(w, h);
    const auto dir = std::filesystem::temp_directory_path() / "zorvek_png_bench";
    std::filesystem::create_directories(dir);

    std::vector<double> save_ms, deflate_ms;
    std::uintmax_t png_size = 0;
    uLongf deflate_size = 0;
    // compressBound is the worst-case size, so compress2 cannot run out of room. Allocating here
    // keeps that cost out of the timings.
    std::vector<std::uint8_t> out(compressBound(static_cast<uLong>(px.size())));
    for (int i = 0; i < runs; ++i) {
        auto t0 = Clock::now();
        // compress2 takes the buffer's capacity from this variable and overwrites it with the
        // compressed length, so it must be set again before each run.
        deflate_size = static_cast<uLongf>(out.size());
        if (compress2(out.data(), &deflate_size, px.data(), static_cast<uLong>(px.size()), 1) != Z_OK) return 1;
        auto t1 = Clock::now();
        const auto r = zorvek::save_png(w, h, px, dir);
        auto t2 = Clock::now();
        if (!r.ok()) {
            std::fprintf(stderr, "save_png failed: %s\n", r.error.c_str());
            return 1;
        }
        // The size is read before the file is deleted, and both happen after t2, so neither counts
        // towards the save time.
        png_size = std::filesystem::file_size(r.path);
        std::filesystem::remove(r.path);
        deflate_ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        save_ms.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
    }
    std::filesystem::remove_all(dir);
    const double s = median(save_ms), d = median(deflate_ms);
    std::printf("save_png 3840x2160: median %.1f ms over %d runs, %.2f MB (%u hardware threads)\n", s, runs,
                png_size / 1e6, std::thread::hardware_concurrency());
    std::printf("bare zlib level-1 deflate of the same bytes: median %.1f ms, %.2f MB\n", d, deflate_size / 1e6);
    std::printf("time ratio save_png / deflate: %.2f (goal <= 1.5)\n", s / d);
    std::printf("size ratio png / deflate: %.2f (goal <= 1.3)\n", double(png_size) / double(deflate_size));
    return 0;
}
