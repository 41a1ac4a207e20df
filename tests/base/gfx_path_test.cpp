// The editor's drawing arithmetic: rounded rectangles, gradients, shadows,
// text lines, and the SVG path reader behind its icons.
#include <gtest/gtest.h>

#include <cmath>

#include "base/gfx_icons.hpp"
#include "base/gfx_path.hpp"

namespace zorvek {
namespace {

std::vector<PathOpKind> kinds(const VectorPath& path) {
    std::vector<PathOpKind> out;
    for (const PathOp& op : path) out.push_back(op.kind);
    return out;
}

FPoint end_of(const PathOp& op) { return op.kind == PathOpKind::Cubic ? op.pts[2] : op.pts[0]; }

TEST(GfxPaths, RoundedRectangleRadiusIsLimited) {
    // 10 x 4 with radius 8 uses radius 2.
    const VectorPath path = rounded_rect_path(0, 0, 10, 4, 8);
    ASSERT_EQ(path.size(), 10u);
    EXPECT_EQ(path[0].pts[0], (FPoint{2, 0}));
    EXPECT_EQ(path[1].pts[0], (FPoint{8, 0}));
    EXPECT_EQ(path[2].pts[2], (FPoint{10, 2}));
    EXPECT_NEAR(path[2].pts[0].x, 8 + 0.5522847f * 2, 1e-6);
    EXPECT_EQ(path.back().kind, PathOpKind::Close);

    // A radius under 0.01 (or negative) gives the plain rectangle.
    for (const float r : {0.005f, -3.0f}) {
        EXPECT_EQ(kinds(rounded_rect_path(1, 2, 3, 4, r)),
                  (std::vector<PathOpKind>{PathOpKind::Move, PathOpKind::Line, PathOpKind::Line, PathOpKind::Line,
                                           PathOpKind::Close}));
    }
    // A NaN radius counts as the limit.
    EXPECT_EQ(rounded_rect_path(0, 0, 10, 4, std::nanf(""))[0].pts[0], (FPoint{2, 0}));
}

TEST(GfxPaths, GradientsNeedTwoStopsAndKeepThemInPlace) {
    EXPECT_FALSE(gradient_plan({0, 0}, {10, 0}, {{0, 0xFF000000}}));
    const auto plan = gradient_plan({0, 0}, {10, 0}, {{0, 1}, {0.5f, 2}, {1, 3}});
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->line_start, (FPoint{-1, 0}));
    EXPECT_EQ(plan->line_end, (FPoint{11, 0}));
    EXPECT_EQ(plan->blend[0].position, 0);
    EXPECT_FLOAT_EQ(plan->blend[1].position, 0.5f);
    EXPECT_EQ(plan->blend[2].position, 1);
    EXPECT_EQ(plan->end_color, 3u);
    // Two coinciding points still make a 0.001 px line and fill.
    const auto point = gradient_plan({5, 5}, {5, 5}, {{0, 1}, {1, 2}});
    ASSERT_TRUE(point);
    EXPECT_EQ(point->line_start, (FPoint{5, 5}));
}

TEST(GfxPaths, SoftShadowLayers) {
    const auto layers = soft_shadow_layers(10, 10, 100, 50, 8, 6, 12, 10);
    ASSERT_EQ(layers.size(), 3u);  // alphas 2, 2, 1; the last two truncate to 0
    EXPECT_EQ(layers[0], (ShadowLayer{8, 14, 104, 54, 10, 0x02000000}));
    EXPECT_EQ(layers[1].argb, 0x02000000u);
    EXPECT_EQ(layers[2].argb, 0x01000000u);
    EXPECT_EQ(layers[2].x, 4);
    EXPECT_EQ(soft_shadow_layers(0, 0, 1, 1, 0, 0, 6, 150).size(), 5u);
}

TEST(GfxPaths, TextLinesPensAndEstimates) {
    const auto pieces = text_path_pieces("a\n\nb", 20, 5);
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[1].text, "b");
    EXPECT_EQ(pieces[1].y, 45);  // two line heights below the first
    EXPECT_EQ(text_path_pieces("a\r\n", 10, 0)[0].text, "a\r");
    EXPECT_TRUE(text_path_pieces("", 10, 0).empty());
    EXPECT_EQ(estimate_text_width("abc", 20), 30);
    EXPECT_EQ(estimate_text_width("", 20), 0);
    EXPECT_EQ(text_line_ratio(2048, 2500), 2500.0f / 2048);
    EXPECT_EQ(text_line_ratio(0, 2500), 1.33f);
    EXPECT_EQ(effective_pen_width(0), 0.1f);
    EXPECT_EQ(effective_pen_width(std::nanf("")), 0.1f);
    EXPECT_EQ(effective_pen_width(2.5f), 2.5f);

