/*
 * Checks the edge tab's logic without a window: its geometry, its picture, and the state that
 * sentinel_tick and sentinel_highlight change. Time, the enabled flag and the cursor are passed
 * in, so the tests decide what a tick sees. A tick settles the mode, moves alpha at most 32
 * towards the target, and reports alpha or the timer interval when it changed. One SentinelState
 * is carried from step to step, so the order of calls matters.
 */
#include "library/sentinel.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace zorvek {
namespace {

// For this work area the hot zone is {1906, 470, 1920, 570} and the near zone reaches 160 px
// further on each side. So x = 1910 is inside, 1750 lies between 1746 and 1906, and 1000 is
// outside both.
const IRect WORK{0, 0, 1920, 1040};
const IPoint IN_ZONE{1910, 520};
const IPoint NEAR_ZONE{1750, 520};
const IPoint FAR_AWAY{1000, 520};

SentinelState new_tab() {
    SentinelState s;
    s.zone = sentinel_geometry(WORK).zone;
    s.bitmap_ready = true;
    return s;
}

// Ticks until the alpha stops changing; the alphas shown, one per tick.
std::vector<int> fade(SentinelState& s, std::uint64_t now, bool enabled, std::optional<IPoint> cursor) {
    std::vector<int> shown;
    // The longest fade here, 0 to 245, takes eight steps; the limit ends the loop if alpha does
    // not settle.
    for (int i = 0; i < 20; ++i) {
        const SentinelTick tick = sentinel_tick(s, now, enabled, cursor);
        if (!tick.new_alpha) break;
        shown.push_back(*tick.new_alpha);
    }
    return shown;
}

// The window is 18 by 64 px, centred on y = 520, with its last 4 px past the right edge. In the
// second case -1001 / 2 gives -500, so the top is -500 - 32 = -532; rounding down would give -533.
TEST(SentinelGeometryTest, TabHotZoneAndNearZoneFollowTheWorkArea) {
    const SentinelGeometry g = sentinel_geometry(WORK);
    EXPECT_EQ(g.window, (IRect{1906, 488, 1924, 552}));
    EXPECT_EQ(g.zone, (IRect{1906, 470, 1920, 570}));
    EXPECT_EQ(g.near_zone, (IRect{1746, 310, 2080, 730}));
    // The middle truncates toward zero, also above the origin.
    EXPECT_EQ(sentinel_geometry({-1920, -1001, 0, 0}).window, (IRect{-14, -532, 4, -468}));
}

TEST(SentinelPicture, WhiteRoundedBodyWithADarkChevron) {
    const std::vector<std::uint8_t> p = draw_sentinel_picture();
    ASSERT_EQ(p.size(), std::size_t{18 * 64 * 4});
    // Rows are 18 pixels of four bytes in the order blue, green, red, alpha, hence the 36 at index
    // 0 of the stroke.
    auto at = [&](int x, int y) { return &p[(std::size_t(y) * 18 + x) * 4]; };
    EXPECT_EQ(at(0, 0)[3], 27) << "rounded corner";
    EXPECT_EQ(at(8, 0)[3], 235) << "top edge";
    EXPECT_EQ(at(17, 0)[3], 0) << "outside the body";
    EXPECT_EQ(at(8, 10)[0], 235) << "premultiplied white";
    EXPECT_EQ(at(8, 10)[2], 235);
    // On the chevron's upper stroke: RGB(32, 32, 36), fully covered.
    const std::uint8_t* stroke = at(10, 28);
    EXPECT_EQ(stroke[3], 255);
    EXPECT_EQ(stroke[0], 36);
    EXPECT_EQ(stroke[1], 32);
    EXPECT_EQ(stroke[2], 32);
    // Every pixel stays premultiplied.
    for (std::size_t i = 0; i < p.size(); i += 4)
        ASSERT_TRUE(p[i] <= p[i + 3] && p[i + 1] <= p[i + 3] && p[i + 2] <= p[i + 3]) << "pixel " << i / 4;
}

TEST(SentinelFade, HoverFadesInWithinSevenTicksAndOutWhenTheCursorLeaves) {
    SentinelState s = new_tab();
    // Six steps of 32 reach 192 and the seventh is cut to 18 to stop at 210; on the way out the
    // last step is 18 again, down to 0.
    EXPECT_EQ(fade(s, 0, true, IN_ZONE), (std::vector<int>{32, 64, 96, 128, 160, 192, 210}));
    EXPECT_EQ(s.mode, SentinelMode::Hover);
    EXPECT_EQ(s.target_alpha, 210);
    EXPECT_EQ(fade(s, 0, true, FAR_AWAY), (std::vector<int>{178, 146, 114, 82, 50, 18, 0}));
    EXPECT_EQ(s.mode, SentinelMode::Hidden);
    // A cursor that cannot be read counts as outside.
    fade(s, 0, true, IN_ZONE);
    sentinel_tick(s, 0, true, std::nullopt);
    EXPECT_EQ(s.mode, SentinelMode::Hidden);
}

TEST(SentinelFade, HighlightShowsFor3000MillisecondsThenFadesOrStaysForTheCursor) {
    SentinelState s = new_tab();
    sentinel_highlight(s, 10'000);
    EXPECT_EQ(s.target_alpha, 245);
    EXPECT_EQ(fade(s, 10'050, true, FAR_AWAY), (std::vector<int>{32, 64, 96, 128, 160, 192, 224, 245}));
    sentinel_tick(s, 12'999, true, FAR_AWAY);
    EXPECT_EQ(s.mode, SentinelMode::Highlight);
    // Exactly 3000 ms have passed, so this tick both hides the tab and takes the first step down,
    // 245 - 32 = 213.
    const SentinelTick ended = sentinel_tick(s, 13'000, true, FAR_AWAY);
    EXPECT_EQ(s.mode, SentinelMode::Hidden);
    EXPECT_EQ(ended.new_alpha, std::optional<std::uint8_t>(213));

    // With the cursor on the tab when the highlight ends, the same tick makes it a hover.
    SentinelState hovered = new_tab();
    sentinel_highlight(hovered, 10'000);
    fade(hovered, 10'000, true, IN_ZONE);
    // Alpha drops from 245 to 213 in this tick, which leaves one step of 3 for the fade below.
    sentinel_tick(hovered, 13'000, true, IN_ZONE);
    EXPECT_EQ(hovered.mode, SentinelMode::Hover);
    EXPECT_EQ(fade(hovered, 13'050, true, IN_ZONE), (std::vector<int>{210}));

    // A clock that went back counts as no time passed.
    SentinelState early = new_tab();
    sentinel_highlight(early, 10'000);
    // Unsigned 9'000 - 10'000 would wrap to a huge elapsed time and end the highlight at once.
    sentinel_tick(early, 9'000, true, FAR_AWAY);
    EXPECT_EQ(early.mode, SentinelMode::Highlight);
}

TEST(SentinelFade, GalleryOpenStaysLitWhateverTheCursorDoes) {
    SentinelState s = new_tab();
    s.mode = SentinelMode::GalleryOpen;
    s.target_alpha = 245;
    fade(s, 0, true, FAR_AWAY);
    EXPECT_EQ(s.alpha, 245);
    sentinel_tick(s, 100'000, false, std::nullopt);
    EXPECT_EQ(s.mode, SentinelMode::GalleryOpen);
    EXPECT_EQ(s.target_alpha, 245);
}

TEST(SentinelFade, TurnedOffTheTabIgnoresTheCursor) {
    SentinelState s = new_tab();
    fade(s, 0, true, IN_ZONE);
    ASSERT_EQ(s.mode, SentinelMode::Hover);
    sentinel_tick(s, 0, false, IN_ZONE);
    EXPECT_EQ(s.mode, SentinelMode::Hidden);
    EXPECT_EQ(s.target_alpha, 0);
    fade(s, 0, false, IN_ZONE);
    EXPECT_EQ(s.alpha, 0);
    EXPECT_EQ(s.timer_interval_ms, SENTINEL_SLOW_MS) << "nothing to expect while turned off";
}

TEST(SentinelTimer, SlowsDownWhileHiddenAndFarAndSpeedsUpNearby) {
    SentinelState s = new_tab();
    EXPECT_EQ(sentinel_tick(s, 0, true, FAR_AWAY).new_interval, std::optional<std::uint32_t>(250));
    EXPECT_EQ(sentinel_tick(s, 0, true, FAR_AWAY).new_interval, std::nullopt) << "set once";
    EXPECT_EQ(sentinel_tick(s, 0, true, NEAR_ZONE).new_interval, std::optional<std::uint32_t>(50));
    EXPECT_EQ(s.mode, SentinelMode::Hidden);

    // Still fading out: fast until the alpha has reached 0.
    s.alpha = 20;
    // This tick takes alpha from 20 to 0 but still keeps 50 ms; the slow interval comes with the
    // next one, which starts from 0.
    EXPECT_EQ(sentinel_tick(s, 0, true, FAR_AWAY).new_interval, std::nullopt);
    EXPECT_EQ(sentinel_tick(s, 0, true, FAR_AWAY).new_interval, std::optional<std::uint32_t>(250));

    // A highlight while slow restarts the timer at 50 ms; while fast it does not.
    EXPECT_TRUE(sentinel_highlight(s, 0));
    EXPECT_EQ(s.timer_interval_ms, 50u);
    EXPECT_FALSE(sentinel_highlight(s, 0));
}

}  // namespace
}  // namespace zorvek
