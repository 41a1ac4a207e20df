/*
 * Keeps one GDI font per text style, and one solid brush or pen per colour (and width), for the
 * life of the process, and draws theme text, flat rectangles and rounded rectangles. Theme colours
 * are resolved to a COLORREF for GDI or an ARGB value for GDI+ at the moment of drawing. The font
 * cells are filled under std::call_once, while the brush and pen lists are plain vectors without a
 * lock, so calls that reach those lists must not overlap. The rounded-rectangle path goes through
 * GDI+, which has to be started before it is used.
 */
#include "base/gfx_win.hpp"

#include <objidl.h>
#include <gdiplus.h>

#include <array>
#include <atomic>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "base/handles_win.hpp"

namespace zorvek {

namespace {

// One flag per style lets each font be made on its own first use. A once_flag can be neither
// copied nor moved, hence the fixed-size array.
struct FontCell {
    std::once_flag once;
    HFONT font = nullptr;
};

std::array<FontCell, TEXT_STYLE_COUNT> font_cells;
std::atomic<std::size_t> fonts_made{0};
std::vector<std::pair<COLORREF, HBRUSH>> brush_cache;

struct PenEntry {
    COLORREF color;
    int width;
    HPEN pen;
};
std::vector<PenEntry> pen_cache;

// The height goes to GDI unchanged: a negative value asks for a character height, a positive one
// for a cell height.
HFONT create_font(const TextStyleSpec& spec, const wchar_t* face) {
    return CreateFontW(spec.height, 0, 0, 0, spec.weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH | FF_DONTCARE, face);
}

// wchar_t is 16 bits on Windows, so each UTF-16 unit copies across one for one and surrogate pairs
// stay two units.
std::wstring wide(std::string_view utf8) {
    const std::u16string u16 = utf8_to_utf16_lossy(utf8);
    return std::wstring(u16.begin(), u16.end());
}

}  // namespace

HFONT theme_font(TextStyle style) {
    const TextStyleSpec& spec = text_style_spec(style);
    HFONT font = create_font(spec, wide(spec.face).c_str());
    // The second attempt runs only when creation itself fails; for a face that is not installed,
    // GDI's font mapper substitutes another and still returns a font.
    if (font == nullptr || font == reinterpret_cast<HFONT>(-1)) font = create_font(spec, wide(FALLBACK_FONT_FACE).c_str());
    return font;
}

HFONT cached_theme_font(TextStyle style) {
    FontCell& cell = font_cells[style < TEXT_STYLE_COUNT ? style : 0];
    // Threads racing for the first use wait here until one has filled the cell, so the read below
    // needs no lock.
    std::call_once(cell.once, [&] {
        cell.font = theme_font(style);
        fonts_made.fetch_add(1, std::memory_order_relaxed);
    });
    return cell.font;
}

void draw_theme_text(HDC dc, std::string_view text, const RECT& rect, TextStyle style, ThemeColor color,
                     UINT format) {
    const std::wstring units = wide(text);
    SelectedObject font(dc, cached_theme_font(style));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, theme_colorref(color));
    // DrawTextW takes a writable RECT and changes it under DT_CALCRECT; the copy keeps the
    // caller's rectangle intact.
    RECT box = rect;
    DrawTextW(dc, units.data(), static_cast<int>(units.size()), &box, format);
}

HBRUSH cached_brush(COLORREF color) {
    for (const auto& [c, brush] : brush_cache)
        if (c == color) return brush;
    HBRUSH brush = CreateSolidBrush(color);
    brush_cache.emplace_back(color, brush);
    return brush;
}

void fill_rect_theme(HDC dc, const RECT& rect, ThemeColor color) {
    FillRect(dc, &rect, cached_brush(theme_colorref(color)));
}

HPEN cached_pen(COLORREF color, int width) {
    // Both colour and width must match, so one colour in two widths takes two entries.
    for (const PenEntry& e : pen_cache)
        if (e.color == color && e.width == width) return e.pen;
    HPEN pen = CreatePen(PS_SOLID, width, color);
    pen_cache.push_back({color, width, pen});
    return pen;
}

GfxCacheCounts gfx_cache_counts() {
    return {fonts_made.load(std::memory_order_relaxed), brush_cache.size(), pen_cache.size()};
}

// Defined here because the header only forward-declares GraphicsPath, and delete needs the
// complete type to run its destructor.
void GraphicsPathDeleter::operator()(Gdiplus::GraphicsPath* path) const { delete path; }

GraphicsPathPtr arc_rounded_rect_path(float x, float y, float w, float h, float r) {
    const RoundedRectGeometry g = rounded_rect_geometry(x, y, w, h, r);
    GraphicsPathPtr path(new Gdiplus::GraphicsPath(Gdiplus::FillModeAlternate));
    for (const ArcSpec& a : g.arcs) {
        if (g.square_corners) {
            // A zero-sized arc is just its corner point; GDI+ rejects empty arcs, so add the point as a line.
            path->AddLine(a.x, a.y, a.x, a.y);
        } else {
            // GDI+ joins each arc to the end of the previous one with a straight line, which
            // supplies the sides; CloseFigure adds the last one.
            path->AddArc(a.x, a.y, a.width, a.height, a.start_angle, a.sweep_angle);
        }
    }
    path->CloseFigure();
    return path;
}

void fill_stroke_rounded_rect(HDC dc, const RECT& rect, int radius, ThemeColor fill, ThemeColor outline) {
    Gdiplus::Graphics graphics(dc);
    graphics.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
    Gdiplus::SolidBrush brush(Gdiplus::Color(theme_argb(fill)));
    GraphicsPathPtr path =
        arc_rounded_rect_path(static_cast<float>(rect.left), static_cast<float>(rect.top),
                              static_cast<float>(rect.right - rect.left), static_cast<float>(rect.bottom - rect.top),
                              static_cast<float>(radius));
    // Filling comes before stroking so that the outline covers the fill's anti-aliased edge. The
    // centred 1-pixel pen reaches half a pixel to either side of the path.
    graphics.FillPath(&brush, path.get());
    Gdiplus::Pen pen(Gdiplus::Color(theme_argb(outline)), 1.0f);
    pen.SetAlignment(Gdiplus::PenAlignmentCenter);
    graphics.DrawPath(&pen, path.get());
}

}  // namespace zorvek
