// Gallery figures, each beside a bare baseline measured in the same run:
// - opening the gallery on 24 PNGs of 3840 x 2160, cold (no thumbnail kept)
//   and warm (thumbnails kept from the last opening), beside a bare decode of
//   the same files on the same threads;
// - one frame (backdrop, visible thumbnails, UpdateLayeredWindow) beside a
//   bare UpdateLayeredWindow of a ready frame;
// - a full-screen 3840 x 2160 snip finished while the gallery is open beside
//   the same snip while it is closed;
// - the peak memory of a cold loading of 24 PNGs of 12000 x 12000, each in a
//   fresh process, beside a bare whole decode of one of them.
#include <windows.h>
#include <ole2.h>
#include <psapi.h>
#include <zlib.h>

#include <io.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_timing_win.hpp"
#include "base/imagefile_win.hpp"
#include "base/text.hpp"
#include "capture/save.hpp"
#include "capture/snip_win.hpp"
#include "library/gallery_win.hpp"
#include "library/layered_win.hpp"
#include "shell/app_win.hpp"

using namespace zorvek;
using namespace zorvek::bench;
namespace fs = std::filesystem;

namespace {

// A screenshot-like pixel: flat panels, gradients and text-like speckles, so
// the PNG decoder has real work (not one colour, not noise).
void screenshot_pixel(std::uint8_t* p, std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height,
                      unsigned seed, std::uint32_t& state) {
    // Panels are 640x360 blocks, one in three along each row and column, and the seed shifts the
    // pattern. With seed 0 the block at the origin is a panel and the one to its right is not.
    // Only p[0] to p[2] are written, in RGB order; the callers add the alpha.
    const bool panel = (x / 640 + y / 360 + seed) % 3 == 0;
    p[0] = panel ? 240 : std::uint8_t(std::uint64_t{x} * 255 / width);
    p[1] = panel ? 242 : std::uint8_t(std::uint64_t{y} * 255 / height);
    p[2] = panel ? 245 : std::uint8_t((x + y + seed * 40) & 0xFF);
    // Text-like lines: the top 14 rows of each 24 carry speckles in cells 9 pixels wide, with one
    // cell in seven left blank as a gap.
    if (y % 24 < 14 && (x / 9 + y / 24) % 7 != 0) {
        state = state * 1664525u + 1013904223u;
        // The top three bits are zero for about one value in eight, and those pixels turn dark.
        // `state` moves on only inside the text cells, so the picture depends on the pixels being
        // visited row by row, as all three callers do.
        if (state >> 29 == 0) p[0] = p[1] = p[2] = 30;
    }
}

// The same picture as write_screenshot_png gives for an equal size and seed, but in memory and in
// BGRA order.
Bitmap screenshot_bitmap(std::uint32_t width, std::uint32_t height, unsigned seed) {
    Bitmap b;
    b.width = width;
    b.height = height;
    b.pixels.resize(std::size_t{width} * height * 4);
    std::uint32_t state = seed * 2654435761u + 1;
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            std::uint8_t* p = &b.pixels[(std::size_t{y} * width + x) * 4];
            std::uint8_t rgb[3];
            screenshot_pixel(rgb, x, y, width, height, seed, state);
            // Swaps red and blue: the helper writes RGB, and the bitmap holds blue first.
            p[0] = rgb[2], p[1] = rgb[1], p[2] = rgb[0], p[3] = 255;
        }
    return b;
}

void write_screenshot_png(const fs::path& path, std::uint32_t width, std::uint32_t height, unsigned seed) {
    // Holds the whole image, about 33 MB at 3840x2160. The 12000x12000 files go through
    // write_large_png instead, which keeps one row at a time.
    std::vector<std::uint8_t> rgba(std::size_t{width} * height * 4);
    std::uint32_t state = seed * 2654435761u + 1;
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            std::uint8_t* p = &rgba[(std::size_t{y} * width + x) * 4];
            screenshot_pixel(p, x, y, width, height, seed, state);
            p[3] = 255;
        }
    std::vector<std::uint8_t> png;
    encode_png_to(width, height, rgba, png);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
}

