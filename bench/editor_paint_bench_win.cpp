// Times the editor painter on a real window under Wine: full repaints at fit
// zoom and at 100 % with 50 annotations, repaints during a shape drag and a
// pan over a 3840x2160 image, a select-all repaint over recognised text, and
// flattening plus save_png beside save_png of the bare image. Every repaint
// figure stands beside a bare StretchDIBits of the same image to the same
// window in the same run.
#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench_timing_win.hpp"
#include "base/dib_win.hpp"
#include "editor/chrome/chrome_layout.hpp"
#include "editor/render/editor_paint_win.hpp"
#include "editor/textsel/text_layer.hpp"
#include "editor/view.hpp"
#include "capture/save.hpp"
#include "text_fixture.hpp"

using namespace zorvek;
using namespace zorvek::bench;

namespace {

// The window, the chrome layout and the painted rectangle share this size, so a frame covers the
// whole client area.
constexpr int CLIENT_W = 1600, CLIENT_H = 1000;
// An even count: the median of 40 sorted times is element 20, the lower end of the slower half.
constexpr int RUNS = 40;

// Builds an opaque test image, four bytes a pixel. The first byte follows the column and the
// second the row, and both casts wrap at 256: column 1919 gives 239, while column 3839 gives 479,
// stored as 223. The third byte changes from pixel to pixel, so the image has no flat areas.
std::shared_ptr<const Bitmap> screenshot(std::uint32_t w, std::uint32_t h) {
    Bitmap b;
    b.width = w;
    b.height = h;
    b.pixels.resize(std::size_t{w} * h * 4);
    for (std::size_t i = 0; i < b.pixels.size(); i += 4) {
        const std::size_t px = i / 4;
        b.pixels[i] = static_cast<std::uint8_t>(px % w / 8);
        b.pixels[i + 1] = static_cast<std::uint8_t>(px / w / 5);
        b.pixels[i + 2] = static_cast<std::uint8_t>((px * 7) % 251);
        b.pixels[i + 3] = 255;
    }
    return std::make_shared<const Bitmap>(std::move(b));
}

// A uniform block that takes the place of a blur result, so the annotation list can be built
// without running the blur itself.
std::shared_ptr<const Bitmap> patch(std::uint32_t w, std::uint32_t h) {
    Bitmap b;
    b.width = w;
    b.height = h;
    b.pixels.assign(std::size_t{w} * h * 4, 0x80);
    return std::make_shared<const Bitmap>(std::move(b));
}

// 50 annotations of every kind spread over the image, with one text line
// and a few blurs, as a busy markup would have.
std::vector<Annotation> fifty_annotations(float w, float h) {
    std::vector<Annotation> list;
    // The fixed seed puts the marks in the same places in each run, which keeps figures from
    // different runs comparable.
    std::mt19937 rng(11);
    // Yields 50 up to just under w - 150 in steps of a thousandth of the range: for a width of
    // 1920, 50 to about 1768.
    const auto rx = [&] { return static_cast<float>(rng() % 1000) / 1000 * (w - 200) + 50; };
    const auto ry = [&] { return static_cast<float>(rng() % 1000) / 1000 * (h - 200) + 50; };
    for (int i = 0; i < 50; ++i) {
        // Two separate declarators, so x is drawn from the generator before y. As arguments of one
        // call the order would be open and the layout could differ between compilers.
        const float x = rx(), y = ry();
        // The step changes all three colour bytes, and even the last mark (i = 49) stays within 24
        // bits. For i = 1 the value is 0x030606, because the low byte carries into the next.
        const std::uint32_t color = 0x0000FF + static_cast<std::uint32_t>(i) * 0x030507;
        // 50 is 7 x 7 + 1, so there are eight rectangles and seven of each other kind.
        switch (i % 7) {
            case 0: list.push_back(ann::Rectangle{{x, y}, {x + 180, y + 110}, color, 4}); break;
            case 1: list.push_back(ann::Ellipse{{x, y}, {x + 160, y + 90}, color, 3}); break;
            case 2: list.push_back(ann::Line{{x, y}, {x + 150, y + 70}, color, 5}); break;
            case 3: list.push_back(ann::Arrow{{x, y}, {x + 170, y - 40}, color, 4}); break;
            case 4: {
                // Sixty points 3 pixels apart make a stroke 177 pixels wide, with a little under
                // two waves of 20 pixels' height to each side.
                ann::Pen pen{{}, color, 4};
                for (int k = 0; k < 60; ++k)
                    pen.points.push_back({x + static_cast<float>(k) * 3, y + 20 * std::sin(static_cast<float>(k) / 5)});
                list.push_back(pen);
                break;
            }
            case 5: list.push_back(ann::Text{"Check this value", {x, y}, color, 28, 0, 0}); break;
            // The corner is cut to whole pixels before 120 and 40 are added, so the rectangle has
            // exactly the patch's size wherever the mark lands.
            default: list.push_back(ann::Blur{patch(120, 40), {static_cast<std::int32_t>(x), static_cast<std::int32_t>(y),
                                                               static_cast<std::int32_t>(x) + 120, static_cast<std::int32_t>(y) + 40}});
        }
    }
    return list;
}


// Both figures are in milliseconds. The worst is kept beside the median because one slow frame is
// visible even when the typical one is fast.
struct Stats {
    double median_ms, worst_ms;
};

// Calls `frame` with the run's index, so a caller can change the picture from frame to frame.
// `runs` must be at least 1: median and worst both read an element of the list.
template <class F>
Stats time_frames(int runs, F&& frame) {
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        const double t = now_ms();
        frame(i);
        // GDI may hold drawing calls back in a batch. Flushing inside the timed span charges them
        // to the frame that issued them, not to a later one.
        GdiFlush();
        ms.push_back(now_ms() - t);
    }
    return {median(ms), worst(ms)};
}