    const VectorPath wedge = wedge_path(0, 100, 2, 6, 50, 50);
    EXPECT_EQ(wedge[1].pts[0], (FPoint{50, 46}));  // half height 4 halfway along
    EXPECT_EQ(wedge[3].pts[0], (FPoint{0, 52}));
}

struct PathCase {
    const char* data;
    std::vector<PathOpKind> kinds;
    FPoint last_point;
};

TEST(SvgPathReader, CommandsRepeatsAndStops) {
    using K = PathOpKind;
    const PathCase cases[] = {
        {"M0 0 L10 10 20 0", {K::Move, K::Line, K::Line}, {20, 0}},           // the extra pair repeats L
        {"M10 10 l5 0 0 5", {K::Move, K::Line, K::Line}, {15, 15}},           // relative repeats
        {"M0 0 10 0", {K::Move, K::Line}, {10, 0}},                           // pairs after M are lines
        {"m1 1 2 2", {K::Move, K::Line}, {3, 3}},
        {"M0 0 L10 0 Z 5 5", {K::Move, K::Line, K::Close}, {0, 0}},           // nothing after Z repeats
        {"M0 0 L10", {K::Move}, {0, 0}},                                      // an incomplete pair stops
        {"M1e2 0", {K::Move}, {100, 0}},
        {"M1e 0", {}, {}},                                                    // 1 ends before e
        {"M.5.5", {K::Move}, {0.5f, 0.5f}},
        {"M5. 1E+1", {K::Move}, {5, 10}},
        {"M0,0H5V7h1v1", {K::Move, K::Line, K::Line, K::Line, K::Line}, {6, 8}},
        {"M0 0 X 5 5", {K::Move}, {0, 0}},                                    // an unknown letter stops
        {"M0 0 L . 5", {K::Move}, {0, 0}},                                    // a lone point is no number
        {"M0 0 C1 1 2 2 3 3 S5 5 6 6", {K::Move, K::Cubic, K::Cubic}, {6, 6}},
        {"M0 0 Q5 10 10 0 T20 0", {K::Move, K::Cubic, K::Cubic}, {20, 0}},
        {"M1 1 L2 2 Z l1 0", {K::Move, K::Line, K::Close, K::Line}, {2, 1}},  // relative to the figure start
    };
    for (const auto& c : cases) {
        const VectorPath path = read_svg_path(c.data);
        EXPECT_EQ(kinds(path), c.kinds) << c.data;
        if (!c.kinds.empty() && path.back().kind != PathOpKind::Close) {
            EXPECT_EQ(end_of(path.back()), c.last_point) << c.data;
        }
    }
}

TEST(SvgPathReader, ReflectedAndQuadraticControls) {
    // S reflects the last cubic control about the current point.
    const VectorPath s = read_svg_path("M0 0 C0 10 10 10 10 0 S20 -10 20 0");
    EXPECT_EQ(s[2].pts[0], (FPoint{10, -10}));
    // S without a cubic before it starts at the current point.
    EXPECT_EQ(read_svg_path("M3 4 S5 5 6 6")[1].pts[0], (FPoint{3, 4}));
    // Q becomes a cubic with controls two thirds of the way to the control point.
    const VectorPath q = read_svg_path("M0 0 Q3 6 6 0 T12 0");
    EXPECT_NEAR(q[1].pts[0].x, 2, 1e-5);
    EXPECT_NEAR(q[1].pts[0].y, 4, 1e-5);
    EXPECT_NEAR(q[1].pts[1].x, 4, 1e-5);
    // T reflects the quadratic control (3, 6) about (6, 0) to (9, -6).
    EXPECT_NEAR(q[2].pts[0].y, -4, 1e-5);
}

