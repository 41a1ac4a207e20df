// What painting draws where: annotation figures, outlines, the paint's caches
// and live layer, and flattening's portable rules.
#include <gtest/gtest.h>

#include <cmath>

#include "editor/render/annotation_render.hpp"
#include "editor/render/paint_plan.hpp"
#include "editor_fixtures.hpp"

namespace zorvek {
namespace {

// Counts a character as 0.6 of the text size, so expected positions can be worked out by hand
// without a real font.
const test::FixedWidthMeasurer MEASURER;
const ViewTransform IDENTITY{};

TEST(AnnotationPlan, ArrowShaftEndsInsideItsFilledHead) {
    // The view doubles the image and then shifts it by (10, 20), so the tip at x = 100 lands at
    // 210.
    const AnnotationPlan plan = plan_annotation(ann::Arrow{{0, 0}, {100, 0}, 0x000000FF, 3}, {2, 10, 20});
    ASSERT_EQ(plan.figures.size(), 2u);
    const PlannedFigure& shaft = plan.figures[0];
    EXPECT_EQ(shaft.kind, PlannedFigure::Kind::Polyline);
    EXPECT_EQ(shaft.points[0], (FPoint{10, 20}));
    // The shaft stops 13.02 before the tip, while the head's notch is 15.624 before it. The shaft
    // thus reaches about 2.6 image pixels into the head: no gap can show at the notch, and the
    // blunt end does not stick out at the tip.
    EXPECT_NEAR(shaft.points[1].x, 10 + 2 * (100 - 13.02f), 1e-3);
    EXPECT_EQ(shaft.stroke->width, 6);
    EXPECT_EQ(shaft.stroke->flat_caps, 0);  // round caps

    const PlannedFigure& head = plan.figures[1];
    EXPECT_EQ(head.kind, PlannedFigure::Kind::Polygon);
    ASSERT_EQ(head.points.size(), 4u);
    EXPECT_EQ(head.points[0], (FPoint{210, 20}));              // tip
    EXPECT_NEAR(head.points[2].x, 10 + 2 * (100 - 15.624f), 1e-3);  // notch
    // The annotation's colour has red in its lowest byte; the figure wants alpha, red, green,
    // blue, so red moves up and full alpha is added.
    EXPECT_EQ(head.fill, 0xFFFF0000u);
    // Taken from the shaft's width on screen: 0.45 x 6.
    EXPECT_FLOAT_EQ(head.stroke->width, 2.7f);  // 0.45 x the shaft

    // An arrow this short has no room for a head. Its line then runs to the real end point and is
    // not shortened.
    const AnnotationPlan stub = plan_annotation(ann::Arrow{{0, 0}, {1.5f, 0}, 0, 3}, IDENTITY);
    ASSERT_EQ(stub.figures.size(), 1u);  // a plain line
    EXPECT_EQ(stub.figures[0].points[1], (FPoint{1.5f, 0}));
}

TEST(AnnotationPlan, KindsBecomeTheirFigures) {
    // At zoom 0.2 a 3 px line is still drawn 1 px wide.
    const AnnotationPlan line = plan_annotation(ann::Line{{0, 0}, {10, 10}, 0, 3}, {0.2f, 0, 0});
    // 3 x 0.2 would be 0.6, which is raised to the minimum of 1.
    EXPECT_EQ(line.figures[0].stroke->width, 1);

    const AnnotationPlan rect = plan_annotation(test::rect_ann(1, 2, 3, 4), IDENTITY);
    EXPECT_EQ(rect.figures[0].kind, PlannedFigure::Kind::Polygon);
    // Four corners are enough, since a polygon closes itself and the first point need not be
    // repeated.
    EXPECT_EQ(rect.figures[0].points,
              (std::vector<FPoint>{{1, 2}, {3, 2}, {3, 4}, {1, 4}}));

    const AnnotationPlan ellipse = plan_annotation(ann::Ellipse{{0, 0}, {10, 20}, 0, 1}, {2, 1, 1});
    // Each coordinate is zoomed and then shifted: 10 x 2 + 1 = 21 and 20 x 2 + 1 = 41.
    EXPECT_EQ(ellipse.figures[0].box, (FRect{1, 1, 21, 41}));

    const AnnotationPlan text = plan_annotation(ann::Text{"hi", {5, 5}, 0x0000FF00, 20, 1, 2}, {0.5f, 10, 0});
    ASSERT_TRUE(text.text);
    // 5 x 0.5 + 10 = 12.5. The origin keeps its fraction, unlike the whole-pixel rectangle of a
    // blur patch.
    EXPECT_EQ(text.text->origin, (FPoint{12.5f, 2.5f}));
    EXPECT_EQ(text.text->line_height, 10);
    EXPECT_EQ(text.text->argb, 0xFF00FF00u);
    EXPECT_TRUE(text.text->bold);

    const auto patch = test::blank_image(40, 20);
    const AnnotationPlan blur = plan_annotation(ann::Blur{patch, {10, 10, 50, 30}}, {0.5f, 0, 0});
    ASSERT_TRUE(blur.patch);
    EXPECT_EQ(blur.patch->dest, (IRect{5, 5, 25, 15}));
    // The mode follows from comparing the target with the patch of 40 x 20: a smaller target needs
    // averaging, the same size does not. An empty target or a patch without pixel data draws
    // nothing, even if the patch still states a size.
    EXPECT_EQ(stretch_mode_for(20, 10, *patch), StretchMode::Halftone);
    EXPECT_EQ(stretch_mode_for(40, 20, *patch), StretchMode::ColorOnColor);
    EXPECT_EQ(stretch_mode_for(0, 20, *patch), StretchMode::None);
    EXPECT_EQ(stretch_mode_for(40, 20, Bitmap{{}, 40, 20, 0, 0}), StretchMode::None);
    // A blur squashed below a pixel still gets one.
    EXPECT_EQ(blur_dest_rect({10, 10, 11, 11}, {0.1f, 0, 0}), (IRect{1, 1, 2, 2}));
}

TEST(AnnotationPlan, PenStrokesByPointCount) {
    // No points give no figure, so callers have to check the result before using it.
    EXPECT_FALSE(plan_pen_stroke({}, 0, 2, IDENTITY));
    const auto dot = plan_pen_stroke({{5, 5}}, 0, 2, IDENTITY);
    ASSERT_TRUE(dot);
    EXPECT_EQ(dot->kind, PlannedFigure::Kind::Polyline);
    // A line from a point to itself may draw nothing, so the second point is moved by 0.01, too
    // little to see.
    EXPECT_EQ(dot->points, (std::vector<FPoint>{{5, 5}, {5.01f, 5}}));
    EXPECT_EQ(dot->stroke->flat_caps, 0);  // round caps make the dot
    EXPECT_EQ(plan_pen_stroke({{0, 0}, {1, 1}}, 0, 2, IDENTITY)->kind, PlannedFigure::Kind::Polyline);
    // A curve needs a third point to bend; with two it would be a straight line anyway.
    EXPECT_EQ(plan_pen_stroke({{0, 0}, {1, 1}, {2, 0}}, 0, 2, IDENTITY)->kind, PlannedFigure::Kind::Curve);
}

TEST(AnnotationOutlines, HoverAndSelection) {
    const auto line_hover = plan_hover_outline(MEASURER, ann::Line{{0, 0}, {10, 0}, 0, 3}, IDENTITY);
    ASSERT_EQ(line_hover.size(), 1u);
    // The line's own width of 3 plus 2 on both sides.
    EXPECT_EQ(line_hover[0].stroke->width, 7);
    EXPECT_EQ(line_hover[0].stroke->color, HOVER_LINE_ARGB);

    const auto box_hover = plan_hover_outline(MEASURER, test::rect_ann(10.4f, 10, 20, 20.6f), IDENTITY);
    ASSERT_EQ(box_hover.size(), 1u);
    // Growing gives 8.4, 8, 22 and 22.6. The corner snaps to half pixels, where a thin line fills
    // whole pixels, and the sides are rounded by themselves: 13.6 to 14 and 14.6 to 15.
    EXPECT_EQ(box_hover[0].points.front(), (FPoint{8.5f, 8.5f}));  // grown by 2, snapped
    EXPECT_EQ(box_hover[0].points[2], (FPoint{8.5f + 14, 8.5f + 15}));
    EXPECT_TRUE(box_hover[0].stroke->dash);

    // A selected line: only its two grips, no box.
    const auto line_sel = plan_selection_outline(MEASURER, ann::Line{{0, 0}, {10, 0}, 0, 3}, IDENTITY, Handle::None);
    // A grip takes three figures, so two grips give 6; the counts below follow the same sum.
    EXPECT_EQ(line_sel.size(), 6u);
    // A selected rectangle: eight grips, the hovered one larger.
    const auto rect_sel = plan_selection_outline(MEASURER, test::rect_ann(0, 0, 10, 10), IDENTITY, Handle::BottomRight);
    ASSERT_EQ(rect_sel.size(), 24u);
    // Grips follow one another in threes, so index 4 x 3 + 1 is the second figure of the fifth
    // grip, the hovered bottom right one. The others keep a radius of 4.5.
    EXPECT_EQ(rect_sel[4 * 3 + 1].box, (FRect{4, 4, 16, 16}));  // radius 6 around (10, 10)
    EXPECT_EQ(rect_sel[1].box, (FRect{-4.5f, -4.5f, 4.5f, 4.5f}));
    // A selected text: a box stroked twice, then its four corner grips.
    const auto text_sel = plan_selection_outline(MEASURER, ann::Text{"", {0, 0}, 0, 10, 0, 0}, IDENTITY, Handle::None);
    EXPECT_EQ(text_sel.size(), 2u + 4 * 3);
}

TEST(Flattening, PortableRules) {
    // Both pixels have alpha 0, which make_opaque below has to raise without touching the colour
    // bytes.
    Bitmap image{{1, 2, 3, 0, 4, 5, 6, 0}, 2, 1, 0, 0};
    EXPECT_TRUE(flatten_is_plain_copy(image, {}));
    EXPECT_FALSE(flatten_is_plain_copy(image, {test::rect_ann(0, 0, 1, 1)}));
    // An empty image leaves nothing to draw on, so it counts as a plain copy even with
    // annotations.
    EXPECT_TRUE(flatten_is_plain_copy(Bitmap{}, {test::rect_ann(0, 0, 1, 1)}));
    make_opaque(image.pixels);
    EXPECT_EQ(image.pixels, (std::vector<std::uint8_t>{1, 2, 3, 255, 4, 5, 6, 255}));
}

TEST(PaintPlan, ImageRectangleRoundsEachEdge) {
    EditorState s = test::editor_on(1000, 500);
    s.zoom = 0.3333f;
    s.pan_x = 10.5f;
    s.pan_y = -2.5f;
    // The edges before rounding are 10.5, -2.5, 343.8 and 164.15. Halves go away from zero, so
    // -2.5 becomes -3.
    EXPECT_EQ(image_screen_rect(s), (IRect{11, -3, 344, 164}));
    s.zoom = 0.5f;
    s.pan_x = s.pan_y = 0;
    EXPECT_TRUE(image_shown_shrunk(s));
    // The key holds the image's address and its size on screen, so a new image or another zoom
    // makes the scaled copy out of date.
    EXPECT_EQ(scaled_image_key(s), (ScaledImageKey{s.image.get(), 500, 250}));
    s.zoom = 1;
    EXPECT_FALSE(image_shown_shrunk(s));
    // At full size and above no shrunk copy is needed.
    s.zoom = 3;
    EXPECT_FALSE(image_shown_shrunk(s));
}

TEST(PaintPlan, AnnotationCacheKeyTracksWhatTheLayerShows) {
    EditorState s = test::editor_on(400, 300);
    const ChromeLayout layout = layout_chrome(1000, 700, s.metrics, false);
    // Each change below is compared with this key and most are set back afterwards, so that one
    // difference at a time is tested.
    const AnnotationCacheKey base = annotation_cache_key(s, layout);

    s.pan_x = 1;  // panning by whole pixels moves the image rectangle
    EXPECT_NE(annotation_cache_key(s, layout), base);
    s.pan_x = 0;
    s.change_counter = 1;
    EXPECT_NE(annotation_cache_key(s, layout), base);
    s.change_counter = 0;

    // A moved annotation is excluded; an unmoved gesture is not.
    s.gesture = gestures::MoveAnnotation{ann::Line{}, 0, {}, false};
    // A press that has not moved yet leaves the layer as it is, so a simple click on an annotation
    // does not force a redraw.
    EXPECT_EQ(annotation_cache_key(s, layout), base);
    s.gesture = gestures::MoveAnnotation{ann::Line{}, 0, {}, true};
    const AnnotationCacheKey moving = annotation_cache_key(s, layout);
    EXPECT_NE(moving, base);
    // Once moved, annotation 0 leaves the cached layer and can be drawn live on top; otherwise its
    // old place would still show.
    EXPECT_EQ(moving.excluded, 0u);
    s.gesture = gestures::ResizeAnnotation{ann::Line{}, 3, true, Handle::Start};
    // The index comes from the gesture alone; the editor here has no annotation 3.
    EXPECT_EQ(excluded_annotation(s.gesture), 3u);

    s.gesture = gestures::Idle{};
    s.image = test::blank_image(400, 300);  // another image of the same size
    // The new image is made before the old one is released, so the two are distinct objects even
    // with equal size and content.
    EXPECT_NE(annotation_cache_key(s, layout), base);
    EXPECT_NE(annotation_cache_key(s, layout_chrome(1000, 701, s.metrics, false)).canvas, base.canvas);
}

TEST(PaintPlan, TypedTextCaretAndBox) {
    EditorState s = test::editor_on(400, 300);
    s.zoom = 2;
    s.pan_x = 10;
    s.pan_y = 20;
    // Index 4 counts a, b, the line break and c, which puts the caret on the second line.
    TextEdit edit{"ab\ncd", std::nullopt, {5, 5}, 4, 0xFF, 22, 0, 0};  // caret after the c
    const CaretPlan caret = caret_plan(s, edit, MEASURER);
    const float line = 44, c_width = 0.6f * line;
    EXPECT_FLOAT_EQ(caret.width, 2);
    // The text starts at 5 x 2 + 10 = 20 and the c is 26.4 wide. The extra 1 is half the caret's
    // width, so its left side touches the letter.
    EXPECT_FLOAT_EQ(caret.from.x, 20 + c_width + 1);
    EXPECT_FLOAT_EQ(caret.from.y, 30 + line + 0.12f * line);
    // Leaving 0.12 of the line free at the top and the bottom gives 1 - 0.24 = 0.76.
    EXPECT_FLOAT_EQ(caret.to.y - caret.from.y, 0.76f * line);
    EXPECT_EQ(typed_text_plan(s, edit).origin, (FPoint{20, 30}));

    // An empty text still shows a box 0.3 x size by size, grown by 5 s.
    edit.text.clear();
    edit.caret = 0;
    const TypedBoxPlan box = typed_text_box_plan(s, edit, MEASURER);
    EXPECT_EQ(box.box.left, 15.5f);
    // 13.2 + 10 = 23.2, rounded to 23. Without the minimum width an empty text would show only its
    // margins.
    EXPECT_EQ(box.box.width(), std::round(2 * 0.3f * 22 + 10));
    EXPECT_EQ(box.box.height(), 2 * 22 + 10);
    EXPECT_EQ(box.radius, 3);
    EXPECT_EQ(caret_plan(s, edit, NoFontMeasurer{}).from.x, 21);  // no font: width 0
}

TEST(PaintPlan, OcrHighlightAndMarks) {
    const HighlightPlan h = ocr_highlight_plan({10, 10, 30, 20}, IDENTITY);
    EXPECT_EQ(h.box, (FRect{9, 9, 31, 21}));
    // The box is first grown by 1 on each side, so the radius is 0.18 x 12. For the tall box
    // below, 0.18 x 102 would be about 18, and the limit of 5 applies.
    EXPECT_FLOAT_EQ(h.radius, 2.16f);
    EXPECT_FLOAT_EQ(ocr_highlight_plan({0, 0, 10, 100}, IDENTITY).radius, 5);

    EditorState s = test::editor_on(100, 100);
    s.annotations = {test::rect_ann(0, 0, 5, 5), test::rect_ann(10, 10, 20, 20)};
    s.hover = 1;
    EXPECT_TRUE(shows_hover_outline(s));
    s.selection = 1;
    EXPECT_FALSE(shows_hover_outline(s));  // the selected one shows its marks only
    EXPECT_TRUE(shows_selection_marks(s));
    s.gesture = gestures::DrawShape{};
    EXPECT_FALSE(shows_selection_marks(s));
    s.gesture = gestures::Idle{};
    // There are two annotations, so 5 is past the end. A stale selection must show nothing and
    // must not be used as an index.
    s.selection = 5;
    EXPECT_FALSE(shows_selection_marks(s));

    const ChromeLayout layout = layout_chrome(1000, 700, s.metrics, false);
    // Bottom edges are exclusive: a rectangle ending at 87 includes row 86, the canvas's first,
    // and one ending at 86 stops just above it.
    EXPECT_TRUE(paint_touches_canvas(layout, {0, 0, 10, 87}));
    EXPECT_FALSE(paint_touches_canvas(layout, {0, 0, 1000, 86}));
}

TEST(PaintPlan, ChromePaintStateFromTheEditor) {
    EditorState s = test::editor_on(1920, 1080);
    s.color = 0x00112233;
    s.hovered_button = ChromeButton::Undo;
    EXPECT_FALSE(make_chrome_paint_state(s, false).can_undo);
    // Even a text edit with nothing typed counts as something to undo, although the undo stack is
    // empty.
    s.text_edit = TextEdit{};
    s.text_edit->color = 0x00445566;
    const ChromePaintState p = make_chrome_paint_state(s, true);
    EXPECT_TRUE(p.can_undo);  // a typed text can be undone
    EXPECT_FALSE(p.can_redo);
    // While typing, the typed text's colour is shown instead of the editor's current one.
    EXPECT_EQ(p.color, 0x00445566u);
    EXPECT_EQ(p.image_width, 1920u);
    EXPECT_EQ(p.hovered, ChromeButton::Undo);
    EXPECT_TRUE(p.maximized);
    EXPECT_EQ(p.hint, "Typing  \u00b7  Enter to finish  \u00b7  Shift+Enter for a new line  \u00b7  Esc to finish");
}

}  // namespace
}  // namespace zorvek