// The bare cost: the image of the same size stretched to the window where the view
// shows it, with plain pixels (no smoothing).
Stats bare_blit(HDC dc, const Bitmap& image, const IRect& dest) {
    // `dest` may reach past the window, as a 3840x2160 image at 100 % does. GDI clips it, so the
    // baseline also pays only for the visible pixels on the screen.
    const BITMAPINFO info = top_down_dib_info(static_cast<LONG>(image.width), static_cast<LONG>(image.height));
    return time_frames(RUNS, [&](int) {
        SetStretchBltMode(dc, COLORONCOLOR);
        StretchDIBits(dc, dest.left, dest.top, dest.width(), dest.height(), 0, 0, static_cast<int>(image.width),
                      static_cast<int>(image.height), image.pixels.data(), &info, DIB_RGB_COLORS, SRCCOPY);
    });
}

// The goal is one frame at 60 Hz (1000 / 60 = 16.7 ms), and both figures must stay under it: a
// median of 10 ms with a worst of 18 ms prints NOT met. The ratio compares medians only.
void report(const char* what, const Stats& s, const Stats& bare) {
    std::printf("%-62s median %6.2f ms  worst %6.2f ms | bare blit median %6.2f ms | ratio %5.1f | goal < 16.7 ms: %s\n",
                what, s.median_ms, s.worst_ms, bare.median_ms, s.median_ms / bare.median_ms,
                s.median_ms < 16.7 && s.worst_ms < 16.7 ? "met" : "NOT met");
}

// The painter with the state and layout it draws from. The DC is borrowed: main gets it from the
// window and releases it.
struct Bench {
    HDC dc = nullptr;
    EditorPainter painter;
    EditorState state;
    ChromeLayout layout;

