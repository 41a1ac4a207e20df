// The annotation model's geometry: hit tests, grips, text boxes, arrow heads.
#include <gtest/gtest.h>

#include <cmath>

#include "editor/model/annotation.hpp"
#include "editor_fixtures.hpp"

namespace zorvek {
namespace {

// In this measurer a character is 0.6 x the size wide and a line is as high as the size, which the
// expected boxes rest on: "abc" at 20 is 3 x 12 = 36 wide and 20 high.
const test::FixedWidthMeasurer MEASURER;

struct HitCase {
    const char* what;
    Annotation a;
    FPoint p;
    float tolerance;
    bool fill;
    bool want;
};

TEST(AnnotationHitTest, EachKindByItsRule) {
    // A single point is a dot whose reach is the tolerance plus half the pen width: 6 + 4 / 2 = 8,
    // so 57.9 hits and 58.1 misses.
    const ann::Pen dot{{{50, 50}}, 0, 4};
    // Both ends coincide, so projecting onto the segment would divide by a length of zero; the
    // distance must fall back to the point itself.
    const ann::Pen zero_segment{{{50, 50}, {50, 50}}, 0, 4};
    const ann::Pen stroke{{{0, 0}, {100, 0}, {100, 100}}, 0, 2};
    // The reach is 6 + 4 / 2 = 8 on both sides of the outline. Outside a corner it is a true
    // distance: (115, 65) is 7.07 away and hits, while (117, 67) is 9.9 away and misses, although
    // a box grown by 8 would hold it.
    const auto rect = test::rect_ann(10, 10, 110, 60, 0, 4);
    const ann::Ellipse ellipse{{0, 0}, {100, 50}, 0, 2};
    // Only 0.8 wide, so it is tested as its box grown by 2 + 2 / 2 = 3: the right limit is 10.8 +
    // 3 = 13.8, between the two probes.
    const ann::Ellipse sliver{{10, 0}, {10.8f, 50}, 0, 2};
    // At (88, 5) the shaft reaches just 1 + 1.5 = 2.5 from its axis, so a hit has to come from the
    // head, which is about 6.2 wide to each side there.
    const ann::Arrow arrow{{0, 0}, {100, 0}, 0, 3};  // head length 18.6, half width 9.672
    // Too short for a head, so the probe 4 away from the end is measured against the shaft's reach
    // of 2.5 and misses.
    const ann::Arrow stub{{0, 0}, {1.5f, 0}, 0, 3};
    const ann::Text text{"abc", {10, 10}, 0, 20, 0, 0};  // box 10..46 x 10..30
    // Even without characters the box is 0.3 x 20 = 6 wide, so the text can still be hit up to x =
    // 16.
    const ann::Text empty_text{"", {10, 10}, 0, 20, 0, 0};
    // The patch is null because the hit test needs just the rectangle. Its grown edge is
    // inclusive: 15 + 1 = 16 still hits.
    const ann::Blur blur{nullptr, {5, 5, 15, 15}};
    const HitCase cases[] = {
        {"pen dot within t + width/2", dot, {57.9f, 50}, 6, false, true},
        {"pen dot beyond", dot, {58.1f, 50}, 6, false, false},
        {"zero-length segment measures to its point", zero_segment, {50, 57.9f}, 6, false, true},
        {"pen near a later segment", stroke, {103, 50}, 3, false, true},
        {"pen inside its corner but off the strokes", stroke, {50, 50}, 3, false, false},
        {"empty pen", ann::Pen{}, {0, 0}, 100, true, false},
        {"rectangle interior without fill", rect, {60, 35}, 6, false, false},
        {"rectangle interior with fill", rect, {60, 35}, 6, true, true},
        {"rectangle near an edge from inside", rect, {60, 17.9f}, 6, false, true},
        {"rectangle just too far inside", rect, {60, 18.1f}, 6, false, false},
        {"rectangle outside near a corner", rect, {115, 65}, 6, false, true},
        {"rectangle outside beyond the corner", rect, {117, 67}, 6, false, false},
        {"ellipse outline", ellipse, {100.5f, 25}, 1, false, true},
        {"ellipse centre without fill", ellipse, {50, 25}, 1, false, false},
        {"ellipse centre with fill", ellipse, {50, 25}, 1, true, true},
        {"ellipse sliver as its grown box", sliver, {13.5f, 25}, 2, false, true},
        {"ellipse sliver beyond its grown box", sliver, {14, 25}, 2, false, false},
        {"line", ann::Line{{0, 0}, {100, 100}, 0, 2}, {50, 53}, 4, false, true},
        {"arrow head away from the shaft", arrow, {88, 5}, 1, false, true},
        {"arrow beside the head", arrow, {90, 12}, 1, false, false},
        {"short arrow has no head", stub, {1.5f, 4}, 1, false, false},
        {"text box grown by t", text, {49, 32}, 3, false, true},
        {"text box beyond", text, {50, 32}, 3, true, false},
        {"empty text box", empty_text, {15.9f, 29}, 0, false, true},
        {"blur edge grown by t", blur, {16, 10}, 1, false, true},
        {"blur beyond", blur, {16.5f, 10}, 1, false, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(hit_test_annotation(MEASURER, c.a, c.p, c.tolerance, c.fill), c.want) << c.what;
    // The head's corners count, with no tolerance added.
    const ArrowGeometry g = arrow_geometry(arrow.start, arrow.end, arrow.width);
    // wing1 lies exactly on the head's boundary at (81.4, 9.672), so this fixes the boundary as
    // inside; the next check steps 0.01 off it.
    EXPECT_TRUE(hit_test_annotation(MEASURER, arrow, g.wing1, 0, false));
    EXPECT_FALSE(hit_test_annotation(MEASURER, arrow, {g.wing1.x, g.wing1.y + 0.01f}, 0, false));
}

TEST(AnnotationHandles, GripsByKind) {
    const auto line = annotation_handles(MEASURER, ann::Line{{1, 2}, {3, 4}, 0, 1});
    // Comparing the whole vector fixes the number and the order of the grips too, not just their
    // positions.
    EXPECT_EQ(line, (std::vector<HandlePoint>{{Handle::Start, {1, 2}}, {Handle::End, {3, 4}}}));

    const auto rect = annotation_handles(MEASURER, test::rect_ann(0, 0, 10, 20));
    // Stops the test before the indexing below could run past the end. The eight grips go
    // clockwise from the top left, so odd indices are edge middles and even ones are corners.
    ASSERT_EQ(rect.size(), 8u);
    EXPECT_EQ(rect[1], (HandlePoint{Handle::Top, {5, 0}}));
    EXPECT_EQ(rect[3], (HandlePoint{Handle::Right, {10, 10}}));
    EXPECT_EQ(rect[7], (HandlePoint{Handle::Left, {0, 10}}));

    const auto blur = annotation_handles(MEASURER, ann::Blur{nullptr, {2, 4, 6, 8}});
    EXPECT_EQ(blur[4], (HandlePoint{Handle::BottomRight, {6, 8}}));

    // Pen: the corners of its points' box grown by width / 2 + 2.
    const auto pen = annotation_handles(MEASURER, ann::Pen{{{10, 10}, {30, 10}}, 0, 4});
    // The points' box has no height, yet growing it by 4 / 2 + 2 = 4 gives 6..34 x 6..14, so the
    // grips stay apart. A pen has corner grips only, so BottomRight is index 2 here and not 4.
    EXPECT_EQ(pen, (std::vector<HandlePoint>{{Handle::TopLeft, {6, 6}},
                                             {Handle::TopRight, {34, 6}},
                                             {Handle::BottomRight, {34, 14}},
                                             {Handle::BottomLeft, {6, 14}}}));

    // An empty text: a box 0.3 x size wide and size high.
    const auto text = annotation_handles(test::FixedWidthMeasurer{}, ann::Text{"", {10, 20}, 0, 40, 0, 0});
    // 0.3 x 40 = 12 wide, so the corner is at 10 + 12 = 22 and 20 + 40 = 60.
    EXPECT_EQ(text[2], (HandlePoint{Handle::BottomRight, {22, 60}}));
}

TEST(AnnotationGeometry, TextBoxesMeasureLinesAndFallBackWithoutAFont) {
    // "\n" only splits lines; a trailing one adds an empty last line.
    EXPECT_EQ(text_box(MEASURER, "ab\nabcd\n", {0, 0}, 10, 0, false), (FRect{0, 0, 24, 30}));
    EXPECT_EQ(text_box(MEASURER, "a\n", {0, 0}, 10, 0, false).bottom, 20);
    // Without a font every character is half the line height wide.
    EXPECT_EQ(text_box(NoFontMeasurer{}, "abc", {0, 0}, 20, 0, false), (FRect{0, 0, 30, 20}));
    // The three characters take five bytes in UTF-8. Counting bytes would give 50 instead of 3 x
    // 10 = 30.
    EXPECT_EQ(text_box(NoFontMeasurer{}, "\xc3\xa9t\xc3\xa9", {0, 0}, 20, 0, false).right, 30);
    EXPECT_EQ(editor_font_face(7, false), std::string_view("Segoe Print"));  // index 7 reads as Hand
    EXPECT_EQ(editor_font_face(0, true), std::string_view("Segoe UI"));
    EXPECT_EQ(editor_font_face(0, false), std::string_view("Segoe UI Semibold"));
}

TEST(AnnotationGeometry, ArrowHeadSizes) {
    const ArrowGeometry g = arrow_geometry({0, 0}, {100, 0}, 3);
    ASSERT_TRUE(g.has_head);
    EXPECT_FLOAT_EQ(g.head_length, 18.6f);
    EXPECT_FLOAT_EQ(g.half_width, 9.672f);
    // The shaft ends 0.7 x the head length behind the tip and the notch lies 0.84 x behind it, so
    // the shaft runs past the notch into the head and leaves no gap.
    EXPECT_NEAR(100 - g.shaft_end.x, 13.02f, 1e-4);
    EXPECT_NEAR(100 - g.notch.x, 15.624f, 1e-4);
    EXPECT_NEAR(g.wing1.y, 9.672f, 1e-5);
    EXPECT_NEAR(g.wing2.y, -9.672f, 1e-5);

    EXPECT_FLOAT_EQ(arrow_geometry({0, 0}, {0, 10}, 3).head_length, 7.5f);  // 0.75 x length
    EXPECT_FALSE(arrow_geometry({0, 0}, {1.5f, 0}, 3).has_head);
    // A NaN width must not spread into the geometry: the head takes the limit of 0.75 x 100.
    EXPECT_FLOAT_EQ(arrow_geometry({0, 0}, {100, 0}, std::nanf("")).head_length, 75);
    // The head points along the arrow whatever its direction.
    const ArrowGeometry left = arrow_geometry({100, 50}, {0, 50}, 3);
    // The tip is at x = 0, so the base lies to its right; a head built for rightward arrows would
    // put it left of the tip.
    EXPECT_NEAR(left.base.x, 18.6f, 1e-4);
}

TEST(AnnotationGeometry, MovingKeepsKindsAndRoundsBlurs) {
    Annotation blur = ann::Blur{test::blank_image(2, 2), {10, 10, 20, 20}};
    // Kept as a raw pointer to show below that a move leaves the patch object alone; new pixels
    // are the business of rebuild_blur_patch.
    const auto* patch = std::get<ann::Blur>(blur).patch.get();
    translate_annotation(blur, 0.5f, -2.5f);
    // The offset is rounded, not the moved edges: -2.5 becomes -3 and 10 - 3 = 7, whereas rounding
    // 7.5 would give 8. Adding one whole offset to both sides also keeps the size, which has to
    // match the patch.
    EXPECT_EQ(std::get<ann::Blur>(blur).rect, (IRect{11, 7, 21, 17}));  // half away from zero
    EXPECT_EQ(std::get<ann::Blur>(blur).patch.get(), patch);

    Annotation arrow = ann::Arrow{{0, 0}, {10, 0}, 1, 2};
    translate_annotation(arrow, 1.25f, 1);
    // Kinds other than Blur keep fractions, so small moves do not snap to pixels here.
    EXPECT_EQ(std::get<ann::Arrow>(arrow).end, (FPoint{11.25f, 1}));
    Annotation pen = ann::Pen{{{0, 0}, {1, 1}}, 1, 2};
    translate_annotation(pen, 2, 3);
    // Checks the second point, because a move has to shift the whole stroke and not just its
    // start.
    EXPECT_EQ(std::get<ann::Pen>(pen).points[1], (FPoint{3, 4}));
}

}  // namespace
}  // namespace zorvek
