// Where the chrome's buttons sit in both layouts and at two DPIs, and what the
// hit tests answer over them.
#include <gtest/gtest.h>

#include "editor/chrome/chrome_layout.hpp"

namespace zorvek {
namespace {

// gtest's ASSERT macros need a function returning void, so a missing button is recorded here and
// an empty rectangle returned. The caller's comparison then fails too, but the test carries on.
IRect rect_of(const ChromeLayout& layout, ChromeButton b) {
    const auto r = button_rect(layout, b);
    EXPECT_TRUE(r) << "button " << int(b);
    return r.value_or(IRect{});
}

TEST(ChromeMetrics, ScaleFollowsTheDpiWithinHalfToFourTimes) {
    // The scale is dpi / 96 held to 0.5..4: a DPI of 0 still gives a usable 0.5, and 960 would be
    // 10 but stops at 4.
    const std::pair<std::uint32_t, float> cases[] = {{0, 0.5f},   {48, 0.5f},   {96, 1.0f},
                                                     {144, 1.5f}, {384, 4.0f},  {960, 4.0f}};
    for (const auto& [dpi, scale] : cases) EXPECT_FLOAT_EQ(chrome_metrics_for_dpi(dpi).scale, scale) << dpi;

    const ChromeMetrics m = chrome_metrics_for_dpi(144);
    // 40 x 1.5; the toolbar below is 46 x 1.5 = 69.
    EXPECT_EQ(m.title_height, 60);
    EXPECT_EQ(m.toolbar_height, 69);
    EXPECT_EQ(m.separator_margin, 14);  // 13.5 rounds away from zero
    EXPECT_FLOAT_EQ(m.icon_size, 30);
    EXPECT_FLOAT_EQ(m.dock_icon_size, 33);
    EXPECT_EQ(m.fonts[0].height, -20);  // round(19.5)
    EXPECT_EQ(m.fonts[2].height, -18);
    EXPECT_STREQ(m.fonts[0].face, "Segoe UI Variable Display");
    EXPECT_EQ(m.fonts[3].weight, 500);
}

TEST(ChromeLayout, TitleBarAt96Dpi) {
    const ChromeLayout l = layout_chrome(1200, 800, chrome_metrics_for_dpi(96), false);
    const int w = 1200;
    // The caption buttons are placed from the right edge, 46 wide each and without gaps or margin,
    // so the window's corner pixel belongs to Close.
    EXPECT_EQ(rect_of(l, ChromeButton::Close), (IRect{w - 46, 0, w, 40}));
    EXPECT_EQ(rect_of(l, ChromeButton::Maximise), (IRect{w - 92, 0, w - 46, 40}));
    EXPECT_EQ(rect_of(l, ChromeButton::Minimise), (IRect{w - 138, 0, w - 92, 40}));
    // Starts a second group 10 left of Minimise: buttons 28 high, centred in the 40 of the title
    // bar, with 8 between them.
    EXPECT_EQ(rect_of(l, ChromeButton::Done), (IRect{w - 214, 6, w - 148, 34}));
    EXPECT_EQ(rect_of(l, ChromeButton::Save), (IRect{w - 302, 6, w - 222, 34}));
    EXPECT_EQ(rect_of(l, ChromeButton::Copy), (IRect{w - 390, 6, w - 310, 34}));
    EXPECT_EQ(l.buttons.front().first, ChromeButton::Close);  // title bar first
    EXPECT_EQ(l.title_bar, (IRect{0, 0, w, 40}));
    EXPECT_EQ(l.status_bar, (IRect{0, 774, w, 800}));
}

TEST(ChromeLayout, TopUnifiedToolbarAt96Dpi) {
    const ChromeLayout l = layout_chrome(1000, 700, chrome_metrics_for_dpi(96), false);
    // The zoom group ends 10 before the right edge: 34 + 2 + 54 + 2 + 34 = 126 wide, from 864 to
    // 990.
    EXPECT_EQ(rect_of(l, ChromeButton::ZoomOut), (IRect{864, 46, 898, 80}));
    EXPECT_EQ(rect_of(l, ChromeButton::Fit), (IRect{900, 46, 954, 80}));
    EXPECT_EQ(rect_of(l, ChromeButton::ZoomIn), (IRect{956, 46, 990, 80}));
    // The strip of tools is 428 wide and centred in the window, not in the space beside the zoom
    // group: (1000 - 428) / 2 = 286.
    EXPECT_EQ(rect_of(l, ChromeButton::Select), (IRect{286, 46, 320, 80}));
    EXPECT_EQ(rect_of(l, ChromeButton::Colour), (IRect{591, 46, 625, 80}));
    EXPECT_EQ(rect_of(l, ChromeButton::Redo).right, 714);
    EXPECT_EQ(rect_of(l, ChromeButton::Redo).right - rect_of(l, ChromeButton::Select).left, 428);
    ASSERT_EQ(l.separators.size(), 2u);
    EXPECT_EQ(l.separators[0], (IRect{581, 53, 582, 73}));
    ASSERT_TRUE(l.toolbar);
    EXPECT_EQ(*l.toolbar, (IRect{0, 40, 1000, 86}));
    EXPECT_FALSE(l.dock);
    EXPECT_EQ(l.canvas, (IRect{0, 86, 1000, 674}));
    // The same as the canvas in this layout; with the dock the two differ.
    EXPECT_EQ(l.view, (IRect{0, 86, 1000, 674}));

    // Narrow: the strip keeps 12 px left of the zoom group instead of centring.
    const ChromeLayout narrow = layout_chrome(680, 500, chrome_metrics_for_dpi(96), false);
    EXPECT_EQ(rect_of(narrow, ChromeButton::ZoomOut).left, 544);
    // Centring would start at (680 - 428) / 2 = 126 and end at 554, inside the zoom group at 544,
    // so the start becomes 544 - 12 - 428 = 104.
    EXPECT_EQ(rect_of(narrow, ChromeButton::Select).left, 104);

    // Narrower than the strip: the start is raised to 10 s.
    const ChromeLayout tiny = layout_chrome(300, 500, chrome_metrics_for_dpi(96), false);
    // Keeping clear of the zoom group would put the start at 164 - 12 - 428 = -276. The lower
    // limit wins, so the first tools stay visible although the strip overlaps the group.
    EXPECT_EQ(rect_of(tiny, ChromeButton::Select).left, 10);
}

TEST(ChromeLayout, BottomDockAt96Dpi) {
    const ChromeLayout l = layout_chrome(1000, 700, chrome_metrics_for_dpi(96), true);
    ASSERT_TRUE(l.dock);
    EXPECT_FALSE(l.toolbar);
    // 13 buttons of 38, 9 gaps of 2, 8 of padding at both ends, and 3 separators of 1 with margins
    // of 9: 494 + 18 + 16 + 3 + 54 = 585.
    EXPECT_EQ(l.dock->width(), 585);
    EXPECT_EQ(l.dock->height(), 54);
    // The status bar's 26 plus a gap of 14.
    EXPECT_EQ(l.dock->bottom, 700 - 40);
    EXPECT_EQ(l.dock->left, (1000 - 585) / 2);
    const IRect select = rect_of(l, ChromeButton::Select);
    EXPECT_EQ(select, (IRect{215, l.dock->top + 8, 253, l.dock->top + 46}));
    EXPECT_EQ(rect_of(l, ChromeButton::ZoomIn).right, l.dock->right - 8);
    // Fit exists in the toolbar layout only, so callers must expect a button to have no rectangle.
    EXPECT_FALSE(button_rect(l, ChromeButton::Fit));
    EXPECT_EQ(l.separators.size(), 3u);
    // 10 above the dock, whose top is at 660 - 54 = 606. The view stops short of the dock while
    // the canvas below runs on to the status bar.
    EXPECT_EQ(l.view.bottom, 700 - 104);
    EXPECT_EQ(l.canvas, (IRect{0, 40, 1000, 674}));  // runs under the dock

    // A window narrower than the dock clips it on the left.
    EXPECT_LT(layout_chrome(400, 700, chrome_metrics_for_dpi(96), true).dock->left, 0);
}

TEST(ChromeLayout, At144Dpi) {
    const ChromeLayout l = layout_chrome(1500, 1000, chrome_metrics_for_dpi(144), false);
    EXPECT_EQ(rect_of(l, ChromeButton::Close), (IRect{1431, 0, 1500, 60}));
    EXPECT_EQ(rect_of(l, ChromeButton::Done), (IRect{1179, 9, 1278, 51}));
    EXPECT_EQ(rect_of(l, ChromeButton::Copy), (IRect{915, 9, 1035, 51}));
    EXPECT_EQ(rect_of(l, ChromeButton::ZoomOut), (IRect{1296, 69, 1347, 120}));
    EXPECT_EQ(rect_of(l, ChromeButton::Fit), (IRect{1350, 69, 1431, 120}));
    EXPECT_EQ(rect_of(l, ChromeButton::ZoomIn), (IRect{1434, 69, 1485, 120}));
    // The strip is 643 wide here, not 428 x 1.5 = 642, because its parts are rounded one by one:
    // four margins of 13.5 become 14 and the two separators stay 1 px. (1500 - 643) / 2 then drops
    // its half.
    EXPECT_EQ(rect_of(l, ChromeButton::Select), (IRect{428, 69, 479, 120}));
    EXPECT_EQ(rect_of(l, ChromeButton::Colour), (IRect{886, 69, 937, 120}));
    EXPECT_EQ(rect_of(l, ChromeButton::Redo), (IRect{1020, 69, 1071, 120}));
    EXPECT_EQ(l.canvas, (IRect{0, 129, 1500, 961}));

    const ChromeLayout dock = layout_chrome(1500, 1000, chrome_metrics_for_dpi(144), true);
    // The same sum as at 96 DPI with each part scaled and rounded by itself. Separators do not
    // scale, so the last term is still 3.
    EXPECT_EQ(dock.dock->width(), 13 * 57 + 9 * 3 + 2 * 12 + 6 * 14 + 3);
    EXPECT_EQ(dock.dock->bottom, 1000 - 39 - 21);
    EXPECT_EQ(dock.view.bottom, dock.dock->top - 15);
}

TEST(ChromeHitTest, ButtonsTitleZoneAndGaps) {
    const ChromeLayout l = layout_chrome(1000, 700, chrome_metrics_for_dpi(96), false);
    EXPECT_EQ(button_at(l, {1000 - 1, 0}), ChromeButton::Close);
    // The button's first column and last row: left and top edges are inclusive, right and bottom
    // ones exclusive.
    EXPECT_EQ(button_at(l, {1000 - 46, 39}), ChromeButton::Close);
    EXPECT_EQ(button_at(l, {1000 - 46, 40}), ChromeButton::None);  // bottom edge is exclusive
    EXPECT_EQ(button_at(l, {320, 60}), ChromeButton::None);        // gap between Select and Pen
    EXPECT_EQ(button_at(l, {321, 60}), ChromeButton::None);
    EXPECT_EQ(button_at(l, {322, 60}), ChromeButton::Pen);
    // A separator takes up room in the strip but answers as no button, like the gaps.
    EXPECT_EQ(button_at(l, {581, 60}), ChromeButton::None);  // on a separator
    EXPECT_TRUE(in_title_zone(l, {400, 20}));
    // x = 781 lies in the gap between Save, which ends at 778, and Done, which starts at 786; such
    // gaps still count as title bar.
    EXPECT_TRUE(in_title_zone(l, {1000 - 219, 20}));   // between Save and Done
    EXPECT_FALSE(in_title_zone(l, {1000 - 200, 20}));  // on Done
    EXPECT_FALSE(in_title_zone(l, {400, 50}));         // toolbar row
    EXPECT_TRUE(in_canvas_only(l, {400, 300}));
    EXPECT_FALSE(in_canvas_only(l, {400, 690}));  // status strip
}

TEST(ChromeHitTest, NonClientAnswers) {
    const ChromeLayout l = layout_chrome(1000, 700, chrome_metrics_for_dpi(96), false);
    struct Case {
        IPoint p;
        bool maximized;
        NcHit want;
    };
    // With a border of 4, corners win over edges and edges over what lies beneath, so (500, 2) is
    // Top and not Caption. Maximise has an answer of its own, while Close and the toolbar are
    // Client.
    const Case cases[] = {
        {{0, 0}, false, NcHit::TopLeft},       {{3, 300}, false, NcHit::Left},
        {{3, 699}, false, NcHit::BottomLeft},  {{996, 0}, false, NcHit::TopRight},
        {{999, 300}, false, NcHit::Right},     {{999, 697}, false, NcHit::BottomRight},
        {{500, 2}, false, NcHit::Top},         {{500, 696}, false, NcHit::Bottom},
        {{1000 - 70, 20}, false, NcHit::MaxButton}, {{1000 - 20, 20}, false, NcHit::Client},
        {{400, 20}, false, NcHit::Caption},    {{400, 300}, false, NcHit::Client},
        {{300, 60}, false, NcHit::Client},
        // Maximised: no resize edges; the caption buttons still answer.
        {{0, 0}, true, NcHit::Caption},        {{999, 300}, true, NcHit::Client},
        {{1000 - 70, 1}, true, NcHit::MaxButton}, {{1000 - 1, 1}, true, NcHit::Client},
    };
    for (const auto& c : cases)
        EXPECT_EQ(chrome_nc_hit(l, c.p, 4, c.maximized), c.want) << c.p.x << "," << c.p.y << " max " << c.maximized;
    EXPECT_EQ(chrome_nc_hit(l, {7, 300}, 8, false), NcHit::Left);  // a wider frame at a higher DPI
    // The border never gets thinner than 4 here: a reported 2 is raised, a reported 8 is kept.
    EXPECT_EQ(resize_border_width(2), 4);
    EXPECT_EQ(resize_border_width(8), 8);
}

TEST(ChromeHover, ButtonUnderTheCursorOnlyWhileIdleOrHoldingAButton) {
    EXPECT_EQ(hovered_button_after_move(true, ChromeButton::Undo, false), ChromeButton::Undo);
    EXPECT_EQ(hovered_button_after_move(false, ChromeButton::Undo, false), ChromeButton::None);
    // Once the third argument is set the answer is Maximise, whatever lies under the cursor and
    // whatever the first argument says, as the next line shows too.
    EXPECT_EQ(hovered_button_after_move(false, ChromeButton::Undo, true), ChromeButton::Maximise);
    EXPECT_EQ(hovered_button_after_move(true, ChromeButton::None, true), ChromeButton::Maximise);
}

TEST(ChromeFonts, FaceComparisonIgnoresAsciiCaseOnly) {
    EXPECT_TRUE(same_font_face("Segoe UI Variable Text", "segoe ui variable text"));
    // A shared beginning is not enough: the lengths must agree, and in the next check a trailing
    // space counts as well.
    EXPECT_FALSE(same_font_face("Segoe UI Variable Text", "Segoe UI"));
    EXPECT_FALSE(same_font_face("Segoe UI", "Segoe UI "));
    // In UTF-8 the two letters differ by 0x20 in their last byte, just as ASCII capitals and small
    // letters do, so the folding must be limited to A to Z.
    EXPECT_FALSE(same_font_face("\xc3\x89", "\xc3\xa9"));  // non-ASCII letters keep their case
}

}  // namespace
}  // namespace zorvek
