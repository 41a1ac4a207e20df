/*
 * Turns theme indices, colours, text and rounded rectangles into the forms that drawing code
 * needs. Table lookups accept any index and fall back instead of failing. Both text functions step
 * through UTF-8 with the same decoder and skip one byte after a malformed sequence, so their idea
 * of a character agrees.
 */
#include "base/gfx.hpp"

#include <cmath>

namespace zorvek {

const TextStyleSpec& text_style_spec(TextStyle style) {
    return style < TEXT_STYLES.size() ? TEXT_STYLES[style] : TEXT_STYLES[0];
}

std::uint32_t theme_colorref(ThemeColor color) {
    return color < THEME_COLORS.size() ? THEME_COLORS[color] : 0;
}

// Swaps the red and blue positions and sets full alpha: rgb_colorref(10, 132, 255) is 0x00FF840A
// and becomes 0xFF0A84FF.
std::uint32_t colorref_to_argb(std::uint32_t colorref) {
    const std::uint32_t r = colorref & 0xFF;
    const std::uint32_t g = (colorref >> 8) & 0xFF;
    const std::uint32_t b = (colorref >> 16) & 0xFF;
    return 0xFF000000u | (r << 16) | (g << 8) | b;
}

std::uint32_t theme_argb(ThemeColor color) { return colorref_to_argb(theme_colorref(color)); }

namespace {

// Decodes one code point at text[i]; returns its length in bytes, or 0 for a
// malformed sequence (which then stands for one replacement character).
std::size_t decode_utf8(std::string_view text, std::size_t i, char32_t& out) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    std::size_t len = 0;
    char32_t cp = 0;
    char32_t min = 0;
    if (lead < 0x80) {
        out = lead;
        return 1;
    } else if ((lead & 0xE0) == 0xC0) {
        // `min` is the smallest code point that needs this length; the check after the loop uses
        // it to refuse overlong forms such as C0 80.
        len = 2, cp = lead & 0x1F, min = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        len = 3, cp = lead & 0x0F, min = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        len = 4, cp = lead & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (i + len > text.size()) return 0;
    for (std::size_t k = 1; k < len; ++k) {
        const unsigned char c = byte(i + k);
        if ((c & 0xC0) != 0x80) return 0;
        // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
        cp = (cp << 6) | (c & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    out = cp;
    return len;
}

}  // namespace

std::u16string utf8_to_utf16_lossy(std::string_view text) {
    std::u16string out;
    // Enough for any input, as no sequence yields more UTF-16 units than it has bytes.
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        char32_t cp = 0;
        std::size_t len = decode_utf8(text, i, cp);
        if (len == 0) {
            cp = 0xFFFD;
            // Only one byte is skipped, so a cut-off E2 82 gives two replacement characters.
            len = 1;
        }
        i += len;
        if (cp >= 0x10000) {
            // Splits into a surrogate pair: U+1F600 leaves 0xF600, giving D83D and DE00.
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

std::size_t utf8_char_count(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++count) {
        char32_t cp = 0;
        const std::size_t len = decode_utf8(text, i, cp);
        i += len == 0 ? 1 : len;
    }
    return count;
}

RoundedRectGeometry rounded_rect_geometry(float x, float y, float w, float h, float r) {
    float d = 2.0f * r;
    // The two tests limit the diameter to the shorter side, and a NaN radius takes the width. For
    // w 100, h 20, r 15 the diameter goes from 30 to 20, which makes the short ends half circles.
    if (std::isnan(d) || d > w) d = w;
    if (std::isnan(d) || d > h) d = h;
    RoundedRectGeometry g{};
    g.diameter = d;
    g.square_corners = !(d > 0.5f);  // also true for NaN
    if (g.square_corners) {
        g.arcs = {{{x, y, 0, 0, 180, 90},
                   {x + w, y, 0, 0, 270, 90},
                   {x + w, y + h, 0, 0, 0, 90},
                   {x, y + h, 0, 0, 90, 90}}};
    } else {
        // Each arc is given by the top-left of its bounding box, hence the subtraction of d on the
        // right and bottom sides.
        g.arcs = {{{x, y, d, d, 180, 90},
                   {x + w - d, y, d, d, 270, 90},
                   {x + w - d, y + h - d, d, d, 0, 90},
                   {x, y + h - d, d, d, 90, 90}}};
    }
    return g;
}

}  // namespace zorvek
