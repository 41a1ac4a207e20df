/*
 * Works out the wording, colours and rectangles of the editor's frame from what it is given, and
 * draws nothing itself. The functions keep no state between calls. Text widths arrive already
 * measured: the caller builds the status texts, measures them in the font it will draw with, and
 * passes the widths to status_strip_plan. Looks and positions are found separately, and the caller
 * joins them by the button's id.
 */
#include "editor/render/chrome_paint.hpp"

#include "editor/editor_state.hpp"
#include "editor/render/paint_plan.hpp"
#include "editor/units.hpp"

namespace zorvek {

OcrStatus ocr_status(const TextLayer& layer) {
    switch (layer.text_state) {
        case TextState::None: return {};
        case TextState::Reading: return {"Reading text\u2026", true};
        case TextState::Unavailable: return {"Text unavailable", false};
        case TextState::Ready: break;
    }
    // Reached with Ready alone, as the other states have returned. A selection takes the place of
    // the line count until it is emptied.
    if (!layer.selected.empty())
        return {std::to_string(selected_visible_char_count(layer)) + " characters selected", false};
    const std::size_t lines = layer.lines.size();
    if (lines == 0) return {"No text found", false};
    return {std::to_string(lines) + (lines == 1 ? " line of text" : " lines of text"), false};
}

// The first match wins, with passing modes tested before the chosen tool. With Pen active and an
// annotation selected, the resize hint shows and not the drawing one, so the order of the tests is
// the priority.
std::string hint_text(const EditorState& state) {
    if (state.eyedropper_armed) return "Click the screenshot to pick its colour  \u00b7  Esc to cancel";
    if (state.hex_input) return "Type a hex colour  \u00b7  Enter to apply  \u00b7  Esc to cancel";
    if (state.text_edit)
        return "Typing  \u00b7  Enter to finish  \u00b7  Shift+Enter for a new line  \u00b7  Esc to finish";
    if (state.tool == Tool::Crop) {
        return state.crop_rect ? "Drag the edges to adjust  \u00b7  Enter to crop  \u00b7  Esc to cancel"
                               : "Drag over the area you want to keep";
    }
    if (state.selection)
        return "Drag handles to resize  \u00b7  Shift keeps proportions  \u00b7  Arrows nudge  \u00b7  Delete removes";
    if (!state.text_layer.selected.empty())
        return "Ctrl+C copies the selected text  \u00b7  Blur hides it  \u00b7  Esc clears";
    switch (state.tool) {
        case Tool::Pen: return "Draw freely  \u00b7  Ctrl+Z to undo";
        case Tool::Rectangle: return "Drag to draw  \u00b7  Shift for a square";
        case Tool::Ellipse: return "Drag to draw  \u00b7  Shift for a circle";
        case Tool::Line: return "Drag to draw  \u00b7  Shift snaps to 15\u00b0";
        case Tool::Arrow: return "Drag toward the target  \u00b7  Shift snaps to 15\u00b0";
        case Tool::Text: return "Click to type  \u00b7  Click existing text to edit it";
        default: return "Click to select  \u00b7  Drag across text to select it  \u00b7  Space+drag to pan";
    }
}

std::string status_size_text(std::uint32_t width, std::uint32_t height, float zoom) {
    return std::to_string(width) + " \u00d7 " + std::to_string(height) + "   " + std::to_string(round_i32(zoom * 100)) +
           "%";
}

ButtonLook title_button_look(ChromeButton button, const ChromePaintState& paint) {
    const bool hovered = paint.hovered == button;
    // A held button looks pressed only while the pointer is still over it; dragging off gives back
    // the idle look.
    const bool pressed_here = hovered && paint.pressed == button;
    ButtonLook look;
    switch (button) {
        case ChromeButton::Done:
            look.fill = pressed_here ? 0xFF0070E0u : hovered ? 0xFF2B95FFu : 0xFF0A84FFu;
            look.label_rgb = 0xFFFFFF;
            break;
        case ChromeButton::Copy:
        case ChromeButton::Save:
            look.fill = pressed_here ? 0x12FFFFFFu : hovered ? 0x22FFFFFFu : 0x16FFFFFFu;
            look.icon = button == ChromeButton::Copy ? IconId::Copy : IconId::Save;
            look.icon_argb = 0xFF000000 | TEXT_BRIGHT_RGB;
            look.label_rgb = TEXT_BRIGHT_RGB;
            break;
        case ChromeButton::Minimise:
        case ChromeButton::Maximise:
        case ChromeButton::Close: {
            if (button == ChromeButton::Close) {
                // Close sets fill_colorref and leaves fill empty, so the painter's GDI+ pass puts
                // nothing over the GDI fill.
                if (hovered) look.fill_colorref = pressed_here ? CLOSE_PRESSED_COLORREF : CLOSE_HOVER_COLORREF;
                look.icon = IconId::Cross;
            } else {
                if (pressed_here) look.fill = 0x0BFFFFFFu;
                else if (hovered) look.fill = 0x12FFFFFFu;
                look.icon = button == ChromeButton::Minimise ? IconId::Minimise
                            : paint.maximized                ? IconId::Restore
                                                             : IconId::Maximise;
            }
            if (button == ChromeButton::Close && hovered) look.icon_argb = 0xFFFFFFFF;
            else look.icon_argb = 0xFF000000 | (paint.active ? TEXT_NORMAL_RGB : TEXT_DIM_RGB);
            break;
        }
        default:
            break;
    }
    return look;
}

TextButtonContent text_button_content(const IRect& b, float label_width, float s) {
    const float group = 16 * s + 6 * s + label_width;
    // icon_x is the icon's centre, hence the extra 8 s, half its size. With s = 1, a button from 0
    // to 100 and a label 38 wide, the group is 60 wide: the icon is centred at 28 and the label
    // runs from 42 to 80, leaving 20 on both sides.
    const float icon_x = static_cast<float>(b.left) + (static_cast<float>(b.right - b.left) - group) / 2 + 8 * s;
    const float icon_y = static_cast<float>(b.top + b.bottom) / 2;
    return {{icon_x, icon_y}, 16 * s, {round_i32(icon_x + 8 * s + 6 * s), b.top, b.right, b.bottom}};
}

IRect title_icon_rect(const ChromeLayout& layout, const ChromeMetrics& m) {
    const std::int32_t size = m.px(16);
    const std::int32_t x = m.px(14);
    const std::int32_t y = (layout.title_bar.top + layout.title_bar.bottom - size) / 2;
    return {x, y, x + size, y + size};
}

IRect title_text_rect(const ChromeLayout& layout, const ChromeMetrics& m, bool has_icon) {
    // Repeats the 14 and 16 of title_icon_rect and adds a gap of 8; change them together or the
    // title may run into the icon.
    const std::int32_t start = has_icon ? m.px(14) + m.px(16) + m.px(8) : m.px(14);
    const auto copy = button_rect(layout, ChromeButton::Copy);
    const std::int32_t end = (copy ? copy->left : layout.client_width) - m.px(8);
    return {start, 0, end, layout.title_bar.bottom};
}

StatusStripPlan status_strip_plan(const ChromeLayout& layout, const ChromeMetrics& m, std::int32_t size_text_width,
                                  std::int32_t ocr_text_width, bool has_ocr_status, bool ocr_busy) {
    const IRect& bar = layout.status_bar;
    const std::int32_t margin = m.px(14);
    StatusStripPlan plan;
    plan.size_text = {bar.right - margin - size_text_width, bar.top, bar.right - margin, bar.bottom};
    // x is the right edge of the space still free and moves left as texts are placed. At scale 1,
    // with bar.right 1000 and widths 100 and 120, the size text takes 886 to 986, the OCR text 748
    // to 868, the dot sits at 739 and the hint ends at 724.
    std::int32_t x = plan.size_text.left - m.px(18);
    if (has_ocr_status) {
        plan.ocr_text = IRect{x - ocr_text_width, bar.top, x, bar.bottom};
        plan.ocr_text_rgb = ocr_busy ? TEXT_DIM_RGB : TEXT_NORMAL_RGB;
        plan.dot_centre = {static_cast<float>(x - ocr_text_width) - 9 * m.scale, static_cast<float>(bar.top + bar.bottom) / 2};
        plan.dot_radius = 3 * m.scale;
        plan.dot_argb = ocr_busy ? OCR_BUSY_DOT_ARGB : OCR_DONE_DOT_ARGB;
        x = x - ocr_text_width - m.px(24);
    }
    plan.hint = {margin, bar.top, x, bar.bottom};
    return plan;
}

IRect dock_paint_bounds(const IRect& dock, const ChromeMetrics& m) {
    // If paint_dock's shadow is made larger, this margin may have to grow too, or a repaint
    // touching just the shadow's rim would skip the dock.
    const std::int32_t grow = m.px(28);
    return {dock.left - grow, dock.top - grow, dock.right + grow, dock.bottom + grow};
}

}  // namespace zorvek
