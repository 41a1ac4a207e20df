// Zoom and pan of the editor's view, the wheels, and the cursor shapes.
#include <gtest/gtest.h>

#include <cmath>

#include "editor/model/history.hpp"
#include "editor/textsel/text_layer.hpp"
#include "editor/view.hpp"
#include "editor_fixtures.hpp"

namespace zorvek {
namespace {

// Checks the editor's view arithmetic and cursor choice by setting fields of an EditorState
// directly and reading the outcome of a call. A ChromeLayout comes from the client size, the
// state's metrics and its dock flag, so a test that needs the new chrome builds it again after
// changing either. The view functions write zoom, pan and user_zoomed into the state, pan being
// the client position of the image's top-left corner. The cursor tests go through cursor_at, which
// passes this measurer so that typed text has a predictable width.
const test::FixedWidthMeasurer MEASURER;

// A 1000 x 700 client at 96 DPI, top_unified: view and canvas (0, 86, 1000, 674).
ChromeLayout layout_for(const EditorState& s) { return layout_chrome(1000, 700, s.metrics, s.bottom_dock); }

TEST(EditorView, FittingNeverEnlargesAndStopsAt5Percent) {
    struct Case {
        std::uint32_t w, h;
        float zoom;
    };
    const Case cases[] = {
        {100, 100, 1.0f},
        {10000, 10, 0.0968f},  // (1000 - 32) / 10000
        {100000, 1, 0.05f},
        {0, 0, 1.0f},  // an empty image counts as 1 x 1
    };
    for (const auto& c : cases) {
        EditorState s = test::editor_on(c.w, c.h);
        // Set beforehand so that the check below proves fitting clears the flag.
        s.user_zoomed = true;
        fit_to_window(s, layout_for(s));
        EXPECT_FLOAT_EQ(s.zoom, c.zoom) << c.w << "x" << c.h;
        EXPECT_FALSE(s.user_zoomed);
    }
    EditorState s = test::editor_on(100, 100);
    fit_to_window(s, layout_for(s));
    // The canvas is 1000 x 588 starting at y = 86, so the image is centred at (1000 - 100) / 2 =
    // 450 and 86 + (588 - 100) / 2 = 330.
    EXPECT_EQ(s.pan_x, 450);
    EXPECT_EQ(s.pan_y, 330);
    actual_size(s, layout_for(s));
    EXPECT_TRUE(s.user_zoomed);
}

TEST(EditorView, ZoomSteps) {
    EditorState s = test::editor_on(4000, 3000);
    const ChromeLayout layout = layout_for(s);
    s.zoom = 0.9f;
    // 0.9 * 1.12 = 1.008 would pass 100 %, so the zoom lands on exactly 1. From there the next
    // step is not held back and gives 1.12.
    EXPECT_TRUE(zoom_at(s, layout, wheel_zoom_factor(120), 500, 380));
    EXPECT_EQ(s.zoom, 1.0f);  // a step across 100 % stops there
    EXPECT_TRUE(zoom_at(s, layout, wheel_zoom_factor(120), 500, 380));
    EXPECT_FLOAT_EQ(s.zoom, 1.12f);
    // 1.12 * 0.5 = 0.56 lies on the other side of 100 %.
    zoom_at(s, layout, 0.5f, 500, 380);
    EXPECT_EQ(s.zoom, 1.0f);  // also on the way down

    s.zoom = 16;
    s.user_zoomed = false;
    // The result tells whether the zoom changed. A step refused at the upper limit must not mark
    // the zoom as the user's, or later resizes would stop refitting.
    EXPECT_FALSE(zoom_by(s, layout, ZOOM_IN_STEP));
    EXPECT_EQ(s.zoom, 16);
    EXPECT_FALSE(s.user_zoomed);  // unchanged at the limit

    s.zoom = 0.06f;
    zoom_by(s, layout, ZOOM_OUT_STEP);
    EXPECT_FLOAT_EQ(s.zoom, 0.05f);
    // The factor is 1.12 to the power delta / 120, so two half notches multiply to one whole
    // notch.
    EXPECT_FLOAT_EQ(wheel_zoom_factor(60), std::sqrt(1.12f));
}

TEST(EditorView, ZoomingKeepsTheImagePointUnderTheCursor) {
    EditorState s = test::editor_on(4000, 3000);
    const ChromeLayout layout = layout_for(s);
    s.zoom = 0.5f;
    s.pan_x = 100;
    s.pan_y = 120;
    const FPoint cursor{321, 234};
    const FPoint before = image_point(s, cursor);
    zoom_at(s, layout, 1.25f, cursor.x, cursor.y);
    const FPoint after = image_point(s, cursor);
    // Allows one client pixel, expressed in image pixels: the zoom is 0.5 * 1.25 = 0.625, so 1 /
    // 0.625 = 1.6. Rounding the pan to whole pixels can move the point by a fraction of that.
    EXPECT_NEAR(after.x, before.x, 1 / s.zoom);
    EXPECT_NEAR(after.y, before.y, 1 / s.zoom);
}

TEST(EditorView, PanStopsWith48ScaledPixelsInside) {
    EditorState s = test::editor_on(400, 300);
    const ChromeLayout layout = layout_for(s);
    s.zoom = 1;
    s.pan_x = 5000;
    s.pan_y = -5000;
    clamp_pan(s, layout);
    // Too far right leaves the image's left 48 pixels showing, at 952. Too far up leaves its
    // bottom 48 below the canvas top, at 86 + 48 - 300 = -166.
    EXPECT_EQ(s.pan_x, 1000 - 48);
    EXPECT_EQ(s.pan_y, 86 + 48 - 300);

    // The layout stays the one made at 96 DPI: the margin follows the state's metrics, which
    // double it to 96 pixels.
    s.metrics = chrome_metrics_for_dpi(192);
    s.pan_x = -5000;
    clamp_pan(s, layout);
    EXPECT_EQ(s.pan_x, 96 - 400);

    // A canvas too small for the margins centres the image on that axis.
    const ChromeLayout squashed = layout_chrome(1000, 130, chrome_metrics_for_dpi(96), false);
    s.metrics = chrome_metrics_for_dpi(96);
    s.zoom = 0.05f;
    s.pan_y = 999;
    clamp_pan(s, squashed);
    EXPECT_EQ(s.pan_y, 88);  // canvas 86..104, image 15 px tall: round(95 - 7.5)
}

TEST(EditorView, WheelsActOnlyWhereTheyShould) {
    EditorState s = test::editor_on(4000, 3000);
    s.zoom = 0.2f;
    const ChromeLayout top = layout_for(s);
    EXPECT_FALSE(on_mouse_wheel(s, top, {500, 20}, 120));   // title bar
    EXPECT_FALSE(on_mouse_wheel(s, top, {500, 60}, 120));   // toolbar row
    EXPECT_FALSE(on_mouse_wheel(s, top, {500, 690}, 120));  // status strip
    EXPECT_EQ(s.zoom, 0.2f);
    EXPECT_TRUE(on_mouse_wheel(s, top, {500, 300}, -120));
    EXPECT_FLOAT_EQ(s.zoom, 0.2f / 1.12f);

    // Must precede layout_for, which reads the flag; the dock rectangle is optional and is
    // dereferenced below.
    s.bottom_dock = true;
    const ChromeLayout dock = layout_for(s);
    const float before = s.zoom;
    EXPECT_TRUE(on_mouse_wheel(s, dock, {dock.dock->left + 5, dock.dock->top + 5}, 120));  // the dock lies on the canvas
    EXPECT_GT(s.zoom, before);

    s.pan_x = 0;
    on_mouse_hwheel(s, dock, 120);
    // One notch pans 48 pixels against the sign of the delta, so -240 then moves 96 the other way,
    // from -48 to 48. The image is 800 pixels wide here, so the pan limits do not interfere.
    EXPECT_EQ(s.pan_x, -48);
    on_mouse_hwheel(s, dock, -240);
    EXPECT_EQ(s.pan_x, 48);
}

TEST(EditorView, RefitUnlessTheUserZoomed) {
    EditorState s = test::editor_on(400, 300);
    refit_or_clamp(s, layout_chrome(600, 500, s.metrics, false));
    // At zoom 1 the 400-pixel image is centred at (600 - 400) / 2 = 100; the 1200-pixel client
    // moves it to 400.
    const float fitted_pan = s.pan_x;
    refit_or_clamp(s, layout_chrome(1200, 500, s.metrics, false));
    EXPECT_NE(s.pan_x, fitted_pan);
    s.user_zoomed = true;
    s.zoom = 3;
    refit_or_clamp(s, layout_chrome(900, 500, s.metrics, false));
    EXPECT_EQ(s.zoom, 3);
}

// Lays the chrome out anew on each call, so changes to the dock flag or metrics take effect.
// Default probes carry neither a popover rectangle nor a crop grip test.
CursorShape cursor_at(const EditorState& s, IPoint p, const CursorProbes& probes = {}) {
    return cursor_for_point(s, layout_chrome(1000, 700, s.metrics, s.bottom_dock), p, MEASURER, probes);
}

TEST(EditorCursor, GesturesDecideWhileTheyRun) {
    EditorState s = test::editor_on(400, 300);
    const std::pair<Gesture, CursorShape> cases[] = {
        {gestures::DrawShape{}, CursorShape::Cross},
        {gestures::DrawPen{}, CursorShape::Cross},
        {gestures::CropNew{}, CursorShape::Cross},
        {gestures::MoveAnnotation{}, CursorShape::SizeAll},
        {gestures::Pan{}, CursorShape::SizeAll},
        {gestures::ResizeAnnotation{ann::Line{}, 0, true, Handle::TopRight}, CursorShape::SizeNESW},
        {gestures::ResizeAnnotation{ann::Line{}, 0, true, Handle::Left}, CursorShape::SizeWE},
        {gestures::ResizeAnnotation{ann::Line{}, 0, true, Handle::End}, CursorShape::Cross},
        {gestures::CropAdjust{{}, {}, CropHandle::Bottom}, CursorShape::SizeNS},
        {gestures::CropAdjust{{}, {}, CropHandle::Inside}, CursorShape::SizeAll},
        {gestures::SelectText{}, CursorShape::IBeam},
        {gestures::ChromePress{}, CursorShape::Arrow},
    };
    for (const auto& [g, want] : cases) {
        // For resizing, the grabbed handle picks the shape: corners and sides give the matching
        // arrows, while a line's end gives the cross.
        s.gesture = g;
        EXPECT_EQ(cursor_at(s, {20, 20}), want) << g.index();  // even over the title bar
    }
}

TEST(EditorCursor, ZonesToolsAndAnnotations) {
    EditorState s = test::editor_on(400, 300);  // shown at zoom 1 from (100, 100)
    s.pan_x = 100;
    s.pan_y = 100;
    EXPECT_EQ(cursor_at(s, {500, 20}), CursorShape::Arrow);  // title bar
    EXPECT_EQ(cursor_at(s, {300, 300}), CursorShape::Arrow);  // Select over nothing
    s.eyedropper_armed = true;
    // The armed eyedropper wins even over the title bar, which showed the arrow a moment ago.
    EXPECT_EQ(cursor_at(s, {500, 20}), CursorShape::Cross);
    s.eyedropper_armed = false;
    s.tool = Tool::Pen;
    EXPECT_EQ(cursor_at(s, {300, 300}), CursorShape::Cross);
    s.tool = Tool::Text;
    EXPECT_EQ(cursor_at(s, {300, 300}), CursorShape::IBeam);
    s.space_pan = true;
    // Holding space outranks the Text tool, which is still selected.
    EXPECT_EQ(cursor_at(s, {300, 300}), CursorShape::SizeAll);
    s.space_pan = false;
    s.popover_open = true;
    // The point lies in the popover's rectangle, so the arrow replaces the I-beam of the Text tool
    // beneath.
    EXPECT_EQ(cursor_at(s, {300, 300}, {IRect{250, 250, 350, 350}, {}}), CursorShape::Arrow);
    s.popover_open = false;

    // Crop: the probe's grip, the inside, elsewhere.
    s.tool = Tool::Crop;
    CursorProbes crop{std::nullopt, [](IPoint p) { return p.x < 200 ? CropHandle::TopLeft : CropHandle::None; }};
    EXPECT_EQ(cursor_at(s, {150, 300}, crop), CursorShape::SizeNWSE);
    EXPECT_EQ(cursor_at(s, {300, 300}, crop), CursorShape::Cross);

    // A selected rectangle: its grips and its body.
    s.tool = Tool::Rectangle;
    add_annotation(s, test::rect_ann(50, 50, 250, 150));  // client 150..350 x 150..250
    // The grip is at (350, 150), so the point is 7 pixels right and 2 below, outside the rectangle
    // itself.
    EXPECT_EQ(cursor_at(s, {357, 152}), CursorShape::SizeNESW);  // within 9 px of the top-right grip
    EXPECT_EQ(cursor_at(s, {250, 151}), CursorShape::SizeNS);
    EXPECT_EQ(cursor_at(s, {200, 200}), CursorShape::Cross);     // inside counts only for Select
    // The nearest grip, at the middle of the bottom edge, is 50 pixels away, so the outline
    // answers.
    EXPECT_EQ(cursor_at(s, {200, 250}), CursorShape::SizeAll);   // on the outline

    // The typed text's box shows the I-beam whatever the tool.
    s.text_edit = TextEdit{"hi", std::nullopt, {300, 10}, 0, 0, 20, 0, 0};  // box 300..324 x 10..30
    // The point is image (329, 35), 5 pixels beyond the box's right and bottom edges, so a margin
    // around the box counts as text too.
    EXPECT_EQ(cursor_at(s, {400 + 29, 100 + 35}), CursorShape::IBeam);
}

TEST(EditorCursor, SelectToolPrefersRecognisedTextInsideAFilledRectangle) {
    EditorState s = test::editor_on(400, 300);
    start_ocr_request(s);
    accept_ocr_chars(s, {OcrChar{60, 60, 80, 80, 0, 0, 0, 'a'}});
    add_annotation(s, test::rect_ann(20, 20, 200, 200));
    // Adding an annotation selects it; clearing that leaves the rectangle's body to be tested
    // without its grips.
    s.selection.reset();
    s.pan_y = 100;
    // Client (70, 170) is image (70, 70), inside both the character's box and the rectangle. The
    // text must win, or it could not be selected there.
    EXPECT_EQ(cursor_at(s, {70, 170}), CursorShape::IBeam);     // over text inside the rectangle
    EXPECT_EQ(cursor_at(s, {150, 250}), CursorShape::SizeAll);  // its interior elsewhere
    EXPECT_EQ(cursor_at(s, {20, 200}), CursorShape::SizeAll);   // its outline
}

}  // namespace
}  // namespace zorvek
