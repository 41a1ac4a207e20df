/*
 * Tests the capture overlay's logic without a window: mouse and key events go in as plain calls
 * that change a state, and the actions they return say what a window would have to do, such as
 * repaint, capture the mouse or finish. A finished selection is written to a separate object in
 * screen pixels, while events and painting use client pixels measured from the overlay's corner.
 * The later tests check the layout of hint, labels and magnifier, the areas to repaint and the
 * dimming of the frozen picture. Expected rectangles have exclusive right and bottom edges.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "capture/overlay.hpp"
#include "test_bitmaps.hpp"

namespace zorvek {

// Readable failure messages for the geometry types.
void PrintTo(const IRect& r, std::ostream* os) {
    *os << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}
// Googletest finds these printers through the namespace of their argument type, so they stand in
// `zorvek` itself and not in the unnamed namespace below.
void PrintTo(const IPoint& p, std::ostream* os) { *os << "(" << p.x << ", " << p.y << ")"; }

namespace {

// Bundles a frozen picture with the state and selection that belong to it. The helpers take client
// coordinates and pass back the actions of the call they wrap.
struct Overlay {
    Bitmap bitmap;
    OverlayState state;
    OverlaySelection selection;

    Overlay(CaptureMode mode, std::vector<WindowEntry> windows = {}, Bitmap b = gradient_bitmap(400, 300))
        : bitmap(std::move(b)) {
        // The monitor is taken to be exactly the area of the bitmap, in screen pixels, so moving
        // the bitmap's origin moves the whole overlay to another monitor.
        const IRect monitor{bitmap.x, bitmap.y, bitmap.x + static_cast<std::int32_t>(bitmap.width),
                            bitmap.y + static_cast<std::int32_t>(bitmap.height)};
        reset_overlay_state(state, selection, bitmap, mode, std::move(windows), monitor);
    }
    OverlayActions move(std::int32_t x, std::int32_t y) { return overlay_mouse_move(state, {x, y}); }
    OverlayActions down(std::int32_t x, std::int32_t y) { return overlay_left_down(state, selection, {x, y}); }
    OverlayActions up() { return overlay_left_up(state, selection); }
    // A full press, move and release, as the window would see it.
    OverlayActions drag(IPoint from, IPoint to) {
        down(from.x, from.y);
        move(to.x, to.y);
        return up();
    }
};

// Two overlapping windows, the first (topmost) inside the second.
std::vector<WindowEntry> two_windows() {
    // The order is the stacking order, topmost first, and the hit tests depend on it: (60, 60)
    // lies in both rectangles and must give the first.
    return {{u"Front", {50, 50, 150, 120}}, {u"Back", {20, 20, 300, 250}}};
}

TEST(OverlayDrag, SelectionNeedsFourPixelsInBothDirections) {
    struct Case {
        const char* name;
        IPoint from, to;
        bool done;
        IRect rect;
    };
    // Sizes are plain differences of the coordinates: from 10 to 13 is 3 and too small, from 10 to
    // 14 is 4 and just enough. Both directions must reach 4, so 3 x 200 fails despite its length.
    const Case cases[] = {
        {"3 x 200 cancels", {10, 10}, {13, 210}, false, {}},
        {"200 x 3 cancels", {10, 10}, {210, 13}, false, {}},
        {"4 x 4 succeeds", {10, 10}, {14, 14}, true, {10, 10, 14, 14}},
        {"a plain click cancels", {10, 10}, {10, 10}, false, {}},
        {"reversed drag is normalised", {110, 60}, {10, 10}, true, {10, 10, 110, 60}},
        {"up-right drag is normalised", {10, 60}, {110, 10}, true, {10, 10, 110, 60}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Overlay o(CaptureMode::SelectArea);
        // This press is made on its own to see that it asks for the mouse capture; `drag` then
        // presses again at the same point.
        const OverlayActions down = o.down(c.from.x, c.from.y);
        EXPECT_TRUE(down.capture_mouse);
        const OverlayActions up = o.drag(c.from, c.to);
        EXPECT_TRUE(up.release_capture);
        EXPECT_EQ(up.post_done, c.done);
        EXPECT_EQ(up.post_cancel, !c.done);
        EXPECT_EQ(o.selection.ready, c.done);
        // The rectangle is compared only after a success, as a cancelled drag promises nothing
        // about it.
        if (c.done) {
            EXPECT_EQ(o.selection.rect, c.rect);
        }
        EXPECT_FALSE(o.state.dragging);
    }
}

TEST(OverlayDrag, SelectionIsInScreenPixelsOnAMonitorLeftOfThePrimary) {
    Overlay o(CaptureMode::SelectArea, {}, gradient_bitmap(400, 300, -1920, 0));
    const OverlayActions up = o.drag({10, 10}, {110, 60});
    ASSERT_TRUE(up.post_done);
    // Client pixels plus the overlay's origin: 10 - 1920 = -1910 and 110 - 1920 = -1810; the rows
    // stay as they are because the origin's y is 0.
    EXPECT_EQ(o.selection.rect, (IRect{-1910, 10, -1810, 60}));
}

TEST(OverlayDrag, SelectionShowsOnlyAfterTheFirstMoveAndHidesTheHint) {
    Overlay o(CaptureMode::SelectArea);
    EXPECT_TRUE(hint_visible(o.state));
    o.down(10, 10);
    EXPECT_FALSE(o.state.selection_shown);
    EXPECT_FALSE(hint_visible(o.state));  // pressed but not moved: the pill is already gone
    // The first move gives the selection a size, and only then is there a rectangle to draw.
    EXPECT_TRUE(o.move(30, 40).invalidate);
    EXPECT_TRUE(o.state.selection_shown);
    EXPECT_EQ(selection_rect(o.state), (IRect{10, 10, 30, 40}));
}

TEST(OverlayWindowMode, ClickChoosesTheUppermostWindowUnderTheCursor) {
    struct Case {
        const char* name;
        IPoint at;
        bool done;
        IRect rect;
    };
    // x = 150 is the front window's exclusive right edge, so a click there already belongs to the
    // window behind it.
    const Case cases[] = {
        {"inside both: the upper one", {60, 60}, true, {50, 50, 150, 120}},
        {"only in the back window", {200, 200}, true, {20, 20, 300, 250}},
        {"the right edge is outside the front window", {150, 60}, true, {20, 20, 300, 250}},
        {"desktop background does nothing", {350, 280}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Overlay o(CaptureMode::WindowSnip, two_windows());
        // Moved to the point first, as a real cursor would be, so the window under it is hovered
        // before the click.
        o.move(c.at.x, c.at.y);
        const OverlayActions act = o.down(c.at.x, c.at.y);
        EXPECT_EQ(act.post_done, c.done);
        // A click on the bare desktop neither finishes nor cancels, so the overlay stays open for
        // another try.
        EXPECT_FALSE(act.post_cancel);
        // Window mode decides on the press itself, so it has no drag to follow and no need to
        // capture the mouse.
        EXPECT_FALSE(act.capture_mouse);
        EXPECT_EQ(o.selection.ready, c.done);
        if (c.done) {
            EXPECT_EQ(o.selection.rect, c.rect);
        }
    }
}

TEST(OverlayWindowMode, HoverHitTestsTheFrozenListInScreenPixels) {
    // The overlay starts at (-1920, 0): client (60, 60) is screen (-1860, 60).
    Overlay o(CaptureMode::WindowSnip, {{u"Left", {-1900, 40, -1800, 100}}}, gradient_bitmap(400, 300, -1920, 0));
    EXPECT_TRUE(o.move(60, 60).invalidate);
    ASSERT_TRUE(o.state.hovered.has_value());
    // Back from screen to client pixels: -1900 + 1920 = 20 and -1800 + 1920 = 120, the form in
    // which the frame is painted.
    EXPECT_EQ(hovered_client_rect(o.state), (IRect{20, 40, 120, 100}));
    EXPECT_FALSE(o.move(61, 61).invalidate);  // same window: nothing to repaint
    EXPECT_TRUE(o.move(300, 200).invalidate);  // left it
    EXPECT_FALSE(o.state.hovered.has_value());
    // With the magnifier on, even a move that changes no hovered window needs a repaint, because
    // the panel travels with the cursor.
    o.state.magnifier = true;
    EXPECT_TRUE(o.move(301, 200).invalidate);  // the magnifier follows every move
}

TEST(OverlayHybrid, FivePixelsKeepWindowModeSixStartADrag) {
    struct Case {
        const char* name;
        IPoint to;
        bool dragging;
    };
    // Each axis is measured by itself: 5 left and 5 up is about 7 pixels in a straight line but
    // still counts as a click, while 6 along one axis starts a drag.
    const Case cases[] = {
        {"5 px right", {105, 100}, false},
        {"5 px up-left", {95, 95}, false},
        {"6 px right", {106, 100}, true},
        {"6 px down", {100, 106}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Overlay o(CaptureMode::HybridSnip, two_windows());
        o.move(100, 100);
        // Index 0 is the front window, which contains (100, 100).
        ASSERT_EQ(o.state.hovered, std::optional<std::size_t>{0});
        EXPECT_TRUE(o.down(100, 100).capture_mouse);
        // A press that has not moved yet: the window stays hovered, the hint goes.
        EXPECT_TRUE(o.state.hovered.has_value());
        EXPECT_FALSE(hint_visible(o.state));
        o.move(c.to.x, c.to.y);
        EXPECT_EQ(o.state.dragging, c.dragging);
        EXPECT_EQ(o.state.selection_shown, c.dragging);
        // Starting a drag gives up the hovered window, so a release can never choose both a window
        // and an area.
        EXPECT_EQ(o.state.hovered.has_value(), !c.dragging);
        const OverlayActions up = o.up();
        EXPECT_TRUE(up.release_capture);
        if (!c.dragging) {
            EXPECT_TRUE(up.post_done);
            // Below the threshold the release acts as a click and takes the whole hovered window,
            // not the few pixels moved.
            EXPECT_EQ(o.selection.rect, (IRect{50, 50, 150, 120}));
        } else {
            EXPECT_TRUE(up.post_cancel);  // 6 x 0 is below the 4 x 4 minimum
        }
    }
}

TEST(OverlayHybrid, ADragPastTheThresholdSelectsAnAreaAndStaysADrag) {
    Overlay o(CaptureMode::HybridSnip, two_windows());
    o.move(100, 100);
    o.down(100, 100);
    o.move(160, 150);
    o.move(102, 102);  // back inside the threshold: still a drag
    EXPECT_TRUE(o.state.dragging);
    o.move(180, 170);
    const OverlayActions up = o.up();
    ASSERT_TRUE(up.post_done);
    // The area starts at the point of the press, not where the threshold was crossed, and ends at
    // the last move.
    EXPECT_EQ(o.selection.rect, (IRect{100, 100, 180, 170}));
    EXPECT_FALSE(o.state.hybrid_pressed);
}

TEST(OverlayHybrid, ClickOnNoWindowAndStrayReleaseDoNothing) {
    Overlay o(CaptureMode::HybridSnip, two_windows());
    o.move(350, 280);
    o.down(350, 280);
    // 2 and 1 pixels are within the click threshold, so the release is a click on a spot that no
    // window covers.
    o.move(352, 281);
    OverlayActions up = o.up();
    EXPECT_FALSE(up.post_done);
    EXPECT_FALSE(up.post_cancel);
    EXPECT_FALSE(o.selection.ready);
    // Nothing was chosen and the overlay goes on, so the hint that the press had hidden comes
    // back.
    EXPECT_TRUE(hint_visible(o.state));
    EXPECT_TRUE(up.invalidate) << "the hint must be painted again";

    // The release of a click that began before the overlay opened.
    Overlay stray(CaptureMode::HybridSnip, two_windows());
    stray.move(60, 60);
    // A window is hovered but no press was seen, so the release must not select it.
    up = stray.up();
    EXPECT_FALSE(up.post_done);
    EXPECT_FALSE(stray.selection.ready);
}

TEST(OverlayCancel, RightClickAndEscCancelInEveryModeAndState) {
    for (CaptureMode mode : {CaptureMode::SelectArea, CaptureMode::WindowSnip, CaptureMode::HybridSnip}) {
        SCOPED_TRACE(static_cast<int>(mode));
        Overlay o(mode, two_windows());
        // (10, 10) lies outside both windows, so in window mode this click chooses nothing; in the
        // other two modes the move to (80, 80) makes it a drag.
        o.down(10, 10);
        o.move(80, 80);
        // The call takes no state, so a right click gives the same answer in each mode.
        EXPECT_TRUE(overlay_right_down().post_cancel);
        const OverlayActions esc = overlay_key_press(o.state, VKEY_ESCAPE, false);
        EXPECT_TRUE(esc.post_cancel);
        // A drag or a pending hybrid press holds the mouse capture, which Esc gives back.
        EXPECT_EQ(esc.release_capture, mode != CaptureMode::WindowSnip);

        // Once closed, Esc still posts a cancel but no longer gives back a mouse capture, even
        // though the drag was never ended by a release.
        o.state.paint_state = OverlayPaintState::Closed;
        const OverlayActions late = overlay_key_press(o.state, VKEY_ESCAPE, false);
        EXPECT_TRUE(late.post_cancel);
        EXPECT_FALSE(late.release_capture);
    }
}

TEST(OverlayClosed, IgnoresMouseAndSpace) {
    Overlay o(CaptureMode::SelectArea);
    o.state.paint_state = OverlayPaintState::Closed;
    // Compared with default-made actions: a closed overlay must ask for nothing at all, not even a
    // repaint.
    EXPECT_EQ(o.down(10, 10), OverlayActions{});
    EXPECT_EQ(o.move(50, 50), OverlayActions{});
    EXPECT_EQ(o.up(), OverlayActions{});
    EXPECT_EQ(overlay_key_press(o.state, VKEY_SPACE, false), OverlayActions{});
    EXPECT_FALSE(o.state.magnifier);
    EXPECT_FALSE(o.state.dragging);
}

TEST(OverlayKeys, SpaceTogglesTheMagnifierAndArrowsStepTheCursor) {
    Overlay o(CaptureMode::SelectArea);
    EXPECT_TRUE(overlay_key_press(o.state, VKEY_SPACE, false).invalidate);
    EXPECT_TRUE(o.state.magnifier);
    overlay_key_press(o.state, VKEY_SPACE, false);
    EXPECT_FALSE(o.state.magnifier);

    struct Case {
        std::uint32_t vk;
        bool shift;
        IPoint step;
    };
    // Shift makes a step ten times as long, and a key without a meaning gives a step of zero. The
    // step is only returned for the caller to apply; the state is passed in again unchanged by the
    // test.
    const Case cases[] = {
        {VKEY_LEFT, false, {-1, 0}}, {VKEY_LEFT, true, {-10, 0}}, {VKEY_UP, false, {0, -1}},
        {VKEY_RIGHT, true, {10, 0}}, {VKEY_DOWN, false, {0, 1}},  {'A', false, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vk);
        const OverlayActions act = overlay_key_press(o.state, c.vk, c.shift);
        EXPECT_EQ(act.cursor_step, c.step);
        EXPECT_FALSE(act.post_cancel);
    }
}

TEST(OverlayLayout, HintPillIsCentredOnTheMonitorUnderTheCursor) {
    // 51 characters: half = (7 * 51 + 36) / 2 = 196.
    const std::string_view hint = overlay_hint(CaptureMode::SelectArea);
    // The monitor's centre is 960, so the pill runs from 960 - 196 = 764 to 960 + 196 = 1156. In
    // the next case the centre is -960, which in an overlay starting at -1920 is again 960, and
    // the top moves from 18 to 118 because the overlay begins 100 pixels above that monitor.
    EXPECT_EQ(hint_pill_rect(hint, {0, 0, 1920, 1080}, {0, 0}), (IRect{764, 18, 1156, 50}));
    // Second monitor left of the primary, overlay starting at (-1920, -100).
    EXPECT_EQ(hint_pill_rect(hint, {-1920, 0, 0, 1080}, {-1920, -100}), (IRect{764, 118, 1156, 150}));
    // Hybrid hint: 47 characters, half = 182.
    EXPECT_EQ(hint_pill_rect(overlay_hint(CaptureMode::HybridSnip), {0, 0, 1920, 1080}, {0, 0}),
              (IRect{778, 18, 1142, 50}));
}

TEST(OverlayLayout, SizeLabelSitsAboveUnlessItsTopWouldBeSevenOrLess) {
    struct Case {
        const char* name;
        IRect r;
        IRect label;
    };
    // "100 x 50" has 8 characters: width 9 * 8 + 28 = 100.
    const Case cases[] = {
        {"above", {100, 46, 200, 96}, {100, 8, 200, 36}},
        {"top 7 moves below", {100, 45, 200, 95}, {100, 105, 200, 133}},
        {"at the very top", {100, 0, 200, 50}, {100, 60, 200, 88}},
        {"below but kept on screen", {100, 0, 200, 290}, {96, 264, 205, 292}},  // "100 x 290": 109 wide
        {"near the right edge", {350, 100, 400, 150}, {301, 62, 392, 90}},  // "50 x 50": 91 wide
        {"near the left edge", {0, 100, 20, 150}, {8, 62, 99, 90}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The label is 28 high with a gap of 10, so above means top - 38: 46 gives 8 and stays, 45
        // gives 7 and goes below, to 95 + 10 = 105. It is centred on the selection and then kept 8
        // pixels inside the 400 x 300 screen: around 375 a width of 91 would end at 421, so it is
        // pushed back to end at 392.
        EXPECT_EQ(size_label_rect(c.r, 400, 300), c.label);
    }
    EXPECT_EQ(size_label_text({100, 46, 200, 96}), "100 x 50");
}

TEST(OverlayLayout, TitlesLongerThanSixtyCharactersAreCut) {
    const std::string sixty(60, 'a');
    // Exactly sixty is still allowed; the sixty-first character is what brings the ellipsis.
    EXPECT_EQ(truncate_title(sixty), sixty);
    EXPECT_EQ(truncate_title(sixty + "b"), sixty + "\u2026");
    EXPECT_EQ(truncate_title(""), "");
    // Characters, not bytes: 61 two-byte characters keep 60 whole ones.
    std::string umlauts;
    // Each of these characters takes two bytes, so sixty of them end at byte 120; counting bytes
    // would cut after thirty.
    for (int i = 0; i < 61; ++i) umlauts += "\xC3\xA4";
    EXPECT_EQ(truncate_title(umlauts), umlauts.substr(0, 120) + "\u2026");

    // 61 characters are labelled as 60 + ellipsis = 61: 7 * 61 + 20 wide.
    const IRect label = title_label_rect(100, 200, sixty + "b", 1920);
    // The label stands 32 pixels above the window and is 26 high: 200 - 32 = 168 and 168 + 26 =
    // 194.
    EXPECT_EQ(label, (IRect{100, 168, 100 + 427 + 20, 194}));
    // The width depends on the shortened title, so even 5000 characters give a label of bounded
    // size.
    EXPECT_LE(title_label_rect(0, 0, std::string(5000, 'x'), 1920).width(), 500);
}

TEST(OverlayLayout, TitleLabelStaysInside) {
    EXPECT_EQ(title_label_rect(100, 20, "abc", 1920), (IRect{100, 26, 141, 52}));  // top - 32 < 4: inside the window
    // Three characters make 7 * 3 + 20 = 41 pixels. At the sides the label is held 4 pixels
    // inside: it starts at 4 on the left, and on the right it ends at 1920 - 4 = 1916 and so
    // starts at 1875.
    EXPECT_EQ(title_label_rect(-50, 100, "abc", 1920), (IRect{4, 68, 45, 94}));
    EXPECT_EQ(title_label_rect(1900, 100, "abc", 1920), (IRect{1875, 68, 1916, 94}));
}

TEST(OverlayMagnifier, PanelStaysInsideNearTheEdges) {
    struct Case {
        const char* name;
        IPoint cursor;
        IPoint origin;
    };
    // The panel normally starts 28 pixels right of and below the cursor and is 140 wide. At x =
    // 1820 it would end at 1988, past 1920, so it flips to the other side: 1820 - 28 - 140 = 1652.
    // Downwards the label beneath counts too, which makes the flip 212 pixels: 1000 - 212 = 788.
    // Whatever still falls outside is held at 8.
    const Case cases[] = {
        {"middle", {500, 500}, {528, 528}},
        {"100 px from the right edge", {1820, 500}, {1652, 528}},
        {"near the bottom", {500, 1000}, {528, 788}},
        {"top-left corner", {0, 0}, {28, 28}},
        {"bottom-right corner", {1919, 1079}, {1751, 867}},
        {"outside to the left", {-50, -50}, {8, 8}},
        {"tiny screen", {10, 10}, {8, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the last case uses a 100 x 100 screen, which is too small for the panel on either
        // side of the cursor.
        const bool tiny = std::string(c.name) == "tiny screen";
        EXPECT_EQ(magnifier_origin(c.cursor, tiny ? 100 : 1920, tiny ? 100 : 1080), c.origin);
    }
    // The zoomed picture sits 4 pixels inside the panel, the square marking the cursor's pixel is
    // centred on the panel at 598, and the label follows 6 pixels below the panel's bottom edge at
    // 668.
    const MagnifierLayout m = magnifier_layout({500, 500}, 1920, 1080);
    EXPECT_EQ(m.panel, (IRect{528, 528, 668, 668}));
    EXPECT_EQ(m.zoom, (IRect{532, 532, 664, 664}));
    EXPECT_EQ(m.centre, (IRect{591, 591, 605, 605}));
    EXPECT_EQ(m.label, (IRect{528, 674, 668, 708}));
    EXPECT_EQ(m.swatch, (IRect{536, 686, 546, 696}));
}

TEST(OverlayMagnifier, ColourUnderTheCursorAndBlackOutside) {
    const Bitmap b = gradient_bitmap(400, 300, -1920, 0);
    struct Case {
        IPoint at;
        const char* hex;
    };
    // The expected values show the test picture's pattern: blue is the low byte of x, green the
    // low byte of y and red is 0x80. For (399, 299) that is 0x18F and 0x12B, hence 8F and 2B.
    const Case cases[] = {
        {{0, 0}, "#800000"},  {{0x12, 0x34}, "#803412"}, {{399, 299}, "#802B8F"},
        {{-1, 0}, "#000000"}, {{400, 0}, "#000000"},      {{0, 300}, "#000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hex);
        EXPECT_EQ(hex_colour_text(magnifier_pixel(b, c.at)), c.hex);
    }
    // The position shown is in screen pixels while the lookup uses the bitmap's own: column 18 of
    // a picture starting at -1920 is -1902.
    EXPECT_EQ(magnifier_label_text({-1902, 52}, magnifier_pixel(b, {18, 52})), "-1902, 52   #803412");

    // A buffer shorter than its header claims: the missing pixels read as black.
    Bitmap short_buffer = gradient_bitmap(10, 10);
    // 202 bytes: five whole rows of 40 bytes and half of the first pixel in the sixth.
    short_buffer.pixels.resize(10 * 4 * 5 + 2);
    // The value is in COLORREF order, 0x00BBGGRR: blue 3 from x, green 4 from y and red 0x80.
    EXPECT_EQ(magnifier_pixel(short_buffer, {3, 4}), 0x00030480u);
    // This pixel starts at byte 200 and only two of its four bytes exist, so it counts as missing.
    EXPECT_EQ(magnifier_pixel(short_buffer, {0, 5}), 0u);
}

TEST(OverlayMagnifier, SourcePixelsAreBlackBeyondTheEdges) {
    const Bitmap b = gradient_bitmap(20, 20);
    struct Case {
        IPoint cursor;
        IPoint probe;  // a cell of the 10 x 10 source
        bool inside;
    };
    const Case cases[] = {
        {{10, 10}, {5, 5}, true},  // the cursor's pixel is the sixth in each direction
        {{0, 0}, {4, 4}, false},   {{0, 0}, {5, 5}, true},   {{19, 19}, {6, 6}, false},
        {{19, 19}, {5, 5}, true},  {{-100, 5}, {9, 5}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.cursor.x << "," << c.cursor.y << " cell " << c.probe.x << ","
                                          << c.probe.y);
        // Cell (5, 5) holds the cursor's pixel, so a cell shows the bitmap pixel at cursor - 5 +
        // cell. For the cursor (0, 0) cell 4 is column -1 and black; for (19, 19) cell 6 is column
        // 20, one past the last.
        const auto src = magnifier_source(b, c.cursor);
        const std::uint8_t* px = src.data() + (c.probe.y * MAGNIFIER_SOURCE_PX + c.probe.x) * 4;
        if (c.inside) {
            // The picture carries its own coordinates, x in blue and y in green, so a source
            // shifted by one pixel would be noticed.
            EXPECT_EQ(px[0], c.cursor.x - 5 + c.probe.x);
            EXPECT_EQ(px[1], c.cursor.y - 5 + c.probe.y);
            EXPECT_EQ(px[2], 0x80);
        } else {
            // Only the three colour bytes have to be zero; nothing is said about the fourth.
            EXPECT_EQ(px[0] | px[1] | px[2], 0);
        }
    }
}

TEST(OverlayInvalidation, RepaintsThePreviousAreaOnceMore) {
    Overlay o(CaptureMode::SelectArea);
    const IRect pill = rect_inflate(o.state.pill, 2);
    // Setting up the overlay records the hint pill as already painted, with 2 pixels of margin, so
    // the first change also clears the pill.
    EXPECT_EQ(o.state.last_invalidated, pill);

    o.down(100, 100);
    o.move(200, 150);
    // Each call returns the area needed now joined with the one needed last time, and remembers
    // only the former for the next call. Calling it has a side effect, so the order and number of
    // calls in this test matter.
    auto area = take_invalidation(o.state);
    ASSERT_TRUE(area.has_value());
    // The selection gets a margin of 6 pixels and its size label one of 2, so what is drawn around
    // their edges is repainted with them.
    const IRect sel = rect_inflate(IRect{100, 100, 200, 150}, 6);
    const IRect label = rect_inflate(size_label_rect({100, 100, 200, 150}, 400, 300), 2);
    EXPECT_EQ(*area, rect_union(rect_union(sel, label), pill));  // the old pill goes too

    o.move(150, 130);  // shrinking: the larger old rectangle is repainted once more
    const IRect small = rect_union(rect_inflate(IRect{100, 100, 150, 130}, 6),
                                   rect_inflate(size_label_rect({100, 100, 150, 130}, 400, 300), 2));
    area = take_invalidation(o.state);
    EXPECT_EQ(*area, rect_union(small, rect_union(sel, label)));
    area = take_invalidation(o.state);
    // Nothing moved since the last call, so the larger old area has dropped out and only the
    // present one is left.
    EXPECT_EQ(*area, small);
}

TEST(OverlayInvalidation, MagnifierSquareFollowsTheCursor) {
    Overlay o(CaptureMode::SelectArea);
    overlay_key_press(o.state, VKEY_SPACE, false);
    o.move(300, 250);
    const IRect area = overlay_dirty_area(o.state);
    // The panel can lie on any side of the cursor and reaches at most 28 + 184 = 212 pixels from
    // it, label included, so the area must extend at least 228 each way.
    EXPECT_LE(area.left, 300 - 228);
    EXPECT_GE(area.right, 300 + 228);
    EXPECT_LE(area.top, 250 - 228);
    EXPECT_GE(area.bottom, 250 + 228);
}

TEST(OverlayCopy, UndimmedCopiesStayInsideThePixelBuffer) {
    Bitmap b = gradient_bitmap(100, 50);
    EXPECT_EQ(bitmap_copyable_rect(b, {-10, -10, 20, 20}), (IRect{0, 0, 20, 20}));
    EXPECT_EQ(bitmap_copyable_rect(b, {90, 40, 300, 300}), (IRect{90, 40, 100, 50}));
    // Column 100 is one past the last of a picture 100 wide, so nothing is left to copy.
    EXPECT_TRUE(bitmap_copyable_rect(b, {100, 0, 120, 10}).empty());
    // A row takes 400 bytes, so 12007 bytes hold 30 whole rows and 7 bytes over, which must not
    // count as a row.
    b.pixels.resize(100 * 4 * 30 + 7);  // only 30 whole rows are really there
    EXPECT_EQ(bitmap_copyable_rect(b, {0, 0, 100, 50}), (IRect{0, 0, 100, 30}));
    // An empty picture has no pixels to clip to and gives an empty rectangle, not an error.
    EXPECT_TRUE(bitmap_copyable_rect(Bitmap{}, {0, 0, 10, 10}).empty());
}

}  // namespace
}  // namespace zorvek

namespace zorvek {
namespace {

TEST(OverlayDimming, DarkensLikeBlackBlendedAtTheVeilAlphaAndStaysInBounds) {
    Bitmap b;
    b.width = 3;
    b.height = 1;
    b.pixels = {255, 128, 0, 255, 10, 20, 30, 0, 1, 2, 3, 4};
    // Filled with a marker value, so a byte that was never written can be told from one that was
    // written as 0 or 255.
    std::vector<std::uint8_t> out(12, 0xEE);
    dim_pixels(b, out.data(), out.size());
    // 255 * (255 - 0x66) / 255 = 153; alpha becomes opaque.
    EXPECT_EQ(out, (std::vector<std::uint8_t>{153, 77, 0, 255, 6, 12, 18, 255, 1, 1, 2, 255}));

    // A buffer shorter than the header claims: only the pixels that are there are written.
    b.pixels.resize(6);
    // The source now has 6 bytes, one pixel and a half: the first pixel is written with its opaque
    // alpha, and the half one is skipped, so byte 4 keeps the marker.
    std::vector<std::uint8_t> partial(12, 0xEE);
    dim_pixels(b, partial.data(), partial.size());
    EXPECT_EQ(partial[3], 255);
    EXPECT_EQ(partial[4], 0xEE);
    // A destination smaller than the bitmap is never overrun.
    b.pixels.resize(12);
    std::vector<std::uint8_t> small(5, 0xEE);
    // The vector has 5 bytes but only 4 are offered, so the fifth is a guard that shows any write
    // past the stated size.
    dim_pixels(b, small.data(), 4);
    EXPECT_EQ(small[4], 0xEE);
}

TEST(OverlayDimming, WholeFrameMatchesPixelForPixel) {
    Bitmap b;
    b.width = 1031;
    // 1031 x 797 is 821707 pixels, an odd number, so a routine that works through pixels in groups
    // is left with a remainder to handle at the end.
    b.height = 797;
    b.pixels.resize(std::size_t{b.width} * b.height * 4);
    // The pattern shifts by one every 4093 bytes, which is not a row's length of 4124, so
    // neighbouring rows differ and a misplaced row would show.
    for (std::size_t i = 0; i < b.pixels.size(); ++i) b.pixels[i] = static_cast<std::uint8_t>(i * 7 + i / 4093);
    std::vector<std::uint8_t> out(b.pixels.size(), 0);
    dim_pixels(b, out.data(), out.size());
    for (std::size_t i = 0; i < out.size(); ++i) {
        // Adding 127 before the division rounds to the nearest value: 128 * 153 = 19584 is 76.8
        // times 255 and gives 77, not 76. Each fourth byte is alpha and must be 255 whatever the
        // source held.
        const int want = i % 4 == 3 ? 255 : (b.pixels[i] * (255 - DIM_ALPHA) + 127) / 255;
        // Stops at the first wrong byte, as going on could print millions of failures; the message
        // turns the byte index back into column and row.
        ASSERT_EQ(out[i], want) << "byte " << i << " of pixel (" << i / 4 % b.width << ", " << i / 4 / b.width << ")";
    }
}

}  // namespace
}  // namespace zorvek
