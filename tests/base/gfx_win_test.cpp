/*
 * Paints with the GDI helpers into an in-memory bitmap and reads single pixels back, so fills,
 * outlines and text are checked by colour without a window. The cache tests need no pixels: they
 * compare the handles given back for equal and different keys, and the cache counts before and
 * after repeated drawing. Tests that draw rounded shapes or look up font families start GDI+
 * first. The last test asks both GDI+ and GDI about each font face the program names.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/dib_win.hpp"
#include "editor/chrome/chrome_layout.hpp"
#include "editor/chrome/tooltip.hpp"
#include "editor/model/text_metrics.hpp"
#include "gdiplus_session_win.hpp"
#include "base/gfx_win.hpp"

namespace zorvek {
namespace {

// A 32-bit top-down DIB section selected into a memory DC, for reading back pixels.
struct Canvas {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ previous = nullptr;
    // Points into memory that belongs to the bitmap, so it is valid only until the destructor
    // deletes `bitmap`.
    std::uint32_t* bits = nullptr;
    int width, height;

    Canvas(int w, int h, COLORREF background) : width(w), height(h) {
        // Top-down order puts row 0 first, and at 32 bits a pixel rows have no padding; `at`
        // relies on both when it computes y * width + x.
        BITMAPINFO info = top_down_dib_info(w, h);
        dc = CreateCompatibleDC(nullptr);
        void* raw = nullptr;
        bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &raw, nullptr, 0);
        bits = static_cast<std::uint32_t*>(raw);
        // The bitmap that came with the DC is kept because the destructor has to select it back:
        // GDI does not delete a bitmap that is still selected into a DC.
        previous = SelectObject(dc, bitmap);
        HBRUSH brush = CreateSolidBrush(background);
        RECT all{0, 0, w, h};
        FillRect(dc, &all, brush);
        DeleteObject(brush);
    }
    ~Canvas() {
        SelectObject(dc, previous);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    // The pixel as COLORREF.
    COLORREF at(int x, int y) const {
        // GDI may batch drawing calls, so they are flushed before the memory is read directly.
        GdiFlush();
        const std::uint32_t p = bits[y * width + x];
        // The DIB stores 0x00RRGGBB while a COLORREF is 0x00BBGGRR, so the channels are swapped:
        // 0x00FF8000 is read as red 255, green 128, blue 0 and becomes 0x000080FF.
        return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
    }
};

TEST(GfxCachesWin, EachColourPenAndFontIsMadeOnce) {
    // A literal colour and the theme entry of the same value share one brush.
    EXPECT_EQ(cached_brush(RGB(29, 29, 31)), cached_brush(theme_colorref(1)));
    EXPECT_NE(cached_brush(theme_colorref(1)), cached_brush(theme_colorref(2)));
    // The literal is in COLORREF order, so 0x474443 means red 0x43, green 0x44 and blue 0x47.
    EXPECT_EQ(cached_pen(0x474443, 1), cached_pen(theme_colorref(25), 1));
    // The width is part of the key: the same colour at 1 and 3 pixels needs two pens.
    EXPECT_NE(cached_pen(0x474443, 1), cached_pen(0x474443, 3));
    HFONT font = cached_theme_font(3);
    EXPECT_NE(font, nullptr);
    EXPECT_EQ(cached_theme_font(3), font);
    EXPECT_NE(cached_theme_font(5), font);
}

TEST(GfxCachesWin, RepaintingCreatesNoGdiObjects) {
    test_support::ensure_gdiplus();
    Canvas canvas(200, 60, RGB(0, 0, 0));
    const RECT box{10, 10, 190, 50};
    auto draw = [&] {
        fill_rect_theme(canvas.dc, box, 24);
        fill_stroke_rounded_rect(canvas.dc, box, 10, 24, 25);
        draw_theme_text(canvas.dc, "100 x 50", box, 5, 7, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    };
    // The first round may fill the caches, so the counts are taken only after it; the 20 further
    // rounds must then find everything already made.
    draw();
    const GfxCacheCounts before = gfx_cache_counts();
    for (int i = 0; i < 20; ++i) draw();
    const GfxCacheCounts after = gfx_cache_counts();
    EXPECT_EQ(after.fonts, before.fonts);
    EXPECT_EQ(after.brushes, before.brushes);
    EXPECT_EQ(after.pens, before.pens);
}

TEST(GfxDrawingWin, RoundedRectFillsInsideAndLeavesCornersAlone) {
    test_support::ensure_gdiplus();
    const COLORREF background = RGB(200, 0, 200);
    Canvas canvas(140, 50, background);
    fill_stroke_rounded_rect(canvas.dc, {4, 4, 136, 46}, 10, 24, 25);
    // The right and bottom edges are exclusive, so the last pixel of this rectangle is (135, 45),
    // the opposite corner tested next.
    EXPECT_EQ(canvas.at(4, 4), background);      // outside the corner arc
    EXPECT_EQ(canvas.at(135, 45), background);
    EXPECT_EQ(canvas.at(70, 25), theme_colorref(24));
    EXPECT_EQ(canvas.at(70, 4), theme_colorref(25));  // the 1-pixel outline on the straight edge
    EXPECT_EQ(canvas.at(70, 2), background);

    // Radius 0: a plain rectangle whose corners are filled.
    Canvas square(60, 30, background);
    fill_stroke_rounded_rect(square.dc, {5, 5, 55, 25}, 0, 24, 25);
    EXPECT_EQ(square.at(30, 15), theme_colorref(24));
    EXPECT_EQ(square.at(5, 5), theme_colorref(25));
}

TEST(GfxDrawingWin, ThemeTextIsDrawnInItsColourAndRestoresTheFont) {
    Canvas canvas(120, 30, RGB(0, 0, 0));
    HGDIOBJ before = GetCurrentObject(canvas.dc, OBJ_FONT);
    // The text ends in a four-byte UTF-8 sequence, a character that takes two UTF-16 units, so the
    // drawing also has to get through a surrogate pair.
    draw_theme_text(canvas.dc, "WWW \xF0\x9F\x98\x80", {0, 0, 120, 30}, 3, 10, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    EXPECT_EQ(GetCurrentObject(canvas.dc, OBJ_FONT), before);
    // Smoothed glyph edges are blends, so bright pixels in the first 40 columns are counted
    // instead of comparing exact colours.
    int lit = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            if (GetRValue(canvas.at(x, y)) > 128) ++lit;
    EXPECT_GT(lit, 20) << "no text pixels were drawn";
}

// Every face the program names must resolve to an installed family, as GDI+
// draws text annotations and chrome text with them; under Wine that takes
// the aliases of the test prefix.
TEST(GfxFontsWin, EveryNamedFaceIsInstalled) {
    test_support::ensure_gdiplus();
    std::vector<std::string> faces{FALLBACK_FONT_FACE, tooltip_font(1.0f).face};
    for (const TextStyleSpec& style : TEXT_STYLES) faces.push_back(style.face);
    for (const TextStyleSpec& style : chrome_metrics_for_dpi(96).fonts) faces.push_back(style.face);
    for (const EditorFont& font : EDITOR_FONTS) {
        faces.push_back(font.regular_face);
        faces.push_back(font.bold_face);
    }
    const HDC dc = CreateCompatibleDC(nullptr);
    for (const std::string& face : faces) {
        // Widens byte by byte, which is right only for ASCII face names.
        const std::wstring wide(face.begin(), face.end());
        Gdiplus::FontFamily family(wide.c_str());
        EXPECT_EQ(family.GetLastStatus(), Gdiplus::Ok) << face;
        // GDI must report the face asked for, or the chrome falls back to another.
        const HFONT font =
            CreateFontW(-14, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                        CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH | FF_DONTCARE, wide.c_str());
        // The font must be selected for GetTextFaceW to report the face GDI really chose, and
        // deselected again before it can be deleted.
        const HGDIOBJ old = SelectObject(dc, font);
        wchar_t got[LF_FACESIZE]{};
        GetTextFaceW(dc, LF_FACESIZE, got);
        SelectObject(dc, old);
        DeleteObject(font);
        EXPECT_TRUE(same_font_face(face, std::string(got, got + wcslen(got)))) << face;
    }
    DeleteDC(dc);
}

}  // namespace
}  // namespace zorvek
