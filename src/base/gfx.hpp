#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace zorvek {

// Index into TEXT_STYLES; values past the table fall back to style 0.
using TextStyle = std::uint8_t;
// Index into THEME_COLORS; values past the table read as black.
using ThemeColor = std::uint8_t;

struct TextStyleSpec {
    const char* face;
    int weight;
    int height;  // CreateFontW height: negative means the em height in pixels
};

inline constexpr std::size_t TEXT_STYLE_COUNT = 11;
inline constexpr std::size_t THEME_COLOR_COUNT = 43;

constexpr std::uint32_t rgb_colorref(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return std::uint32_t{r} | (std::uint32_t{g} << 8) | (std::uint32_t{b} << 16);
}

inline constexpr std::array<TextStyleSpec, TEXT_STYLE_COUNT> TEXT_STYLES{{
    {"Segoe UI Variable Display", 600, -20},
    {"Segoe UI Variable Display", 700, -28},
    {"Segoe UI Variable Text", 400, -14},
    {"Segoe UI Variable Text", 500, -13},
    {"Segoe UI Variable Text", 400, -12},
    {"Segoe UI Variable Text", 600, -12},
    {"Segoe UI Variable Text", 600, -16},
    {"Segoe UI Variable Text", 400, -11},
    {"Segoe MDL2 Assets", 400, -16},
    {"Segoe UI Variable Text", 600, -17},
    {"Inter", 600, -13},
}};

// The face asked for when a style's own face cannot be made.
inline constexpr const char* FALLBACK_FONT_FACE = "Segoe UI";

// Theme colours as COLORREF (0x00BBGGRR); equal values stay distinct entries.
inline constexpr std::array<std::uint32_t, THEME_COLOR_COUNT> THEME_COLORS{{
    rgb_colorref(10, 10, 13),    rgb_colorref(29, 29, 31),    rgb_colorref(35, 35, 38),
    rgb_colorref(42, 42, 45),    rgb_colorref(49, 49, 53),    rgb_colorref(76, 76, 79),
    rgb_colorref(16, 31, 47),    rgb_colorref(245, 245, 245), rgb_colorref(194, 194, 194),
    rgb_colorref(128, 128, 128), rgb_colorref(255, 255, 255), rgb_colorref(10, 132, 255),
    rgb_colorref(42, 148, 255),  rgb_colorref(0, 109, 224),   rgb_colorref(16, 31, 47),
    rgb_colorref(52, 52, 55),    rgb_colorref(67, 68, 71),    rgb_colorref(43, 43, 43),
    rgb_colorref(255, 48, 59),   rgb_colorref(255, 159, 10),  rgb_colorref(0, 0, 0),
    rgb_colorref(0, 0, 0),       rgb_colorref(10, 132, 255),  rgb_colorref(10, 132, 255),
    rgb_colorref(42, 42, 45),    rgb_colorref(67, 68, 71),    rgb_colorref(10, 132, 255),
    rgb_colorref(255, 255, 255), rgb_colorref(0, 0, 0),       rgb_colorref(29, 29, 31),
    rgb_colorref(35, 35, 38),    rgb_colorref(42, 42, 45),    rgb_colorref(49, 49, 53),
    rgb_colorref(194, 194, 194), rgb_colorref(128, 128, 128), rgb_colorref(51, 51, 54),
    rgb_colorref(76, 76, 79),    rgb_colorref(52, 52, 55),    rgb_colorref(67, 68, 71),
    rgb_colorref(42, 42, 45),    rgb_colorref(85, 85, 88),    rgb_colorref(45, 45, 47),
    rgb_colorref(245, 245, 245),
}};

const TextStyleSpec& text_style_spec(TextStyle style);
std::uint32_t theme_colorref(ThemeColor color);
// The fully opaque ARGB word GDI+ wants for a theme colour.
std::uint32_t theme_argb(ThemeColor color);
std::uint32_t colorref_to_argb(std::uint32_t colorref);

// UTF-8 to UTF-16 code units; malformed sequences become U+FFFD so that
// text from outside can always be drawn.
std::u16string utf8_to_utf16_lossy(std::string_view text);
// Number of Unicode characters (code points) of UTF-8 text; a malformed
// byte counts as one character, as it would after replacement.
std::size_t utf8_char_count(std::string_view text);

// One elliptical arc of a rounded-rectangle figure, as GDI+ AddArc takes it.
struct ArcSpec {
    float x, y, width, height;
    float start_angle, sweep_angle;
};

// The four corner arcs of a rounded rectangle, clockwise from the top-left.
// diameter is min(2r, w, h); when it is 0.5 or less the arcs have size 0 and
// the figure is the plain rectangle.
struct RoundedRectGeometry {
    float diameter;
    bool square_corners;
    std::array<ArcSpec, 4> arcs;
};

RoundedRectGeometry rounded_rect_geometry(float x, float y, float width, float height, float radius);

}  // namespace zorvek