// A large screenshot-like PNG written row by row (RGB, or RGBA when `alpha`),
// so that writing it holds no whole image.
bool write_large_png(const fs::path& path, std::uint32_t width, std::uint32_t height, bool alpha) {
    std::ofstream out(path, std::ios::binary);
    // PNG stores its numbers with the highest byte first: 12000 is written as 00 00 2E E0.
    const auto put_u32 = [](std::string& s, std::uint32_t v) {
        for (int i = 3; i >= 0; --i) s += char(v >> (8 * i));
    };
    // Writes one PNG chunk: length, type, data, checksum. The length counts the data alone, while
    // the checksum covers the type as well. `type` must have four characters.
    const auto chunk = [&](const char* type, const std::string& data) {
        std::string c;
        put_u32(c, std::uint32_t(data.size()));
        const std::string body = std::string(type, 4) + data;
        c += body;
        put_u32(c, std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
        out.write(c.data(), std::streamsize(c.size()));
    };
    out.write("\x89PNG\r\n\x1A\n", 8);
    std::string ihdr;
    put_u32(ihdr, width);
    put_u32(ihdr, height);
    // Eight bits a channel, then colour type 6 for RGBA or 2 for RGB. The three zeros after them
    // select the standard compression and filtering and no interlacing.
    ihdr += char(8);
    ihdr += char(alpha ? 6 : 2);
    ihdr += std::string(3, '\0');
    chunk("IHDR", ihdr);

    const std::uint32_t channels = alpha ? 4 : 3;
    z_stream zs{};
    // Level 1 is zlib's fastest, which matters for 144 million pixels.
    if (deflateInit(&zs, 1) != Z_OK) return false;
    // One byte more than the pixels need, because each PNG row starts with its filter type: 36001
    // bytes for 12000 RGB pixels.
    std::vector<std::uint8_t> row(1 + std::size_t{width} * channels);
    std::vector<std::uint8_t> buffer(1 << 20);
    std::uint32_t state = 12345;
    // Runs deflate until it leaves room in the buffer, the sign that it has taken all the input
    // and has no more output waiting. Each full buffer becomes an IDAT chunk of 1 MiB. If the
    // output ends exactly at the buffer's end, one more call yields nothing and writes no chunk.
    const auto drain = [&](int flush) {
        do {
            zs.next_out = buffer.data();
            zs.avail_out = uInt(buffer.size());
            deflate(&zs, flush);
            const std::size_t n = buffer.size() - zs.avail_out;
            if (n) chunk("IDAT", std::string(reinterpret_cast<const char*>(buffer.data()), n));
        } while (zs.avail_out == 0);
    };
    for (std::uint32_t y = 0; y < height; ++y) {
        // Filter type 0: the row is stored as it is.
        row[0] = 0;
        for (std::uint32_t x = 0; x < width; ++x) {
            std::uint8_t* p = &row[1 + std::size_t{x} * channels];
            screenshot_pixel(p, x, y, width, height, 7, state);
            if (alpha) p[3] = 255;
        }
        // The row buffer can be reused for the next row because drain returns only once this input
        // is used up.
        zs.next_in = row.data();
        zs.avail_in = uInt(row.size());
        drain(Z_NO_FLUSH);
    }
    // Finishing the stream pushes out what deflate still holds. It has to come before deflateEnd
    // and before the closing IEND chunk.
    drain(Z_FINISH);
    deflateEnd(&zs);
    chunk("IEND", "");
    return bool(out);
}

// Processor time of the whole process so far, kernel and user, over all its threads. A difference
// of two readings can therefore be larger than the wall time between them.
double process_cpu_ms() {
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    const auto ms = [](const FILETIME& t) {
        // FILETIME counts in steps of 100 ns, so 10,000 of them make a millisecond.
        return double((std::uint64_t{t.dwHighDateTime} << 32) | t.dwLowDateTime) / 10'000.0;
    };
    return ms(kernel) + ms(user);
}

// The highest value since the process started, in units of 1,048,576 bytes. It does not go down
// when memory is freed, so each peak figure needs a process of its own.
std::uint64_t peak_working_set_mb() {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    return counters.PeakWorkingSetSize >> 20;
}

// Runs this program again with the arguments and returns what it printed.
std::string run_child(const std::wstring& args) {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    // Makes both pipe handles inheritable. The child needs the write end only, so the read end is
    // taken out again below.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE read = nullptr, write = nullptr;
    if (!CreatePipe(&read, &write, &inherit, 0)) return {};
    SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = write;
    // Error output still goes to this program's own stderr; only stdout is captured.
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process{};
    // The command line is a writable string because CreateProcessW may change its buffer. The
    // quotes keep a program path with spaces in one piece.
    std::wstring command = L"\"" + std::wstring(self) + L"\" " + args;
    const BOOL started =
        CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process);
    // Closed here whether or not the child started. While this process held a write end, the read
    // loop would not see the end of the pipe after the child exits.
    CloseHandle(write);
    std::string text;
    if (started) {
        // The output is read to its end before the wait. The other way round, a child blocked on a
        // full pipe and a parent waiting for it would hang.
        char buf[256];
        DWORD n = 0;
        while (ReadFile(read, buf, sizeof buf, &n, nullptr) && n > 0) text.append(buf, n);
        WaitForSingleObject(process.hProcess, INFINITE);
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
    }
    CloseHandle(read);
    return text;
}

