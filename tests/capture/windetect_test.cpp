#include "capture/windetect.hpp"

#include <gtest/gtest.h>

namespace zorvek {
namespace {

TEST(WindowHitTest, FindsTheTopmostFrameHoldingThePoint) {
    const std::vector<WindowEntry> windows = {
        {u"dialog", {100, 100, 200, 150}},
        {u"", {0, 0, 400, 300}},
        {u"left monitor", {-1920, 0, 0, 1080}},
    };
    struct Case {
        std::int32_t x, y;
        std::optional<std::size_t> index;
    } const cases[] = {
        {150, 120, 0},               // inside both: the upper one
        {100, 100, 0},               // left and top edges are inside
        {200, 120, 1},               // right edge of the dialog is outside it
        {150, 150, 1},               // bottom edge too
        {399, 299, 1},
        {400, 10, std::nullopt},     // right edge of the last frame
        {10, 300, std::nullopt},
        {-1, 500, 2},                // negative coordinates
        {-1921, 5, std::nullopt},
        {0, 0, 1},
    };
    for (const auto& c : cases) EXPECT_EQ(window_at_point(windows, c.x, c.y), c.index) << c.x << "," << c.y;
    EXPECT_EQ(window_at_point({}, 0, 0), std::nullopt);
}

}  // namespace
}  // namespace zorvek