TEST(SvgPathReader, Arcs) {
    // An arc to the current point adds nothing; a zero radius is a line.
    EXPECT_EQ(kinds(read_svg_path("M5 5 A3 3 0 0 1 5 5")), (std::vector<PathOpKind>{PathOpKind::Move}));
    EXPECT_EQ(kinds(read_svg_path("M0 0 A0 5 0 0 1 10 0")),
              (std::vector<PathOpKind>{PathOpKind::Move, PathOpKind::Line}));
    // Radii too small are enlarged to just reach: a half circle of radius 5.
    const VectorPath half = read_svg_path("M0 0 A1 1 0 0 1 10 0");
    ASSERT_EQ(half.size(), 3u);
    EXPECT_EQ(half[2].pts[2], (FPoint{10, 0}));  // ends exactly on the end point
    EXPECT_NEAR(half[1].pts[2].x, 5, 1e-4);
    EXPECT_NEAR(std::abs(half[1].pts[2].y), 5, 1e-4);
    // The flags need no separators after them: a5 5 0 0110 10.
    const VectorPath packed = read_svg_path("M0 0 a5 5 0 0110 10");
    ASSERT_GE(packed.size(), 2u);
    EXPECT_EQ(end_of(packed.back()), (FPoint{10, 10}));
    EXPECT_EQ(kinds(read_svg_path("M0 0 A5 5 0 2 1 10 0")), (std::vector<PathOpKind>{PathOpKind::Move}));
    // A full ellipse from two arcs, each cut into quarter turns.
    const VectorPath ring = read_svg_path("M3.6 12 A8.4 6.6 0 1 0 20.4 12 A8.4 6.6 0 1 0 3.6 12 Z");
    EXPECT_EQ(ring.size(), 1u + 2 + 2 + 1);
}

TEST(SvgIcons, EveryIconReadsToTheEnd) {
    for (std::size_t id = 0; id < ICON_COUNT; ++id) {
        const auto subs = icon_sub_paths(static_cast<IconId>(id));
        ASSERT_FALSE(subs.empty()) << id;
        for (const IconSubPath& sub : subs) {
            std::size_t consumed = 0;
            const VectorPath path = read_svg_path(sub.data, consumed);
            EXPECT_EQ(consumed, sub.data.size()) << "icon " << id << ": " << sub.data;
            EXPECT_GE(path.size(), 2u) << id;
        }
    }
    EXPECT_TRUE(icon_sub_paths(static_cast<IconId>(21)).empty());
}

TEST(SvgIcons, PlacementScalesTheViewBox) {
    // Icon 3 at size 24 centred on (12, 12) maps view-box units one to one.
    const IconDrawing ellipse = place_icon(IconId::Ellipse, 12, 12, 24, false, 1.75f);
    ASSERT_EQ(ellipse.parts.size(), 1u);
    EXPECT_EQ(ellipse.parts[0].path[0].pts[0], (FPoint{3.6f, 12}));
    EXPECT_FALSE(ellipse.parts[0].fill);
    EXPECT_EQ(ellipse.pen_width, 1.75f);

    // Filled icons fill their flagged parts and use a 2.0 pen.
    const IconDrawing pen = place_icon(IconId::Pen, 100, 50, 48, true, 1.35f);
    ASSERT_EQ(pen.parts.size(), 2u);
    EXPECT_TRUE(pen.parts[0].fill);
    EXPECT_FALSE(pen.parts[1].fill);
    EXPECT_EQ(pen.pen_width, 4);
    EXPECT_EQ(pen.parts[1].path[0].pts[0], (FPoint{76 + 13.6f * 2, 26 + 6.4f * 2}));
}

}  // namespace
}  // namespace zorvek
