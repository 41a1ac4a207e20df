/*
 * Supplies the text, timing decisions and position of the button tooltips. A hover change goes
 * through set_hovered_button, which tells the window whether to hide the tooltip and start the
 * delay; tooltip_may_show is the test for when that delay ends. The anchor and size then feed
 * place_tooltip, which expects the anchor and the work area in the same screen coordinates.
 */
#include "editor/chrome/tooltip.hpp"

#include <algorithm>
#include <array>

#include "editor/editor_state.hpp"
#include "editor/units.hpp"

namespace zorvek {

std::string_view tooltip_text(ChromeButton button) {
    // Indexed by the button's numeric value, so the entries must stay in the order of
    // ChromeButton.
    static constexpr std::array<std::string_view, 20> TEXTS = {
        "Select  \u00b7  V",
        "Pen  \u00b7  P",
        "Rectangle  \u00b7  R",
        "Ellipse  \u00b7  O",
        "Line  \u00b7  L",
        "Arrow  \u00b7  A",
        "Text  \u00b7  T",
        "Crop  \u00b7  C",
        "Colour and thickness",
        "Undo  \u00b7  Ctrl+Z",
        "Redo  \u00b7  Ctrl+Y",
        "Zoom out  \u00b7  Ctrl+\u2212",
        "Fit to window  \u00b7  Ctrl+0",
        "Zoom in  \u00b7  Ctrl+=",
        "Copy image  \u00b7  Ctrl+C",
        "Save as new PNG  \u00b7  Ctrl+S",
        "Copy, save and close  \u00b7  Ctrl+Enter",
        "Minimise",
        "Maximise",
        "Close  \u00b7  Esc",
    };
    const auto index = static_cast<std::size_t>(button);
    return index < TEXTS.size() ? TEXTS[index] : std::string_view{};
}

TextStyleSpec tooltip_font(float scale) { return {"Segoe UI Variable Text", 400, -round_i32(12 * scale)}; }

HoverChange set_hovered_button(EditorState& state, ChromeButton button) {
    HoverChange change;
    state.hovered_button = button;
    // Read before the flag is cleared on the next line; the other way round the tooltip would
    // never be told to hide.
    change.hide_tooltip = state.tooltip_shown;
    state.tooltip_shown = false;
    change.start_timer = button != ChromeButton::None;
    return change;
}

bool tooltip_may_show(const EditorState& state) {
    return state.hovered_button != ChromeButton::None &&
           (gesture_is_idle(state.gesture) || std::holds_alternative<gestures::ChromePress>(state.gesture));
}

std::optional<TooltipAnchor> tooltip_anchor(const ChromeLayout& layout, ChromeButton button) {
    const auto rect = button_rect(layout, button);
    if (!rect) return std::nullopt;
    return TooltipAnchor{(rect->left + rect->right) / 2, rect->top, rect->bottom};
}

TooltipSize tooltip_size(std::int32_t text_width, float scale) {
    // Padding, height and gap are cut to whole pixels: scale 1.25 adds 25 to the width and gives
    // height 35 and gap 10.
    return {text_width + trunc_i32(20 * scale), trunc_i32(28 * scale), trunc_i32(8 * scale)};
}

IRect place_tooltip(const TooltipAnchor& a, const TooltipSize& size, const IRect& work) {
    const std::int32_t lowest = work.left + 4, highest = work.right - size.width - 4;
    std::int32_t x = a.centre_x - size.width / 2;
    // The left limit is applied last, so it wins when the two cross: width 120 in a work area from
    // 0 to 100 gives limits 4 and -24, and x = 4.
    x = std::max(lowest, std::min(x, highest));
    const std::int32_t below = a.bottom + size.gap;
    // With a work area ending at 1000, height 28 and gap 8, a button bottom of 960 still fits
    // below (968 + 28 = 996), while 961 moves the pill above.
    const std::int32_t y = below + size.height <= work.bottom - 4 ? below : a.top - size.gap - size.height;
    return {x, y, x + size.width, y + size.height};
}

}  // namespace zorvek
