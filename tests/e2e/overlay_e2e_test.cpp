/*
 * Drives the running program through its frozen-screen overlay and checks which snips come out. A
 * test shows a window whose pattern encodes each pixel's position, starts the program with a
 * capture mode in the sandbox's settings, and opens the overlay with the hotkey. Pointer or key
 * input then ends the overlay, and the saved PNG is checked by size and, in some tests, pixel by
 * pixel, where a cut one pixel off fails. The pattern window must exist before open_overlay, which
 * waits for it to show. Snips pile up in the sandbox during a test, so wait_snip goes by their
 * count.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "base/dib_win.hpp"
#include "driver_win.hpp"
#include "png_reader.hpp"
#include "shell/tray_win.hpp"

namespace zorvek::e2e {
namespace {

// Puts a backslash before each backslash and quote, which a Windows path needs inside a JSON
// string. Control characters pass through unescaped.
std::string json_escape(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    return out;
}

// Settings with the given capture mode and the sandbox's screenshots folder.
void write_settings(const Sandbox& sandbox, const char* mode) {
    const std::string dir = sandbox.screenshots().string();
    // The hotkey values must stay in step with the Win+Shift+S that open_overlay presses: 83 is
    // the key code of S, and 12 is MOD_WIN (8) plus MOD_SHIFT (4).
    write_file(sandbox.config_file(),
               std::string("{\n  \"capture_mode\": \"") + mode +
                   "\",\n  \"hotkey_modifiers\": 12,\n  \"hotkey_key\": 83,\n  \"screenshots_dir\": \"" +
                   json_escape(dir) + "\",\n  \"last_version\": \"1.0.0\"\n}");
}

// The frozen-screen pattern: red = x, green = y (window pixels, mod 256), blue 0x40.
COLORREF pattern(int x, int y) { return RGB(x & 255, y & 255, 0x40); }

void paint_pattern(HDC dc, int width, int height) {
    std::vector<std::uint32_t> px(std::size_t(width) * height);
    // A DIB pixel is 0x00RRGGBB, the reverse of a COLORREF, so x goes to bits 16-23 and y to bits
    // 8-15. At (300, 5) x wraps to 44 and the value is 0x002C0540. This must match pattern(),
    // which the checks compare against.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) px[std::size_t(y) * width + x] = 0x40u | (std::uint32_t(y & 255) << 8) | (std::uint32_t(x & 255) << 16);
    const BITMAPINFO info = zorvek::top_down_dib_info(width, height);
    // Copies one to one without scaling, so each window pixel keeps its exact value.
    SetDIBitsToDevice(dc, 0, 0, width, height, 0, 0, 0, height, px.data(), &info, DIB_RGB_COLORS);
}

// Magenta has blue 255 where the pattern has 64 everywhere, so a snip taken from the live screen
// instead of the frozen one cannot pass holds_pattern.
void paint_magenta(HDC dc, int width, int height) {
    HBRUSH brush = CreateSolidBrush(RGB(255, 0, 255));
    RECT r{0, 0, width, height};
    FillRect(dc, &r, brush);
    DeleteObject(brush);
}

COLORREF screen_pixel(int x, int y) {
    const Bitmap b = grab_screen({x, y, x + 1, y + 1});
    // CLR_INVALID reads as 255 in all three channels, which is far from the colours waited for
    // here, so a failed grab keeps a wait polling instead of ending it.
    if (b.pixels.size() < 4) return CLR_INVALID;
    return RGB(b.pixels[2], b.pixels[1], b.pixels[0]);
}

bool close_to(COLORREF a, COLORREF b, int tolerance = 3) {
    return std::abs(GetRValue(a) - GetRValue(b)) <= tolerance && std::abs(GetGValue(a) - GetGValue(b)) <= tolerance &&
           std::abs(GetBValue(a) - GetBValue(b)) <= tolerance;
}

// Scales each channel by 153/255, which is 0.6, and adds 127 to round to the nearest value. The
// pattern at (350, 250) is RGB(94, 250, 64) and becomes RGB(56, 150, 38).
COLORREF dimmed(COLORREF c) {
    auto d = [](int v) { return BYTE((v * 153 + 127) / 255); };
    return RGB(d(GetRValue(c)), d(GetGValue(c)), d(GetBValue(c)));
}

// Checks a snip against the pattern of a test window whose top-left is at window_origin.
::testing::AssertionResult holds_pattern(const std::vector<std::uint8_t>& bgra_or_rgba, bool rgba, std::uint32_t w,
                                         std::uint32_t h, POINT first_pixel_in_window) {
    // Guards the reads below against running past the end. A zero width or height compares nothing
    // and succeeds, so the tests check the size as well.
    if (bgra_or_rgba.size() < std::size_t(w) * h * 4) return ::testing::AssertionFailure() << "short pixel buffer";
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            const std::uint8_t* p = bgra_or_rgba.data() + (std::size_t(y) * w + x) * 4;
            // PNG pixels come as RGBA and clipboard pixels as BGRA; alpha is not compared.
            const COLORREF got = rgba ? RGB(p[0], p[1], p[2]) : RGB(p[2], p[1], p[0]);
            const COLORREF want = pattern(first_pixel_in_window.x + int(x), first_pixel_in_window.y + int(y));
            if (got != want)
                return ::testing::AssertionFailure()
                       << "pixel (" << x << ", " << y << ") is RGB(" << int{GetRValue(got)} << ", " << int{GetGValue(got)}
                       << ", " << int{GetBValue(got)} << "), expected RGB(" << int{GetRValue(want)} << ", "
                       << int{GetGValue(want)} << ", " << int{GetBValue(want)} << ")";
        }
    return ::testing::AssertionSuccess();
}

// Moves the pointer and waits until it has stayed there for a while: under
// Wine a pointer event of an earlier move can still land after a new one.
void settle_at(int x, int y) {
    mouse_move(x, y);
    auto stable_since = std::chrono::steady_clock::now();
    // The result is ignored: if the pointer has not settled after 3 seconds, the caller goes on
    // anyway.
    wait_until([&] {
        POINT p{};
        GetCursorPos(&p);
        // A stray move restarts the clock, so the 80 ms must pass without a single observed
        // deviation.
        if (p.x != x || p.y != y) {
            SetCursorPos(x, y);
            stable_since = std::chrono::steady_clock::now();
            return false;
        }
        return std::chrono::steady_clock::now() - stable_since > 80ms;
    }, 3000ms);
}

void click_at(int x, int y, bool left = true) {
    settle_at(x, y);
    mouse_button(left, true);
    mouse_button(left, false);
}

void drag(int x0, int y0, int x1, int y1) {
    settle_at(x0, y0);
    mouse_button_at(x0, y0, true, true);
    // Multiplying before dividing makes the eighth step land exactly on the end point. From (10,
    // 10) to (110, 60) the first step is (22, 16).
    for (int i = 1; i <= 8; ++i) mouse_move(x0 + (x1 - x0) * i / 8, y0 + (y1 - y0) * i / 8);
    // The button is still down here; settling first keeps a late move event from shifting the
    // corner where it is released.
    settle_at(x1, y1);
    mouse_button_at(x1, y1, true, false);
}

class OverlayE2E : public ::testing::Test {
protected:
    // Declared before program, so it is destroyed after it and the folders outlast the process
    // handle.
    Sandbox sandbox;
    Program program;

    void start(const char* mode) {
        // The settings must be on disk before the process starts.
        write_settings(sandbox, mode);
        program = Program::start(sandbox, {L"--background"});
        ASSERT_TRUE(program.wait_ready()) << "the program did not reach its main loop";
    }
    // Runs after a failed assertion too, so a test that stops early still ends its program.
    void TearDown() override {
        if (program.running()) program.quit();
    }
    // Puts the cursor at `cursor` (away from the windows, so none is hovered),
    // presses the hotkey and waits until the dimmed frozen screen is on the
    // screen at probe, a pixel of a pattern window at window_origin.
    HWND open_overlay(POINT probe, POINT window_origin, POINT cursor = {1800, 1000}) {
        settle_at(cursor.x, cursor.y);
        // The live pattern must be on the screen before it is frozen (the test
        // window paints on its own thread; an earlier overlay may still be closing).
        const COLORREF live = pattern(probe.x - window_origin.x, probe.y - window_origin.y);
        if (!wait_until([&] { return close_to(screen_pixel(probe.x, probe.y), live, 0); })) {
            // ASSERT macros need a void function, so failures here are recorded and null is
            // returned for the test's own ASSERT_NE to stop on.
            ADD_FAILURE() << "the test window's pattern never showed at the probe";
            return nullptr;
        }
        press_keys({VK_LWIN, VK_SHIFT, 'S'});
        HWND overlay = program.wait_window(L"ZorvekOverlay");
        if (!overlay) {
            ADD_FAILURE() << "no overlay window after the hotkey";
            return nullptr;
        }
        const COLORREF want = dimmed(live);
        // The window can exist before it has painted, so its handle alone is not enough. The
        // default tolerance of 3 absorbs differences in rounding the dimmed colour.
        if (!wait_until([&] { return close_to(screen_pixel(probe.x, probe.y), want); })) {
            const COLORREF got = screen_pixel(probe.x, probe.y);
            ADD_FAILURE() << "the frozen screen is not dimmed at the probe: RGB(" << int{GetRValue(got)} << ", "
                          << int{GetGValue(got)} << ", " << int{GetBValue(got)} << ")";
            return nullptr;
        }
        return overlay;
    }
    bool overlay_closed() {
        return wait_until([&] { return program.find_window(L"ZorvekOverlay") == nullptr; });
    }
    std::vector<std::filesystem::path> snips() { return files_matching(sandbox.screenshots(), L"Zorvek_", L".png"); }
    // Waits for the n-th snip file and reads it.
    testing::DecodedPng wait_snip(std::size_t n) {
        testing::DecodedPng png;
        wait_until([&] {
            const auto files = snips();
            if (files.size() < n) return false;
            // A file can be listed before it is completely written, so it is read and decoded
            // again until it gives a valid image. On a timeout the last attempt is returned, and
            // the caller's checks fail on it.
            const std::string bytes = read_file(files.back());
            png = testing::read_png(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
            return png.error.empty() && png.width != 0;
        });
        return png;
    }
};

TEST_F(OverlayE2E, AreaSnipCutsTheFrozenScreenNotWhatChangedAfterwards) {
    // With its corner at the screen's origin, screen and window coordinates are the same, so a
    // drag from (10, 10) starts at pattern pixel (10, 10).
    TestWindow window({0, 0, 400, 300}, paint_pattern);
    start("SelectArea");
    ASSERT_NE(open_overlay({350, 250}, {0, 0}), nullptr) << "no dimmed overlay after the hotkey";

    window.set_painter(paint_magenta);  // the live screen changes under the frozen one
    drag(10, 10, 110, 60);
    ASSERT_TRUE(overlay_closed());

    const testing::DecodedPng png = wait_snip(1);
    ASSERT_TRUE(png.error.empty()) << png.error;
    // The end point is not included: 110 - 10 = 100 wide and 60 - 10 = 50 high.
    EXPECT_EQ(png.width, 100u);
    EXPECT_EQ(png.height, 50u);
    EXPECT_TRUE(holds_pattern(png.rgba, true, png.width, png.height, {10, 10}));

    const auto clip = clipboard_image();
    ASSERT_TRUE(clip.has_value()) << "no image on the clipboard";
    EXPECT_EQ(clip->width, 100u);
    EXPECT_EQ(clip->height, 50u);
    EXPECT_TRUE(holds_pattern(clip->pixels, false, clip->width, clip->height, {10, 10}));
}

TEST_F(OverlayE2E, SnipFinishedWhileTheAboutBoxIsOpenIsSavedAtOnce) {
    TestWindow window({0, 0, 400, 300}, paint_pattern);
    start("SelectArea");
    ASSERT_NE(open_overlay({350, 250}, {0, 0}), nullptr);

    // The About box runs the system's message loop while the overlay is up.
    PostMessageW(program.find_window(TRAY_WINDOW_CLASS), WM_COMMAND, tray_item_id(TrayItem::About), 0);
    // The command was posted because a sent one would not return until the box was closed.
    const auto about = wait_message_box(program.pid());
    ASSERT_TRUE(about) << "no About box";
    ASSERT_EQ(about->caption, L"About Zorvek");

    drag(10, 10, 110, 60);
    EXPECT_TRUE(overlay_closed()) << "the overlay's end was lost in the About box's loop";
    const testing::DecodedPng png = wait_snip(1);
    EXPECT_EQ(png.width, 100u);
    EXPECT_EQ(png.height, 50u);
    // Checked before the box is dismissed; afterwards it could not show that the snip was saved
    // from inside the box's loop.
    EXPECT_TRUE(IsWindow(about->window)) << "the snip was handled while the box was still open";
    dismiss_message_box(*about);
}

TEST_F(OverlayE2E, EscRightClickAndThinDragGiveNoFile) {
    TestWindow window({0, 0, 400, 300}, paint_pattern);
    start("SelectArea");

    ASSERT_NE(open_overlay({350, 250}, {0, 0}), nullptr);
    press_keys({VK_ESCAPE});
    ASSERT_TRUE(overlay_closed()) << "Esc did not close the overlay";

    ASSERT_NE(open_overlay({350, 250}, {0, 0}), nullptr) << "the hotkey was not re-armed after Esc";
    click_at(200, 200, false);
    ASSERT_TRUE(overlay_closed()) << "a right click did not close the overlay";

    ASSERT_NE(open_overlay({350, 250}, {0, 0}), nullptr);
    // The drag is 200 px high, so this shows that one thin side is enough to cancel.
    drag(20, 20, 23, 220);
    ASSERT_TRUE(overlay_closed()) << "a 3 px wide drag did not cancel";

    // One good snip afterwards: it must be the only file, so none of the above saved one.
    ASSERT_NE(open_overlay({350, 250}, {0, 0}), nullptr);
    drag(30, 30, 70, 70);
    ASSERT_TRUE(overlay_closed());
    const testing::DecodedPng png = wait_snip(1);
    EXPECT_EQ(png.width, 40u);
    EXPECT_EQ(snips().size(), 1u);
}

TEST_F(OverlayE2E, SpaceShowsTheMagnifierAndArrowsMoveTheCursor) {
    TestWindow window({0, 0, 400, 300}, paint_pattern);
    start("SelectArea");
    // The cursor starts at a known place, over the window, because the magnifier position and the
    // arrow steps below are measured from it.
    ASSERT_NE(open_overlay({350, 250}, {0, 0}, {200, 150}), nullptr);
    press_keys({VK_SPACE});
    // The accent square in the middle of the zoom: panel at cursor + 28, square at + 63..77.
    EXPECT_TRUE(wait_until([] { return close_to(screen_pixel(200 + 28 + 70, 150 + 28 + 70), RGB(10, 132, 255), 0); }))
        << "no magnifier after Space";
    // Shift counts while it is held when the overlay handles the arrow, as a person holds it.
    key_down(VK_SHIFT);
    press_keys({VK_LEFT});
    POINT p{};
    EXPECT_TRUE(wait_until([&] { return GetCursorPos(&p) && p.x == 190; })) << "Shift+Left moved the cursor to " << p.x;
    // Shift must be up before the next arrow: with it Left moved 10 px, from 200 to 190, and
    // without it Down moves 1 px, from 150 to 151.
    key_up(VK_SHIFT);
    press_keys({VK_DOWN});
    EXPECT_TRUE(wait_until([&] { return GetCursorPos(&p) && p.y == 151; }));
    press_keys({VK_ESCAPE});
    EXPECT_TRUE(overlay_closed());
}

TEST_F(OverlayE2E, WindowSnipGivesExactlyTheWindowFrame) {
    TestWindow window({200, 150, 520, 390}, paint_pattern);
    start("WindowSnip");
    ASSERT_NE(open_overlay({500, 370}, {200, 150}), nullptr);
    click_at(300, 250);
    ASSERT_TRUE(overlay_closed());
    const testing::DecodedPng png = wait_snip(1);
    ASSERT_TRUE(png.error.empty()) << png.error;
    EXPECT_EQ(png.width, 320u);
    EXPECT_EQ(png.height, 240u);
    // Starting at window pixel (0, 0) with a size of 320 x 240 means no border, shadow or
    // background was included.
    EXPECT_TRUE(holds_pattern(png.rgba, true, png.width, png.height, {0, 0}));
}

TEST_F(OverlayE2E, WindowUnderACursorThatNeverMovedIsTakenByAClick) {
    // The cursor rests on the other window, which is hovered from the start, so the dimming is
    // probed on this one instead.
    TestWindow backdrop({0, 0, 180, 140}, paint_pattern);
    TestWindow window({200, 150, 520, 390}, paint_pattern);
    start("WindowSnip");
    ASSERT_NE(open_overlay({100, 75}, {0, 0}, {300, 250}), nullptr);
    mouse_button(true, true);  // no move since the overlay opened
    mouse_button(true, false);
    ASSERT_TRUE(overlay_closed()) << "the click chose nothing";
    const testing::DecodedPng png = wait_snip(1);
    EXPECT_EQ(png.width, 320u);
    EXPECT_EQ(png.height, 240u);
}

TEST_F(OverlayE2E, HybridSnipTakesTheWindowOnAClickAndAnAreaOnADrag) {
    TestWindow window({200, 150, 520, 390}, paint_pattern);
    start("HybridSnip");

    ASSERT_NE(open_overlay({500, 370}, {200, 150}), nullptr);
    settle_at(300, 250);
    mouse_button(true, true);
    settle_at(304, 253);  // within the 5 px threshold: still a click
    mouse_button(true, false);
    ASSERT_TRUE(overlay_closed());
    testing::DecodedPng png = wait_snip(1);
    EXPECT_EQ(png.width, 320u);
    EXPECT_EQ(png.height, 240u);

    ASSERT_NE(open_overlay({500, 370}, {200, 150}), nullptr) << "the hotkey was not re-armed";
    // Starts at (250, 200) in a window placed at (200, 150), so the first pixel is window pixel
    // (50, 50) and the size is 80 x 60.
    drag(250, 200, 330, 260);
    ASSERT_TRUE(overlay_closed());
    // The click's snip is still in the folder, so the drag's file is the second.
    png = wait_snip(2);
    ASSERT_TRUE(png.error.empty()) << png.error;
    EXPECT_EQ(png.width, 80u);
    EXPECT_EQ(png.height, 60u);
    EXPECT_TRUE(holds_pattern(png.rgba, true, png.width, png.height, {50, 50}));
}

}  // namespace
}  // namespace zorvek::e2e