    // Starts from a fresh state, so no gesture, selection or zoom carries over from the previous
    // figure. The order matters: the layout is computed from the new state's metrics, and the fit
    // needs both the image and that layout. The painter is not replaced, so whatever it holds
    // stays with it.
    void open(std::shared_ptr<const Bitmap> image, std::vector<Annotation> annotations) {
        state = EditorState{};
        state.image = std::move(image);
        state.annotations = std::move(annotations);
        layout = layout_chrome(CLIENT_W, CLIENT_H, state.metrics, false);
        fit_to_window(state, layout);
    }
    void paint() {
        const RECT all{0, 0, CLIENT_W, CLIENT_H};
        painter.paint(dc, all, state, layout, false, true);
    }
    // Where the view puts the image in the window, from its pan and zoom, cut to whole pixels.
    // With pan_x 100 and zoom 0.5, a 1920 wide image runs from 100 to 1060. It reads the current
    // state, so the value changes after a zoom or a pan.
    IRect image_rect() const {
        return {static_cast<std::int32_t>(state.pan_x), static_cast<std::int32_t>(state.pan_y),
                static_cast<std::int32_t>(state.pan_x + static_cast<float>(state.image->width) * state.zoom),
                static_cast<std::int32_t>(state.pan_y + static_cast<float>(state.image->height) * state.zoom)};
    }
};

}  // namespace

