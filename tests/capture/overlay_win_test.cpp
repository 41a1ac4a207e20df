/*
 * Opens real overlay windows over a known bitmap, drives them with synthetic mouse and key
 * messages, and checks pixels read back from the screen and the selection handed out. The
 * fixture's open creates the window and waits until it reports itself painted, so the pixel checks
 * that follow have something to read. Input is delivered synchronously and repainted at once,
 * while results arrive as messages the overlay posts to itself, which the tests take off the queue
 * before asking for the selection. Mouse and pixel positions are relative to the window, whereas
 * window entries and selections are in screen coordinates, 100 more on both axes for the default
 * bitmap.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "gdiplus_session_win.hpp"
#include "base/gfx.hpp"
#include "capture/overlay_win.hpp"
#include "test_bitmaps.hpp"

namespace zorvek {
namespace {

// A frozen screen whose pixel (x, y) is red 200, green y, blue x (both mod 256).
Bitmap pattern_bitmap(std::uint32_t w, std::uint32_t h, std::int32_t x, std::int32_t y) {
    return gradient_bitmap(w, h, x, y, 200);
}

// The condition is tested before the deadline and before any message is dispatched, so one that
// already holds returns true at once and leaves the queue untouched.
bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        // Sleeps until new input arrives but at most 10 ms, so a condition that changes without a
        // message is still noticed and the deadline is still checked.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
    return true;
}

class OverlayWin : public ::testing::Test {
protected:
    Bitmap bitmap;
    HWND window = nullptr;

    // The default bitmap is 400x300 with its origin at screen (100, 100), so window position (10,
    // 10) is screen (110, 110).
    void open(CaptureMode mode, std::vector<WindowEntry> windows = {}, Bitmap b = pattern_bitmap(400, 300, 100, 100)) {
        test_support::ensure_gdiplus();
        // Keep the real pointer away from the window so that only the test's own mouse messages count.
        SetCursorPos(1900, 1060);
        bitmap = std::move(b);
        window = create_overlay(bitmap, mode, std::move(windows));
        ASSERT_NE(window, nullptr);
        // Creation alone does not mean the content is on screen; without this wait a test could
        // read pixels before the first paint.
        ASSERT_TRUE(pump_until([] { return overlay_paint_state() == OverlayPaintState::Painted; }));
    }
    void TearDown() override {
        if (window) destroy_overlay(window);
        pump_until([] { return true; });
    }
    // SendMessageW runs the window procedure before it returns, and UpdateWindow then paints any
    // invalid area immediately, so pixel() can be called on the next line. Only the button-down
    // message carries MK_LBUTTON; the moves of a drag are sent without it.
    void send(UINT message, int x, int y) {
        SendMessageW(window, message, message == WM_LBUTTONDOWN ? MK_LBUTTON : 0, MAKELPARAM(x, y));
        UpdateWindow(window);
    }
    void key(UINT vk) {
        SendMessageW(window, WM_KEYDOWN, vk, 0);
        UpdateWindow(window);
    }
    // Reads what is actually in the window, in client coordinates, rather than what the overlay
    // meant to draw.
    COLORREF pixel(int x, int y) {
        HDC dc = GetDC(window);
        const COLORREF c = GetPixel(dc, x, y);
        ReleaseDC(window, dc);
        return c;
    }
    // Waits for the message the overlay posts to itself, and removes it.
    bool posted(UINT message) {
        MSG msg;
        // The filter admits only this message for this window. Since pump_until evaluates the
        // condition first, a message already posted during send() is removed here before the
        // general loop could dispatch it to the overlay.
        return pump_until([&] { return PeekMessageW(&msg, window, message, message, PM_REMOVE) != 0; },
                          std::chrono::seconds(2));
    }
};

::testing::AssertionResult matches(COLORREF actual, COLORREF expected, int tolerance = 3) {
    const int dr = std::abs(GetRValue(actual) - GetRValue(expected));
    const int dg = std::abs(GetGValue(actual) - GetGValue(expected));
    const int db = std::abs(GetBValue(actual) - GetBValue(expected));
    if (dr <= tolerance && dg <= tolerance && db <= tolerance) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel is RGB(" << int{GetRValue(actual)} << ", " << int{GetGValue(actual)}
                                         << ", " << int{GetBValue(actual)} << "), expected RGB("
                                         << int{GetRValue(expected)} << ", " << int{GetGValue(expected)} << ", "
                                         << int{GetBValue(expected)} << ")";
}

// The frozen pixel darkened by the veil (black at alpha 0x66).
COLORREF dimmed(int x, int y) {
    // The veil leaves 153/255 of each channel: at (300, 200) red 200 becomes 120, green 200
    // becomes 120, and blue 300 & 255 = 44 becomes 26.
    auto dim = [](int v) { return static_cast<BYTE>(v * (255 - 0x66) / 255); };
    return RGB(dim(200), dim(y & 255), dim(x & 255));
}

TEST_F(OverlayWin, DragShowsTheFrozenPixelsUndimmedInsideFramesAndReportsScreenPixels) {
    open(CaptureMode::SelectArea);
    EXPECT_EQ(overlay_hwnd.load(), window);
    EXPECT_TRUE(matches(pixel(300, 200), dimmed(300, 200)));

    send(WM_LBUTTONDOWN, 10, 10);
    send(WM_MOUSEMOVE, 110, 60);
    EXPECT_TRUE(matches(pixel(60, 35), RGB(200, 35, 60), 0)) << "inside the selection";
    EXPECT_TRUE(matches(pixel(108, 35), RGB(0, 0, 0), 0)) << "inner frame";
    EXPECT_TRUE(matches(pixel(110, 35), RGB(0, 0, 0), 0)) << "outer frame";
    EXPECT_TRUE(matches(pixel(150, 35), dimmed(150, 35))) << "outside the selection";
    EXPECT_TRUE(matches(pixel(15, 84), theme_colorref(24))) << "size label below the selection near the top";

    send(WM_LBUTTONUP, 110, 60);
    ASSERT_TRUE(posted(WM_OVERLAY_DONE));
    // The drag from (10, 10) to (110, 60) comes back shifted by the bitmap origin of (100, 100).
    EXPECT_EQ(take_overlay_selection(), (IRect{110, 110, 210, 160}));
    EXPECT_EQ(take_overlay_selection(), std::nullopt) << "the selection is taken once";
}

TEST_F(OverlayWin, SmallDragAndRightClickCancel) {
    open(CaptureMode::SelectArea);
    send(WM_LBUTTONDOWN, 10, 10);
    // The drag is 200 px tall but only 3 px wide, so one short side is enough to cancel it.
    send(WM_MOUSEMOVE, 13, 210);
    send(WM_LBUTTONUP, 13, 210);
    EXPECT_TRUE(posted(WM_OVERLAY_CANCEL));
    EXPECT_EQ(take_overlay_selection(), std::nullopt);
    send(WM_RBUTTONDOWN, 50, 50);
    EXPECT_TRUE(posted(WM_OVERLAY_CANCEL));
}

TEST_F(OverlayWin, HoveredWindowIsFramedInAccentAndChosenByAClick) {
    // In window coordinates the first entry covers (50, 100) to (250, 230) and the second the
    // whole bitmap. The pointer at (100, 150) is inside both, so the test shows that the earlier
    // entry wins.
    open(CaptureMode::WindowSnip, {{u"Quarterly report", {150, 200, 350, 330}}, {u"", {100, 100, 500, 400}}});
    send(WM_MOUSEMOVE, 100, 150);
    EXPECT_TRUE(matches(pixel(100, 150), RGB(200, 150, 100), 0)) << "hovered window undimmed";
    EXPECT_TRUE(matches(pixel(50, 150), theme_colorref(26), 0)) << "accent frame, 3 px wide, on the left edge";
    EXPECT_TRUE(matches(pixel(200, 150), RGB(200, 150, 200), 0));
    EXPECT_TRUE(matches(pixel(300, 150), dimmed(300, 150))) << "the window below is not shown";
    send(WM_LBUTTONDOWN, 100, 150);
    // The button-down alone completes the choice here; no button-up is sent.
    ASSERT_TRUE(posted(WM_OVERLAY_DONE));
    EXPECT_EQ(take_overlay_selection(), (IRect{150, 200, 350, 330}));
}

TEST_F(OverlayWin, MagnifierShowsTheZoomedPixelsTheAccentCentreAndTheSwatch) {
    open(CaptureMode::SelectArea);
    key(VK_SPACE);
    send(WM_MOUSEMOVE, 100, 80);
    const MagnifierLayout m = magnifier_layout({100, 80}, 400, 300);
    // Source cell (0, 0) is bitmap pixel (95, 75), stretched 13.2 times.
    EXPECT_TRUE(matches(pixel(m.zoom.left + 3, m.zoom.top + 3), RGB(200, 75, 95), 0));
    // The last cell is bitmap pixel (104, 84), so the zoom spans 10 cells each way, from 95 to 104
    // and from 75 to 84.
    EXPECT_TRUE(matches(pixel(m.zoom.right - 3, m.zoom.bottom - 3), RGB(200, 84, 104), 0));
    EXPECT_TRUE(matches(pixel(m.centre.left + 7, m.centre.top + 7), theme_colorref(22), 0));
    EXPECT_TRUE(matches(pixel(m.swatch.left + 5, m.swatch.top + 5), RGB(200, 80, 100), 0));

    // No mouse move follows this key press, so the toggle itself has to trigger the repaint.
    key(VK_SPACE);
    EXPECT_TRUE(matches(pixel(m.centre.left + 7, m.centre.top + 7), dimmed(m.centre.left + 7, m.centre.top + 7)))
        << "turning the magnifier off repaints what it covered";
}

TEST_F(OverlayWin, ClosedOverlayIgnoresInputAndASecondOverlayOpens) {
    open(CaptureMode::SelectArea);
    HWND first = window;
    destroy_overlay(first);
    // Keeps TearDown from destroying the same window twice.
    window = nullptr;
    EXPECT_EQ(overlay_hwnd.load(), nullptr);
    EXPECT_EQ(overlay_paint_state(), OverlayPaintState::Closed);
    EXPECT_FALSE(IsWindow(first));

    open(CaptureMode::HybridSnip);
    EXPECT_EQ(overlay_hwnd.load(), window);
}

// Saves how the overlay looks with a hovered window and the magnifier on, for a person to look at.
TEST_F(OverlayWin, SavesAScreenshotWithTheMagnifierOn) {
    Bitmap scene;
    scene.width = 1920;
    scene.height = 1080;
    scene.pixels.resize(std::size_t{1920} * 1080 * 4);
    for (std::uint32_t y = 0; y < 1080; ++y)
        for (std::uint32_t x = 0; x < 1920; ++x) {
            std::uint8_t* p = scene.pixels.data() + (std::size_t{y} * 1920 + x) * 4;
            const bool in_window = x >= 300 && x < 1100 && y >= 200 && y < 700;
            const bool stripe = in_window && y >= 200 && y < 236;
            // The fake window has a dark 36-row title bar above a checkerboard of 40 px squares,
            // which gives the magnifier edges to enlarge. The background ramps stay within a byte:
            // 120 + 1919 / 30 is 183 and 80 + 1079 / 20 is 133.
            p[0] = static_cast<std::uint8_t>(stripe ? 60 : in_window ? ((x / 40 + y / 40) % 2 ? 250 : 225) : 120 + x / 30);
            p[1] = static_cast<std::uint8_t>(stripe ? 60 : in_window ? 245 : 80 + y / 20);
            p[2] = static_cast<std::uint8_t>(stripe ? 60 : in_window ? 240 : 40);
            p[3] = 255;
        }
    open(CaptureMode::WindowSnip, {{u"Quarterly report - Notes", {300, 200, 1100, 700}}}, std::move(scene));
    // open() parked the real pointer in a corner; it is moved to the spot the message below
    // reports, so that both agree.
    SetCursorPos(720, 440);
    send(WM_MOUSEMOVE, 720, 440);
    key(VK_SPACE);

    RECT client{};
    GetClientRect(window, &client);
    HDC dc = GetDC(window);
    HDC mem = CreateCompatibleDC(dc);
    HBITMAP shot = CreateCompatibleBitmap(dc, client.right, client.bottom);
    HGDIOBJ old = SelectObject(mem, shot);
    BitBlt(mem, 0, 0, client.right, client.bottom, dc, 0, 0, SRCCOPY);
    // GDI+ must not be given a bitmap that is still selected into a device context, so it is
    // deselected before the image is built from it.
    SelectObject(mem, old);
    DeleteDC(mem);
    ReleaseDC(window, dc);

    wchar_t exe[MAX_PATH];
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    const std::filesystem::path dir = std::filesystem::path(exe).parent_path() / L"artifacts";
    std::filesystem::create_directories(dir);
    const std::wstring path = (dir / L"overlay-magnifier.png").wstring();

    CLSID png{};
    CLSIDFromString(L"{557CF406-1A04-11D3-9A73-0000F81EF32E}", &png);
    {
        // The inner scope destroys the GDI+ image before the GDI bitmap it was made from is
        // deleted.
        Gdiplus::Bitmap image(shot, nullptr);
        EXPECT_EQ(image.Save(path.c_str(), &png, nullptr), Gdiplus::Ok);
    }
    DeleteObject(shot);
    EXPECT_TRUE(std::filesystem::exists(dir / L"overlay-magnifier.png"));
}

}  // namespace
}  // namespace zorvek
