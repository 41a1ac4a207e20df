#pragma once

#include <windows.h>

#include <memory>
#include <string_view>

#include "base/gfx.hpp"

namespace Gdiplus {
class GraphicsPath;
}

namespace zorvek {

// Makes the style's font (falling back to "Segoe UI"); use cached_theme_font
// to get the one kept for the process.
HFONT theme_font(TextStyle style);
// The style's font cell: made once on first use, kept for good.
HFONT cached_theme_font(TextStyle style);

void draw_theme_text(HDC dc, std::string_view text, const RECT& rect, TextStyle style, ThemeColor color,
                     UINT format);
void fill_rect_theme(HDC dc, const RECT& rect, ThemeColor color);

// Cached GDI objects: never deleted; callers select them and must not delete them.
HBRUSH cached_brush(COLORREF color);
HPEN cached_pen(COLORREF color, int width);

// How many GDI objects the caches have made so far (each is made once).
struct GfxCacheCounts {
    std::size_t fonts = 0;
    std::size_t brushes = 0;
    std::size_t pens = 0;
};
GfxCacheCounts gfx_cache_counts();

struct GraphicsPathDeleter {
    void operator()(Gdiplus::GraphicsPath* path) const;
};
using GraphicsPathPtr = std::unique_ptr<Gdiplus::GraphicsPath, GraphicsPathDeleter>;

GraphicsPathPtr arc_rounded_rect_path(float x, float y, float width, float height, float radius);
// Anti-aliased rounded rectangle, filled, with a 1-pixel outline.
void fill_stroke_rounded_rect(HDC dc, const RECT& rect, int radius, ThemeColor fill, ThemeColor outline);

}  // namespace zorvek
