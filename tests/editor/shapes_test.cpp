// Shapes from a drag, and pen strokes: the pointer history between two
// moves, the step filter and the simplification of the finished stroke.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "editor/editor_state.hpp"
#include "editor/model/pen.hpp"
#include "editor/model/shapes.hpp"

namespace zorvek {
namespace {

// The threshold applies to the drag after zoom: 0.75 image pixels at zoom 4 are exactly 3 screen
// pixels and make a shape, while 2 at zoom 1 give nullopt. Tools that are not drag shapes give
// nullopt at any length.
TEST(EditorShapes, ADragMakesTheToolsShapeFromThreeScreenPixels) {
    struct Case {
        const char* name;
        Tool tool;
        FPoint s, c;
        float zoom;
        bool shift;
        std::optional<Annotation> expected;
    };
    // Rectangles and ellipses come back with ordered corners, lines and arrows keep their
    // direction. With Shift the longer side sets both: (40, -10) becomes 40 by 40, still growing
    // up and to the right.
    const Case cases[] = {
        {"2 px at zoom 1", Tool::Rectangle, {10, 10}, {12, 10}, 1, false, std::nullopt},
        {"3 px at zoom 4", Tool::Rectangle, {10, 10}, {10.75f, 10}, 4, false,
         ann::Rectangle{{10, 10}, {10.75f, 10}, 7, 2}},
        {"drawn backwards", Tool::Rectangle, {50, 40}, {10, 10}, 1, false, ann::Rectangle{{10, 10}, {50, 40}, 7, 2}},
        {"a circle above-right", Tool::Ellipse, {0, 0}, {40, -10}, 1, true, ann::Ellipse{{0, -40}, {40, 0}, 7, 2}},
        {"a square down-left", Tool::Rectangle, {0, 0}, {-5, 30}, 1, true, ann::Rectangle{{-30, 0}, {0, 30}, 7, 2}},
        {"an arrow leftwards", Tool::Arrow, {50, 10}, {10, 12}, 1, false, ann::Arrow{{50, 10}, {10, 12}, 7, 2}},
        {"a short line is not snapped", Tool::Line, {0, 0}, {0.3f, 0.2f}, 16, true,
         ann::Line{{0, 0}, {0.3f, 0.2f}, 7, 2}},
        {"pen tool", Tool::Pen, {0, 0}, {40, 40}, 1, false, std::nullopt},
        {"text tool", Tool::Text, {0, 0}, {40, 40}, 1, false, std::nullopt},
    };
    // The 7 and 2 passed here come back as the last two fields of every expected shape.
    for (const Case& c : cases)
        EXPECT_EQ(shape_from_drag(c.tool, c.s, c.c, c.zoom, c.shift, 7, 2), c.expected) << c.name;
}

TEST(EditorShapes, ShiftSnapsLinesAndArrowsTo15Degrees) {
    // Rounding goes to the nearest multiple: 7 gives 0, 8 gives 15, 97 gives 90 and -172 gives
    // -165.
    for (const double degrees : {0.0, 7.0, 8.0, 41.0, 97.0, 180.0, -172.0, -60.0}) {
        const double a = degrees * std::numbers::pi / 180;
        const FPoint c{static_cast<float>(100 * std::cos(a)), static_cast<float>(100 * std::sin(a))};
        const auto line = std::get<ann::Line>(*shape_from_drag(Tool::Line, {0, 0}, c, 1, true, 7, 2));
        const double got = std::atan2(line.end.y, line.end.x) * 180 / std::numbers::pi;
        const double want = std::round(degrees / 15) * 15;
        // 180 and -180 degrees are the same direction, and atan2 may return either; the remainder
        // folds a difference of 360 to 0.
        EXPECT_NEAR(std::remainder(got - want, 360.0), 0, 1e-3) << degrees;
        // Snapping turns the line about its start and keeps its length.
        EXPECT_NEAR(std::hypot(line.end.x, line.end.y), 100, 1e-3) << degrees;
    }
}

TEST(EditorPen, TheHistoryBetweenTwoMovesComesOldestFirst) {
    const IPoint origin{1000, 500};  // the client area's top-left on the screen
    const IPoint current{40, 30};
    // Entries hold screen coordinates cut to 16 bits, so client x -1100 is stored as -100 & 0xFFFF
    // = 65436 and has to be read back as negative.
    const auto screen = [&](std::int32_t x, std::int32_t y, std::uint32_t t) {
        return MouseMovePoint{(x + origin.x) & 0xFFFF, (y + origin.y) & 0xFFFF, t};
    };
    std::vector<MouseMovePoint> many;
    // Like the history itself, this list runs from newest to oldest: x and time both fall by one
    // per entry.
    for (std::uint32_t i = 0; i < 60; ++i) many.push_back(screen(100 - std::int32_t(i), 0, 2000 - i));
    struct Case {
        const char* name;
        std::optional<std::vector<MouseMovePoint>> history;
        std::int32_t last_time;
        std::vector<IPoint> expected;
    };
    // Entries count while they are later than last_time, so one stamped exactly 100 is left out
    // unless it is the newest. The wrap case needs a modular difference: 5 comes 21 ticks after
    // 0xFFFFFFF0, though it is the smaller number.
    const Case cases[] = {
        {"no history", std::nullopt, 100, {current}},
        {"an empty answer", std::vector<MouseMovePoint>{}, 100, {current}},
        {"stops at the last accepted time",
         std::vector{screen(40, 30, 130), screen(20, 10, 120), screen(10, 5, 110), screen(0, 0, 100), screen(-9, -9, 90)},
         100,
         {{10, 5}, {20, 10}, {40, 30}}},
        {"the current point follows when it differs",
         std::vector{screen(20, 10, 120), screen(10, 5, 110)},
         100,
         {{10, 5}, {20, 10}, current}},
        {"the newest entry always counts", std::vector{screen(20, 10, 100), screen(10, 5, 90)}, 100, {{20, 10}, current}},
        {"at most 48 entries", many, 0, {}},
        {"the tick count wraps",
         std::vector{screen(30, 0, 0x00000005u), screen(20, 0, 0xFFFFFFF8u), screen(10, 0, 0xFFFFFFF0u)},
         static_cast<std::int32_t>(0xFFFFFFF0u),
         {{20, 0}, {30, 0}, current}},
        {"left of the primary screen", std::vector{screen(-1100, -600, 120)}, 100, {{-1100, -600}, current}},
    };
    for (const Case& c : cases) {
        std::optional<std::span<const MouseMovePoint>> entries;
        if (c.history) entries = std::span<const MouseMovePoint>(*c.history);
        const std::vector<IPoint> got = coalesced_client_points(entries, c.last_time, current, origin);
        // This case is matched by its name and has no expected list, so renaming it in one place
        // only would compare the result with an empty vector. The 48 newest entries have x 100
        // down to 53; reversed, they start at 53, and the current point makes 49.
        if (std::string_view(c.name) == "at most 48 entries") {
            ASSERT_EQ(got.size(), MOUSE_MOVE_POINTS_USED + 1) << c.name;
            EXPECT_EQ(got.front(), (IPoint{100 - 47, 0}));
            EXPECT_EQ(got[MOUSE_MOVE_POINTS_USED - 1], (IPoint{100, 0}));
            continue;
        }
        EXPECT_EQ(got, c.expected) << c.name;
    }
}

TEST(EditorPen, TheHistoryIsAskedWithSixteenBitScreenCoordinates) {
    EXPECT_EQ(mouse_move_query({10, 20}, {300, 400}, 1234), (MouseMovePoint{310, 420, 1234}));
    // The sums are -1910 and -10, which wrap to 16 bits by adding 65536; the negative time keeps
    // its bit pattern as unsigned.
    EXPECT_EQ(mouse_move_query({10, 20}, {-1920, -30}, -5), (MouseMovePoint{65536 - 1910, 65536 - 10, 0xFFFFFFFBu}));
}

// Distance is taken from the last stored point, not the last one offered: (1, 0.2) is 0.32 from
// (0.75, 0) and dropped, (1.5, 0.2) is 0.78 away and kept. Exactly 0.75 is stored.
TEST(EditorPen, PointsCloserThanThreeQuartersOfAScreenPixelAreNotStored) {
    std::vector<FPoint> points;
    for (const FPoint p : {FPoint{0, 0}, FPoint{0.5f, 0}, FPoint{0.75f, 0}, FPoint{1.0f, 0.2f}, FPoint{1.5f, 0.2f}})
        append_pen_point(points, p, 1);
    EXPECT_EQ(points, (std::vector<FPoint>{{0, 0}, {0.75f, 0}, {1.5f, 0.2f}}));
    points.clear();
    for (const FPoint p : {FPoint{0, 0}, FPoint{0.4f, 0}, FPoint{0.5f, 0}}) append_pen_point(points, p, 2);
    EXPECT_EQ(points, (std::vector<FPoint>{{0, 0}, {0.4f, 0}}));  // 0.8 screen px, then 0.2
}

TEST(EditorPen, FinishedStrokesAreSimplifiedAndALonePointBecomesADot) {
    std::vector<FPoint> straight;
    for (int i = 0; i <= 50; ++i) straight.push_back({float(i), 2 * float(i)});
    EXPECT_EQ(finish_pen_points(straight, 1), (std::vector<FPoint>{{0, 0}, {50, 100}}));

    // The corner of an L stays; wobbles under the tolerance do not.
    const std::vector<FPoint> ell{{0, 0}, {5, 0.3f}, {10, 0}, {10, 5}, {10, 8}, {10, 10}};
    // The corner lies about 7.07 from the line between the ends, so it stays. The wobble is only
    // 0.3 off the first leg, under 0.35; at zoom 4 the limit shrinks to 0.0875.
    EXPECT_EQ(finish_pen_points(ell, 1), (std::vector<FPoint>{{0, 0}, {10, 0}, {10, 10}}));
    // The tolerance is 0.35 screen pixels: at zoom 4 the 0.3 wobble counts.
    EXPECT_EQ(finish_pen_points(ell, 4), (std::vector<FPoint>{{0, 0}, {5, 0.3f}, {10, 0}, {10, 10}}));

    EXPECT_EQ(finish_pen_points({{1, 1}, {1, 1}}, 1), (std::vector<FPoint>{{1, 1}, {1, 1}}));  // two stay as is
    // The second point is set 0.01 to the right, so the dot has two distinct ends.
    EXPECT_EQ(finish_pen_points({{3, 4}}, 1), (std::vector<FPoint>{{3, 4}, {3.01f, 4}}));
    // Two equally far points: the first one is kept.
    EXPECT_EQ(simplify_stroke({{0, 0}, {1, 2}, {2, 2}, {3, 0}}, 1), (std::vector<FPoint>{{0, 0}, {1, 2}, {3, 0}}));
}

}  // namespace
}  // namespace zorvek