// "peak=N ..." of a child's output, or -1.
long long child_peak(const std::string& output) {
    // Skips the five characters of "peak=" and reads up to the first non-digit: "peak=412
    // items=24" gives 412. Empty output, as from a child that did not start, gives -1.
    const std::size_t at = output.find("peak=");
    return at == std::string::npos ? -1 : std::atoll(output.c_str() + at + 5);
}

// Child: a cold loading of the folder's thumbnails in a fresh process.
int peak_open(const fs::path& folder) {
    OleInitialize(nullptr);
    // The items are released at the end of this statement, but the peak read afterwards still
    // includes them. The parent looks for "items=24" in the output to see that all of them loaded.
    const std::size_t items = load_gallery_items(folder).size();
    std::printf("peak=%llu items=%zu\n", static_cast<unsigned long long>(peak_working_set_mb()), items);
    return 0;
}

// Child: one whole decode of a file, as every file was decoded before.
int peak_bare(const fs::path& file) {
    OleInitialize(nullptr);
    // Only success or failure is kept. The bitmap is gone before the print, yet its memory still
    // counts in the peak.
    const bool ok = decode_image_file(file).bitmap.has_value();
    std::printf("peak=%llu decoded=%d\n", static_cast<unsigned long long>(peak_working_set_mb()), ok ? 1 : 0);
    return 0;
}

// The peak memory of a cold loading of 24 sources of 12000 x 12000.
void large_sources_figures(const fs::path& root) {
    // The memory of a process that does no work, measured once, as a floor for reading the other
    // figures.
    const std::string idle = run_child(L"--peak-idle");
    for (bool alpha : {false, true}) {
        const fs::path folder = root / (alpha ? "large_rgba" : "large_rgb");
        fs::create_directories(folder);
        const fs::path first = folder / "Zorvek_large_00.png";
        if (!write_large_png(first, 12000, 12000, alpha)) {
            std::printf("gallery bench: the large PNG could not be written\n");
            return;
        }
        // 23 hard links to the first file make 24 names without writing the data again. Where a
        // link cannot be made, the file is copied.
        for (int i = 1; i < 24; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "Zorvek_large_%02d.png", i);
            if (!CreateHardLinkW((folder / name).c_str(), first.c_str(), nullptr))
                fs::copy_file(first, folder / name, fs::copy_options::overwrite_existing);
        }
        const std::string open = run_child(L"--peak-open \"" + folder.wstring() + L"\"");
        const std::string bare = run_child(L"--peak-bare \"" + first.wstring() + L"\"");
        // A figure of -1 stands for a child without a result, and the ratio is then printed as
        // 0.00 if the bare figure is the one absent.
        const long long open_mb = child_peak(open), bare_mb = child_peak(bare);
        std::printf("peak memory, cold loading of 24 %s PNGs of 12000x12000 (%s): %lld MB (goal: at most 500 MB); "
                    "bare whole decode of one of them: %lld MB; ratio %.2f; an idle process: %lld MB\n",
                    alpha ? "RGBA" : "RGB", open.find("items=24") != std::string::npos ? "24 thumbnails" : "NOT all loaded",
                    open_mb, bare_mb, bare_mb > 0 ? double(open_mb) / double(bare_mb) : 0.0, child_peak(idle));
        std::fflush(stdout);
        // The RGB set is deleted before the RGBA set is written, so the disk holds one of them at
        // a time.
        fs::remove_all(folder);
    }
    std::printf("  (under Wine the PNG codec decodes a whole image when it opens the file: %d MB for 12000x12000 RGB, "
                "%d MB for RGBA, which no caller can go below there)\n",
                12000 * 12000 * 3 >> 20, 12000 * 12000 * 4 >> 20);
}

}  // namespace

