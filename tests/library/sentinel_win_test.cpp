/*
 * Drives the real edge tab window on the test's own thread: the tests move the cursor or send
 * messages, then pump until the window's timer has brought the expected state. What a fade shows
 * is read from the property the window publishes, the rest from sentinel_state. The cursor and
 * gallery_feature_enabled outlive a test, so SetUp and TearDown both reset them.
 */
#include "library/sentinel_win.hpp"

#include <gtest/gtest.h>

#include "shell/app_win.hpp"
#include "library/layered_win.hpp"
#include "library_files_win.hpp"

namespace zorvek {
namespace {

using namespace std::chrono_literals;
using testing::pump_until;

int count_windows_of_class(const wchar_t* cls) {
    struct Search {
        const wchar_t* cls;
        int count = 0;
    } search{cls};
    // The lambda captures nothing so that it converts to a plain callback; its state travels
    // through LPARAM, which may point to a local because the enumeration ends before the call
    // returns.
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM lparam) -> BOOL {
            auto* s = reinterpret_cast<Search*>(lparam);
            wchar_t name[64];
            GetClassNameW(window, name, 64);
            if (wcscmp(name, s->cls) == 0) ++s->count;
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.count;
}

class EdgeTab : public ::testing::Test {
protected:
    void SetUp() override {
        MSG msg;
        // Peeking makes the system create this thread's message queue, so that messages can be
        // posted to its id from here on.
        PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
        gallery_feature_enabled = true;
        SetCursorPos(900, 500);
        create_sentinel(GetCurrentThreadId());
        ASSERT_NE(sentinel_window(), nullptr);
        geometry_ = sentinel_geometry(primary_work_area());
    }
    void TearDown() override {
        SetCursorPos(900, 500);
        gallery_feature_enabled = true;
    }
    const SentinelState& tab() const { return *sentinel_state(); }
    // Waits until the published state says what the tab shows.
    bool shows(SentinelMode mode, int alpha, std::chrono::milliseconds timeout = 2000ms) {
        return pump_until(
            [&] {
                auto p = read_sentinel_property(sentinel_window());
                return p && p->mode == mode && p->alpha == alpha;
            },
            timeout);
    }
    SentinelGeometry geometry_;
};

TEST_F(EdgeTab, OneNeverActivatedTopmostWindowAtTheWorkAreasRightEdge) {
    // SetUp has already created the tab; a second call must not add another window.
    create_sentinel(GetCurrentThreadId());
    EXPECT_EQ(count_windows_of_class(SENTINEL_CLASS), 1);
    const HWND window = sentinel_window();
    RECT r;
    ASSERT_TRUE(GetWindowRect(window, &r));
    EXPECT_EQ((IRect{r.left, r.top, r.right, r.bottom}), geometry_.window);
    EXPECT_TRUE(IsWindowVisible(window));
    const LONG_PTR ex = GetWindowLongPtrW(window, GWL_EXSTYLE);
    for (LONG_PTR flag : {LONG_PTR(WS_EX_NOACTIVATE), LONG_PTR(WS_EX_LAYERED), LONG_PTR(WS_EX_TOOLWINDOW), LONG_PTR(WS_EX_TOPMOST)})
        EXPECT_TRUE(ex & flag) << std::hex << flag;
    EXPECT_EQ(GetWindowLongPtrW(window, GWL_STYLE) & WS_POPUP, WS_POPUP);
    EXPECT_EQ(tab().zone, geometry_.zone);
    EXPECT_EQ(tab().mode, SentinelMode::Hidden);
    EXPECT_EQ(tab().alpha, 0);
}

TEST_F(EdgeTab, FadesInWhileTheCursorIsInTheHotZoneAndOutWhenItLeaves) {
    SetCursorPos(geometry_.zone.left + 4, (geometry_.zone.top + geometry_.zone.bottom) / 2);
    EXPECT_TRUE(shows(SentinelMode::Hover, 210));
    EXPECT_EQ(tab().target_alpha, 210);
    EXPECT_EQ(tab().timer_interval_ms, 50u);
    SetCursorPos(900, 500);
    EXPECT_TRUE(shows(SentinelMode::Hidden, 0));
    // The slow interval follows one tick after alpha has reached 0, so it needs a wait of its own.
    EXPECT_TRUE(pump_until([&] { return tab().timer_interval_ms == 250; }, 1000ms)) << "far away it slows down";
    // Left of the hot zone but within the near zone: the timer speeds up without a hover. A slow
    // timer may take 250 ms to notice.
    SetCursorPos(geometry_.near_zone.left + 5, geometry_.zone.top);
    EXPECT_TRUE(pump_until([&] { return tab().timer_interval_ms == 50; }, 1000ms)) << "nearby it speeds up";
}

TEST_F(EdgeTab, HighlightLightsTheTabAndAClickAsksForTheGallery) {
    highlight_sentinel(GetCurrentThreadId());
    EXPECT_EQ(tab().mode, SentinelMode::Highlight);
    EXPECT_EQ(tab().target_alpha, 245);
    // Eight ticks of 50 ms, about 400 ms, so the highlight's 3000 ms are far from over.
    EXPECT_TRUE(shows(SentinelMode::Highlight, 245));

    testing::MainMessageRecorder main_loop;
    SendMessageW(sentinel_window(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(8, 32));
    EXPECT_EQ(main_loop.take(), std::vector<UINT>{WM_GALLERY_SHOW});

    // Turned off: the click asks for nothing and a hover ends at the next tick.
    gallery_feature_enabled = false;
    SendMessageW(sentinel_window(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(8, 32));
    EXPECT_TRUE(main_loop.take().empty());
    // Sets a hover by hand, and the cursor then goes into the hot zone, so the disabled flag is
    // what hides the tab.
    set_sentinel_mode(SentinelMode::Hover, 210);
    SetCursorPos(geometry_.zone.left + 4, (geometry_.zone.top + geometry_.zone.bottom) / 2);
    EXPECT_TRUE(shows(SentinelMode::Hidden, 0));
}

TEST_F(EdgeTab, DisplayChangeMovesTheTabToTheWorkArea) {
    SetWindowPos(sentinel_window(), nullptr, 10, 10, 18, 64, SWP_NOZORDER | SWP_NOACTIVATE);
    // The expected place is the work area measured in SetUp, not the size in this message.
    // SendMessageW returns after the window has handled it, so no pumping is needed.
    SendMessageW(sentinel_window(), WM_DISPLAYCHANGE, 32, MAKELPARAM(1920, 1080));
    RECT r;
    GetWindowRect(sentinel_window(), &r);
    EXPECT_EQ((IRect{r.left, r.top, r.right, r.bottom}), geometry_.window);
}

}  // namespace
}  // namespace zorvek
