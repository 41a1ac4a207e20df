// What the editor painter's parts share: the back buffer being drawn, the
// state and layout of this paint, and the chrome fonts; and the part painters
// (chrome, canvas overlays, popover) that the frame calls in order.
#pragma once
#include <windows.h>

#include <string_view>

#include "editor/chrome/action_bar.hpp"
#include "editor/chrome/chrome_layout.hpp"
#include "editor/editor_state.hpp"
#include "editor/render/paint_plan.hpp"
#include "base/gfx_plus_win.hpp"

namespace zorvek {

struct PaintContext {
    HDC dc;  // the back buffer
    const EditorState& state;
    const ChromeLayout& layout;
    const ChromeFonts& fonts;
    IRect paint_rect;

    float scale() const { return state.metrics.scale; }
    HFONT font(std::size_t index) const { return fonts.get(index); }
    std::int32_t width_of(std::size_t font_index, std::string_view text) const {
        return text_width(dc, text, fonts.get(font_index));
    }
    ChromeTextWidth text_measure() const {
        return [this](std::size_t f, std::string_view t) { return width_of(f, t); };
    }
};

// Title bar, toolbar row or dock, and status strip, each where it meets the paint rectangle.
void paint_chrome(const PaintContext& ctx, const ChromePaintState& paint);
// The tool strip over the toolbar row or dock background already drawn.
void paint_tool_strip(const PaintContext& ctx, const ChromePaintState& paint);
// Crop veil, action bar, status pill and eyedropper loupe, clipped to the canvas.
void paint_canvas_overlays(const PaintContext& ctx);
// The colour and thickness popover.
void paint_popover(const PaintContext& ctx);

}  // namespace zorvek
