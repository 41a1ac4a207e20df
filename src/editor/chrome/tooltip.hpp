// The chrome tooltips: the name and shortcut of each button, when one may
// show, and where its pill goes (below the button, or above near the bottom
// of the work area).
#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

#include "editor/chrome/chrome_layout.hpp"
#include "base/gfx.hpp"

namespace zorvek {

struct EditorState;

inline constexpr std::uint32_t TOOLTIP_DELAY_MS = 450;
inline constexpr std::uint32_t TOOLTIP_FILL_COLORREF = 0x002E2C2C;  // RGB 44, 44, 46
inline constexpr std::uint32_t TOOLTIP_TEXT_COLORREF = 0x00F7F5F5;  // RGB 245, 245, 247

// The tooltip of a button; empty for None.
std::string_view tooltip_text(ChromeButton button);

// The tooltip font at a chrome scale.
TextStyleSpec tooltip_font(float scale);

// What the window does after the hovered button changed: the tooltip hides
// when it was shown, and the delay restarts unless nothing is hovered.
struct HoverChange {
    bool hide_tooltip = false;
    bool start_timer = false;  // (after killing any running one)
};
HoverChange set_hovered_button(EditorState& state, ChromeButton button);

// Whether the delay's end may show a tooltip: a button is hovered and no
// gesture other than a chrome press runs.
bool tooltip_may_show(const EditorState& state);

// The hovered button's horizontal centre, top and bottom in client pixels.
struct TooltipAnchor {
    std::int32_t centre_x = 0;
    std::int32_t top = 0;
    std::int32_t bottom = 0;
};
std::optional<TooltipAnchor> tooltip_anchor(const ChromeLayout& layout, ChromeButton button);

// The pill's size for a measured text width, and its gap from the button.
struct TooltipSize {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t gap = 0;
};
TooltipSize tooltip_size(std::int32_t text_width, float scale);

// The pill's screen rectangle for an anchor in screen pixels: centred under
// the button and kept 4 px inside the work area, or above the button when it
// would not fit below. A work area too narrow for it keeps its left edge.
IRect place_tooltip(const TooltipAnchor& screen_anchor, const TooltipSize& size, const IRect& work_area);

}  // namespace zorvek
