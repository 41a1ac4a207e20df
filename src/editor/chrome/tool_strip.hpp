// How the tool strip looks: each button's background and icon colour in the
// current hover, press and tool state, the icons, the colour swatch with its
// thickness dot, and the zoom percentage.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "editor/chrome/chrome_layout.hpp"
#include "base/gfx_icons.hpp"

namespace zorvek {

struct ChromePaintState;

inline constexpr std::uint32_t STRIP_ACTIVE_FILL = 0x26FFFFFF;
inline constexpr std::uint32_t STRIP_HOVER_FILL = 0x14FFFFFF;
inline constexpr std::uint32_t STRIP_PRESSED_FILL = 0x0EFFFFFF;
inline constexpr std::uint32_t STRIP_SEPARATOR = 0x1AFFFFFF;
inline constexpr std::uint32_t STRIP_ICON_BRIGHT = 0xFFF5F5F7;
inline constexpr std::uint32_t STRIP_ICON_NORMAL = 0xFFC7C7CC;
inline constexpr std::uint32_t STRIP_ICON_DISABLED = 0xFF55555A;
inline constexpr std::uint32_t SWATCH_RING = 0x40FFFFFF;
inline constexpr std::uint32_t THICKNESS_DOT = 0xFFFFFFFF;

// Per layout: icon size, button corner radius, pen of the non-tool icons,
// whether tool icons are filled, and the halo behind the thickness dot.
struct ToolStripStyle {
    float icon_size = 0;
    float corner_radius = 0;
    float icon_stroke = 0;
    bool filled_tools = false;
    std::uint32_t dot_halo = 0;
};
ToolStripStyle tool_strip_style(const ChromeMetrics& metrics, bool bottom_dock);

// Background (none when the button is plain) and icon colour of buttons 0..13.
struct StripButtonLook {
    std::optional<std::uint32_t> fill;
    std::uint32_t icon = STRIP_ICON_NORMAL;
};
StripButtonLook tool_strip_button_look(ChromeButton button, const ChromePaintState& paint);

// The icon of a strip button (none for the colour swatch and the fit button).
std::optional<IconId> tool_strip_icon(ChromeButton button);

// The colour button's swatch: a circle in the current colour with a ring, and
// the thickness dot (radius 2.6..5.5 s by the width) on a halo at its corner.
struct SwatchPlan {
    FPoint centre;
    float radius = 0;
    float ring_radius = 0;
    std::uint32_t argb = 0;
    FPoint dot_centre;
    float halo_radius = 0;
    float dot_radius = 0;
};
SwatchPlan swatch_plan(const IRect& button, std::uint32_t colorref, std::int32_t width, const ChromeMetrics& metrics,
                       bool bottom_dock);

// The fit button's text: round(zoom x 100) limited to 1..9999, then "%".
std::string zoom_percent_text(float zoom);

}  // namespace zorvek
