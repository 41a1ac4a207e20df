/*
 * Works out how the tool strip should look and returns it as plain values; nothing is drawn here.
 * The style for the current layout supplies the sizes, and swatch_plan takes its icon size from it
 * so that the swatch matches the icons. A button's look is picked by the first rule that fits, so
 * the order of the tests is the order of precedence.
 */
#include "editor/chrome/tool_strip.hpp"

#include <algorithm>

#include "editor/render/paint_plan.hpp"
#include "editor/units.hpp"
#include "base/gfx.hpp"

namespace zorvek {

ToolStripStyle tool_strip_style(const ChromeMetrics& m, bool bottom_dock) {
    if (bottom_dock) return {m.dock_icon_size, 10 * m.scale, 2.0f, true, 0xFF2A2A2D};
    return {m.icon_size, 8 * m.scale, 1.75f, false, 0xFF1D1D1F};
}

StripButtonLook tool_strip_button_look(ChromeButton button, const ChromePaintState& paint) {
    const bool hovered = paint.hovered == button;
    const bool pressed = paint.pressed == button;
    if (is_tool_button(button)) {
        // Tools and their buttons must keep the same numbers, since they are compared as bytes.
        // The active tool wins over hover.
        if (static_cast<std::uint8_t>(paint.tool) == static_cast<std::uint8_t>(button))
            return {STRIP_ACTIVE_FILL, STRIP_ICON_BRIGHT};
        if (hovered) return {STRIP_HOVER_FILL, STRIP_ICON_BRIGHT};
        return {std::nullopt, STRIP_ICON_NORMAL};
    }
    if (button == ChromeButton::Colour) {
        // A press shows only while the pointer is still on the button, and it wins over the open
        // popover's fill.
        if (pressed && hovered) return {STRIP_PRESSED_FILL, STRIP_ICON_NORMAL};
        if (paint.popover_open) return {STRIP_ACTIVE_FILL, STRIP_ICON_NORMAL};
        if (hovered) return {STRIP_HOVER_FILL, STRIP_ICON_NORMAL};
        return {std::nullopt, STRIP_ICON_NORMAL};
    }
    // Tested before press and hover, so a disabled button never gets a background.
    if ((button == ChromeButton::Undo && !paint.can_undo) || (button == ChromeButton::Redo && !paint.can_redo))
        return {std::nullopt, STRIP_ICON_DISABLED};
    if (pressed && hovered) return {STRIP_PRESSED_FILL, STRIP_ICON_NORMAL};
    if (pressed) return {std::nullopt, STRIP_ICON_NORMAL};
    if (hovered) return {STRIP_HOVER_FILL, STRIP_ICON_BRIGHT};
    return {std::nullopt, STRIP_ICON_NORMAL};
}

std::optional<IconId> tool_strip_icon(ChromeButton button) {
    // Tool icons must also keep the numbers of their buttons for this cast to hold.
    if (is_tool_button(button)) return static_cast<IconId>(button);
    switch (button) {
        case ChromeButton::Undo: return IconId::Undo;
        case ChromeButton::Redo: return IconId::Redo;
        case ChromeButton::ZoomOut: return IconId::ZoomOut;
        case ChromeButton::ZoomIn: return IconId::ZoomIn;
        default: return std::nullopt;
    }
}

SwatchPlan swatch_plan(const IRect& b, std::uint32_t colorref, std::int32_t width, const ChromeMetrics& m,
                       bool bottom_dock) {
    const float h = tool_strip_style(m, bottom_dock).icon_size / 2;
    const FPoint centre{static_cast<float>(b.left + b.right) / 2, static_cast<float>(b.top + b.bottom) / 2};
    // Limited before scaling: width 1 gives 2.75, width 0 is raised from 2.2 to 2.6, and widths
    // from 6 up stay at 5.5.
    const float dot = std::clamp(static_cast<float>(width) * 0.55f + 2.2f, 2.6f, 5.5f) * m.scale;
    return {centre,
            h,
            h - 0.5f,
            colorref_to_argb(colorref),
            {centre.x + 0.72f * h, centre.y + 0.72f * h},
            dot + 2 * m.scale,
            dot};
}

// A zoom of 0.001 rounds to 0 and is shown as 1%.
std::string zoom_percent_text(float zoom) { return std::to_string(std::clamp(round_i32(zoom * 100), 1, 9999)) + "%"; }

}  // namespace zorvek