int main() {
    // Set before the window exists, so that 1600x1000 means real pixels and the system does not
    // scale the result.
    SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    ULONG_PTR token = 0;
    Gdiplus::GdiplusStartupInput input;
    Gdiplus::GdiplusStartup(&token, &input, nullptr);

    // STATIC is a system class and needs no registration. A plain popup has no frame, so its
    // client area is the full size asked for.
    HWND window = CreateWindowExW(0, L"STATIC", L"", WS_POPUP | WS_VISIBLE, 0, 0, CLIENT_W, CLIENT_H, nullptr, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    if (!window) {
        std::printf("editor paint: could not create the window\n");
        return 1;
    }
    // Handles the messages from the window's creation now, so they do not wait in the queue during
    // the timings.
    pump();
    Bench b;
    b.dc = GetDC(window);
    const auto hd = screenshot(1920, 1080);
    const auto uhd = screenshot(3840, 2160);

    // Full repaints: the layer of image and annotations is rebuilt every frame.
    b.open(hd, fifty_annotations(1920, 1080));
    // An untimed frame first, so that one-time costs do not show up as the worst frame.
    b.paint();
    report("full repaint, 1920x1080, 50 annotations, fit zoom",
           time_frames(RUNS, [&](int) { b.painter.drop_annotation_cache(); b.paint(); }), bare_blit(b.dc, *hd, b.image_rect()));
    report("repaint with the cached layer, same",
           time_frames(RUNS, [&](int) { b.paint(); }), bare_blit(b.dc, *hd, b.image_rect()));
    // The zoom changes here, so another untimed paint follows before the next timing.
    actual_size(b.state, b.layout);
    b.paint();
    report("full repaint, 1920x1080, 50 annotations, 100 %",
           time_frames(RUNS, [&](int) { b.painter.drop_annotation_cache(); b.paint(); }), bare_blit(b.dc, *hd, b.image_rect()));

    // A shape drag over the 4K image: the cached layer stays, the shape is drawn live.
    b.open(uhd, fifty_annotations(3840, 2160));
    b.state.tool = Tool::Rectangle;
    b.paint();
    report("shape drag, 3840x2160, 50 annotations, fit zoom", time_frames(RUNS, [&](int i) {
               // The far corner moves by 13 and 7 pixels a frame, from (600, 500) to (1107, 773)
               // in the last of the 40, so each frame draws a different shape.
               b.state.gesture = gestures::DrawShape{{400, 300}, {600.0f + 13 * static_cast<float>(i), 500.0f + 7 * static_cast<float>(i)}};
               b.paint();
           }), bare_blit(b.dc, *uhd, b.image_rect()));
    actual_size(b.state, b.layout);
    b.paint();
    report("shape drag, 3840x2160, 50 annotations, 100 %", time_frames(RUNS, [&](int i) {
               b.state.gesture = gestures::DrawShape{{400, 300}, {600.0f + 13 * static_cast<float>(i), 500.0f + 7 * static_cast<float>(i)}};
               b.paint();
           }), bare_blit(b.dc, *uhd, b.image_rect()));
    // Ends the drag, so that the pan frames carry no live shape.
    b.state.gesture = gestures::Idle{};
    const float pan_x = b.state.pan_x, pan_y = b.state.pan_y;
    report("pan, 3840x2160, 50 annotations, 100 %", time_frames(RUNS, [&](int i) {
               // Each frame is offset from the saved start, not from the frame before: the last
               // one is 351 pixels to the left and 195 up.
               b.state.pan_x = pan_x - 9 * static_cast<float>(i);
               b.state.pan_y = pan_y - 5 * static_cast<float>(i);
               b.paint();
           }), bare_blit(b.dc, *uhd, b.image_rect()));
    b.state.gesture = gestures::Idle{};

    // Select all over recognised text: the highlight is drawn over the cached layer.
    b.open(hd, {});
    // The characters come from the fixture, so no recognition takes part in this figure.
    start_ocr_request(b.state);
    accept_ocr_chars(b.state, screenful_of_text());
    b.paint();
    report("select-all repaint, 1920x1080, 2,000 characters", time_frames(RUNS, [&](int i) {
               // Selecting and clearing in turn changes the picture in each frame. When the 20
               // selected frames are the slower ones, element 20 of the sorted times is the
               // fastest of them, so the median still describes a frame with the highlight.
               if (i % 2 == 0) select_all_text(b.state);
               else clear_text_selection(b.state.text_layer);
               b.paint();
           }), bare_blit(b.dc, *hd, b.image_rect()));

    // Flatten and save beside saving the bare image.
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "zorvek-paint-bench";
    std::filesystem::create_directories(folder);
    const std::vector<Annotation> marks = fifty_annotations(3840, 2160);
    const auto save_bare = [&] {
        // `uhd` is shared and const, so its pixels are copied for the conversion, about 33 MB.
        // That copy and the removal of the file count towards the bare figure.
        const SaveResult r = save_png(uhd->width, uhd->height, bitmap_to_rgba_bytes(uhd->pixels), folder);
        if (r.ok()) std::filesystem::remove(r.path);
    };
    const auto save_flat = [&] {
        // As Save does: the flattened pixels are exchanged to RGBA in place.
        FlattenResult flat = flatten_annotations(*uhd, marks);
        // A reference into `flat`, which has to live until the save is done. Moving the pixels out
        // leaves width and height readable.
        Bitmap& f = std::get<Bitmap>(flat);
        const SaveResult r = save_png(f.width, f.height, bitmap_to_rgba_bytes(std::move(f.pixels)), folder);
        if (r.ok()) std::filesystem::remove(r.path);
    };
    std::vector<double> bare_ms, flat_ms;
    // The two saves take turns within each round, so a slow spell of the disk or the machine falls
    // on both figures alike.
    for (int i = 0; i < 7; ++i) {
        double t = now_ms();
        save_bare();
        bare_ms.push_back(now_ms() - t);
        t = now_ms();
        save_flat();
        flat_ms.push_back(now_ms() - t);
    }
    const double bare = median(bare_ms), flat = median(flat_ms);
    std::printf("flatten + save_png, 3840x2160, 50 annotations: median %.1f ms | bare save_png median %.1f ms | ratio %.2f "
                "| goal <= 1.5: %s\n",
                flat, bare, flat / bare, flat / bare <= 1.5 ? "met" : "NOT met");
    std::filesystem::remove_all(folder);
    // The DC goes back before its window is destroyed.
    ReleaseDC(window, b.dc);
    DestroyWindow(window);
    return 0;
}