int main(int argc, char** argv) {
    // The child modes come before the setup below, so a child neither draws the test images nor
    // counts them in its peak, and does not start the bench again.
    if (argc == 2 && std::strcmp(argv[1], "--peak-idle") == 0) {
        std::printf("peak=%llu\n", static_cast<unsigned long long>(peak_working_set_mb()));
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "--peak-open") == 0) return peak_open(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "--peak-bare") == 0) return peak_bare(argv[2]);

    SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    OleInitialize(nullptr);
    MSG probe;
    // Peeking gives this thread its message queue before its id is published, so that messages
    // posted to the id can arrive.
    PeekMessageW(&probe, nullptr, 0, 0, PM_NOREMOVE);
    main_thread_id = GetCurrentThreadId();
    const fs::path root = fs::temp_directory_path() / "zorvek_gallery_bench";
    const fs::path folder = root / "shots";
    // Clears what an interrupted run may have left, which would otherwise add to the files counted
    // and timed.
    fs::remove_all(root);
    fs::create_directories(folder);
    for (unsigned i = 0; i < 24; ++i)
        write_screenshot_png(folder / ("Zorvek_" + std::to_string(100 + i) + ".png"), 3840, 2160, i);

    // Opening: cold, warm and the bare decode, three rounds each, in turn, so
    // none of them gets the warmer file cache.
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder)) files.push_back(entry.path());
    Config config;
    // The gallery is pointed at the test folder, so it shows these files and not the user's own.
    config.screenshots_dir = path_to_utf8(folder);
    std::vector<double> cold, warm, decode;
    std::atomic<int> failed{0};
    std::size_t shown = 0;
    for (int round = 0; round < 3; ++round) {
        // Makes the next opening cold. The second opening in the round leaves this out and finds
        // the thumbnails from the first.
        forget_gallery_thumbnails();
        double t = now_ms();
        show_gallery(config, false);
        cold.push_back(now_ms() - t);
        // Read while the gallery is still open, since the count comes from its live state.
        shown = gallery_state() ? gallery_state()->items.size() : 0;
        close_gallery();
        // Works off the messages left by the closing before the next clock starts.
        pump();
        t = now_ms();
        show_gallery(config, false);
        warm.push_back(now_ms() - t);
        close_gallery();
        pump();
        t = now_ms();
        // Uses the gallery's own loader threads, so the ratio compares the work per file and not
        // the number of threads. The counter is atomic because those threads add to it at the same
        // time.
        run_on_loader_threads(files.size(), [&](std::size_t i) { failed += !decode_image_file(files[i]).bitmap; });
        decode.push_back(now_ms() - t);
    }
    if (failed) std::printf("gallery bench: %d decodes failed\n", failed.load());
    std::printf("gallery opening on %zu PNGs of 3840x2160 (%u threads), cold: median %.0f ms; bare decode of the same "
                "files on the same threads: median %.0f ms; ratio %.2f (goal: at most 1.3)\n",
                shown, gallery_loader_threads(files.size()), median(cold), median(decode),
                median(cold) / median(decode));
    std::printf("gallery opening, warm (thumbnails kept): median %.1f ms (goal: at most 50 ms); %.3f x the bare decode\n",
                median(warm), median(warm) / median(decode));
    std::fflush(stdout);

    // Frames: the opened gallery, turned through its whole range.
    show_gallery(config, false);
    // The code below uses the window and the state without further checks, so it has to stop here
    // if the gallery is not there.
    if (!gallery_window()) {
        std::printf("gallery bench: the gallery did not open\n");
        return 1;
    }
    // Pumps messages for 400 ms, so the gallery's timer can run its opening before the timer is
    // stopped.
    const double slide_end = now_ms() + 400;
    while (now_ms() < slide_end) {
        pump();
        Sleep(5);
    }
    KillTimer(gallery_window(), GALLERY_TIMER_ID);  // only the frames timed here are drawn
    // A reference into the open gallery, valid only until it is closed; the printing below
    // therefore comes before close_gallery.
    GalleryState& g = *gallery_state();
    std::vector<double> frames;
    for (int i = 0; i < 240; ++i) {
        // Sweeps the scroll position from 0 to its limit twice, 120 frames each time: i = 0 gives
        // 0 and i = 119 the full gallery_min_scroll.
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
        // The frame was composed once, outside the clock, so only handing it to the window is
        // timed.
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
    std::fflush(stdout);

    // Snips of 3840 x 2160 with the gallery open and closed, in turn: clipboard,
    // PNG, index, toast, edge tab and, when open, the gallery's reload. (Wine
    // has no toasts: their failure lines are not printed.)
    {
        std::fflush(stderr);
        // Keeps a second descriptor for the real stderr, so it can be put back after the snips.
        const int saved_stderr = _dup(2);
        std::freopen("NUL", "w", stderr);
        AppState state;
        state.config = config;
        state.config.capture_mode = CaptureMode::FullScreen;
        state.main_thread_id = main_thread_id;
        const Bitmap screen = screenshot_bitmap(3840, 2160, 99);
        std::vector<double> open_wall, open_cpu, closed_wall, closed_cpu;
        std::size_t reloaded = 0;
        for (int round = 0; round < 5; ++round) {
            // Each snip takes its bitmap by move, so it gets a copy made before the clock starts.
            Bitmap grab = screen;
            // Wall and processor time start together. The second shows work on other threads that
            // the wall time alone would hide.
            double t = now_ms(), c = process_cpu_ms();
            finish_snip(state, std::move(grab));
            closed_wall.push_back(now_ms() - t);
            closed_cpu.push_back(process_cpu_ms() - c);
            pump();

            show_gallery(state.config, false);
            // Handles the opening's messages first, so they do not fall into the timed snip.
            pump();
            // `grab` was moved from above; assigning the screen again gives it full contents
            // before it is used.
            grab = screen;
            t = now_ms(), c = process_cpu_ms();
            finish_snip(state, std::move(grab));
            open_wall.push_back(now_ms() - t);
            open_cpu.push_back(process_cpu_ms() - c);
            reloaded = gallery_state() ? gallery_state()->items.size() : 0;
            close_gallery();
            pump();
        }
        std::printf("snip of 3840x2160 with the gallery open (reloading %zu thumbnails): median %.0f ms, CPU %.0f ms; "
                    "the same snip with it closed: median %.0f ms, CPU %.0f ms; ratio %.2f, CPU ratio %.2f "
                    "(goal: at most 1.3)\n",
                    reloaded, median(open_wall), median(open_cpu), median(closed_wall), median(closed_cpu),
                    median(open_wall) / median(closed_wall), median(open_cpu) / median(closed_cpu));
        std::fflush(stdout);
        // Sends any text still buffered to NUL before the descriptor is switched back; otherwise
        // it would appear on the real stderr.
        std::fflush(stderr);
        _dup2(saved_stderr, 2);
    }

    // The test images and galleries of this process do not affect these figures, since each peak
    // is taken in a child.
    large_sources_figures(root);
    fs::remove_all(root);
    return 0;
}
