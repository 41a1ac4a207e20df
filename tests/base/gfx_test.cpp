/*
 * Pins down the values that drawing code takes from the theme tables, the text helpers and the
 * rounded rectangle geometry. No drawing surface is needed, as these functions only return numbers
 * and strings. Much of it concerns the edges: indexes past a table, malformed UTF-8, and radii
 * that are too large, tiny or NaN.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/gfx.hpp"

namespace zorvek {
namespace {

TEST(GfxTheme, ColoursAreColorrefsAndBecomeOpaqueArgb) {
    struct Case {
        ThemeColor index;
        std::uint32_t colorref;
        std::uint32_t argb;
    };
    // A COLORREF is 0x00BBGGRR, so red and blue trade places and the alpha becomes FF: 0x00FF840A
    // has red 0A, green 84 and blue FF, which gives 0xFF0A84FF.
    const Case cases[] = {
        {1, 0x001F1D1D, 0xFF1D1D1F},   // dialog background
        {11, 0x00FF840A, 0xFF0A84FF},  // accent: red in the low byte of a COLORREF
        {18, 0x003B30FF, 0xFFFF303B},
        {42, 0x00F5F5F5, 0xFFF5F5F5},
        {43, 0x00000000, 0xFF000000},  // past the table: black, never a read out of bounds
        {255, 0x00000000, 0xFF000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int{c.index});
        EXPECT_EQ(theme_colorref(c.index), c.colorref);
        EXPECT_EQ(theme_argb(c.index), c.argb);
    }
}

TEST(GfxTheme, OverlayColoursMatchTheirRoles) {
    EXPECT_EQ(theme_colorref(3), 0x2D2A2Au);
    EXPECT_EQ(theme_colorref(22), 0xFF840Au);
    EXPECT_EQ(theme_colorref(24), 0x2D2A2Au);
    EXPECT_EQ(theme_colorref(25), 0x474443u);
    EXPECT_EQ(theme_colorref(26), 0xFF840Au);
    EXPECT_EQ(theme_colorref(27), 0xFFFFFFu);
    EXPECT_EQ(theme_colorref(28), 0x000000u);
}

TEST(GfxTheme, TextStylesAndOutOfRangeFallback) {
    EXPECT_STREQ(text_style_spec(3).face, "Segoe UI Variable Text");
    EXPECT_EQ(text_style_spec(3).weight, 500);
    EXPECT_EQ(text_style_spec(3).height, -13);
    EXPECT_EQ(text_style_spec(5).weight, 600);
    EXPECT_EQ(text_style_spec(7).height, -11);
    EXPECT_STREQ(text_style_spec(10).face, "Inter");
    // Compares addresses: an index past the table yields style 0 itself, not a copy.
    EXPECT_EQ(&text_style_spec(11), &text_style_spec(0));
}

TEST(GfxText, Utf8BecomesUtf16WithSurrogatesAndReplacement) {
    struct Case {
        std::string in;
        std::u16string out;
    };
    // In the malformed cases each bad byte becomes its own U+FFFD, so the truncated two-byte
    // sequence gives two. The literal with the stray byte is split because the b would otherwise
    // be read as part of the hex escape.
    const Case cases[] = {
        {"", u""},
        {"Esc \xC2\xB7 x", u"Esc \u00B7 x"},
        {"\xF0\x9F\x98\x80!", u"\U0001F600!"},          // outside the BMP: a surrogate pair, 2 units
        {"a\xFF" "b", u"a\uFFFDb"},                      // stray byte
        {"\xE2\x82", u"\uFFFD\uFFFD"},                   // truncated sequence at the end
        {"\xC0\xAF", u"\uFFFD\uFFFD"},                   // overlong encoding
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},         // encoded surrogate
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(utf8_to_utf16_lossy(c.in), c.out);
    }
    EXPECT_EQ(utf8_to_utf16_lossy("\xF0\x9F\x98\x80").size(), 2u);
}

TEST(GfxText, CharacterCountCountsCodePoints) {
    EXPECT_EQ(utf8_char_count(""), 0u);
    // The text is 53 bytes long, but each of the two middle dots takes two bytes and counts once,
    // which leaves 51.
    EXPECT_EQ(utf8_char_count("Drag to snip   \xC2\xB7   Space magnifier   \xC2\xB7   Esc cancel"), 51u);
    EXPECT_EQ(utf8_char_count("\xF0\x9F\x98\x80"), 1u);
    // Stray bytes count as one character each, in step with the replacement characters of the
    // conversion.
    EXPECT_EQ(utf8_char_count("a\xFF\xFE"), 3u);
}

TEST(RoundedRectPath, DiameterIsTwiceTheRadiusLimitedByTheSides) {
    struct Case {
        float w, h, r, diameter;
        bool square;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The diameter is twice the radius, cut to the width and then to the height. Radius 30 asks
    // for 60, which becomes 42 in a 132 x 42 box and 20 in a 20 x 100 one. A diameter of 0.5
    // already counts as square corners.
    const Case cases[] = {
        {132, 42, 10, 20, false},
        {132, 42, 30, 42, false},  // limited by the height: the short sides are half circles
        {20, 100, 30, 20, false},  // limited by the width
        {132, 42, 0.25f, 0.5f, true},
        {132, 42, 0, 0, true},
        {132, 42, nan, 42, false},  // NaN radius falls to the width, then the height
        {0, 0, 5, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h << " r=" << c.r);
        const RoundedRectGeometry g = rounded_rect_geometry(0, 0, c.w, c.h, c.r);
        EXPECT_FLOAT_EQ(g.diameter, c.diameter);
        EXPECT_EQ(g.square_corners, c.square);
    }
}

TEST(RoundedRectPath, ArcsSitInTheFourCornersClockwise) {
    // Each arc is given by its bounding box of 20 x 20, so the right-hand ones start at 10 + 132 -
    // 20 = 122 and the lower ones at 20 + 42 - 20 = 42. Angles grow clockwise from the positive x
    // axis, as in GDI+, so the top left arc runs from 180 to 270.
    const RoundedRectGeometry g = rounded_rect_geometry(10, 20, 132, 42, 10);
    const ArcSpec expected[4] = {
        {10, 20, 20, 20, 180, 90},
        {122, 20, 20, 20, 270, 90},
        {122, 42, 20, 20, 0, 90},
        {10, 42, 20, 20, 90, 90},
    };
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(g.arcs[i].x, expected[i].x);
        EXPECT_FLOAT_EQ(g.arcs[i].y, expected[i].y);
        EXPECT_FLOAT_EQ(g.arcs[i].width, expected[i].width);
        EXPECT_FLOAT_EQ(g.arcs[i].height, expected[i].height);
        EXPECT_FLOAT_EQ(g.arcs[i].start_angle, expected[i].start_angle);
        EXPECT_FLOAT_EQ(g.arcs[i].sweep_angle, expected[i].sweep_angle);
    }
    const RoundedRectGeometry sq = rounded_rect_geometry(10, 20, 132, 42, 0);
    // With no radius the arcs shrink to points on the corners; the third is the bottom right one,
    // at 10 + 132 and 20 + 42.
    EXPECT_FLOAT_EQ(sq.arcs[2].x, 142);
    EXPECT_FLOAT_EQ(sq.arcs[2].y, 62);
    EXPECT_FLOAT_EQ(sq.arcs[2].width, 0);
}

}  // namespace
}  // namespace zorvek
