// What the colour and thickness popover shows and where: the values it shows
// (the typed text's or the selected text's while there is one), the swatch
// rings, the square's marker and the sliders' thumbs and levels, the hex
// field's text and dot, the font chips and bold toggle, and the section
// labels. The Win32 painter draws exactly this plan over the layout.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "editor/editor_state.hpp"
#include "editor/popover.hpp"

namespace zorvek {

// Fixed colours of the popover (ARGB; label colours 0x00RRGGBB).
inline constexpr std::uint32_t POPOVER_FILL_ARGB = 0xFF2A2A2D;
inline constexpr std::uint32_t POPOVER_BORDER_ARGB = 0x1EFFFFFF;
inline constexpr std::uint32_t SWATCH_EDGE_ARGB = 0x32FFFFFF;
inline constexpr std::uint32_t SV_EDGE_ARGB = 0x28FFFFFF;
inline constexpr std::uint32_t SV_MARKER_SHADOW_ARGB = 0x6E000000;
inline constexpr std::uint32_t HUE_THUMB_SHADOW_ARGB = 0x5A000000;
inline constexpr std::uint32_t HEX_DOT_EDGE_ARGB = 0x3CFFFFFF;
inline constexpr std::uint32_t FOCUS_RING_ARGB = 0xFF0A84FF;
inline constexpr std::uint32_t EYEDROPPER_HOVER_ARGB = 0x1AFFFFFF;
inline constexpr std::uint32_t SEPARATOR_ARGB = 0x16FFFFFF;
inline constexpr std::uint32_t THICKNESS_TRACK_ARGB = 0x22FFFFFF;
inline constexpr std::uint32_t THICKNESS_THUMB_SHADOW_ARGB = 0x50000000;
inline constexpr std::uint32_t SIZE_TRACK_ARGB = 0x28FFFFFF;
inline constexpr std::uint32_t SIZE_LEVEL_ARGB = 0xFF0A84FF;
inline constexpr std::uint32_t SIZE_THUMB_SHADOW_ARGB = 0x46000000;
inline constexpr std::uint32_t LABEL_RGB = 0x8E8E93;
inline constexpr std::uint32_t VALUE_RGB = 0xF5F5F7;

// The values the popover shows.
struct PopoverShown {
    std::uint32_t color = 0;  // 0x00BBGGRR
    std::uint8_t font_index = 0;
    bool bold = false;
    float size = 24;
    std::int32_t width = 3;
};
PopoverShown popover_shown(const EditorState& state);

// The fully saturated, bright colour of a hue, as opaque ARGB.
std::uint32_t pure_hue_argb(float hue);

struct SwatchPaint {
    FPoint centre;
    float radius = 0;
    std::uint32_t argb = 0;
    bool ringed = false;  // the shown colour: a white ring k + 3 s out
};

// A font chip or the bold toggle: fill, focus ring and sample colour.
struct ChipPaint {
    IRect rect;
    std::uint8_t font_index = 0;
    bool bold = false;  // the sample's weight
    std::uint32_t fill_argb = 0;
    bool focus_ring = false;
    std::uint32_t text_argb = 0;
};

// A text drawn with the chrome fonts (2: labels, 3: values).
struct LabelPaint {
    std::string text;
    IRect rect;
    std::uint8_t chrome_font = 2;
    std::uint32_t rgb = LABEL_RGB;
    bool right_aligned = false;
};

struct PopoverPaintPlan {
    std::uint32_t shown_argb = 0;
    std::vector<SwatchPaint> swatches;  // palette, then recent
    std::uint32_t hue_argb = 0;         // right end of the square's gradient, the hue thumb
    FPoint sv_marker;
    FPoint hue_thumb;
    std::uint32_t hex_fill_argb = 0;
    bool hex_focus_ring = false;
    FPoint hex_dot_centre;
    std::uint32_t hex_dot_argb = 0;
    bool eyedropper_hovered = false;
    IRect separator;  // 1 px high
    // The thickness wedge: its level ends at `level_right`, the thumb sits at `thumb_x`.
    struct Thickness {
        float left = 0, right = 0, centre_y = 0;
        float level_right = 0, thumb_x = 0;
    };
    std::optional<Thickness> thickness;
    std::vector<ChipPaint> chips;
    std::optional<ChipPaint> bold;
    struct SizeSlider {
        float left = 0, right = 0, centre_y = 0;
        float level_x = 0;
    };
    std::optional<SizeSlider> size;
    std::vector<LabelPaint> labels;  // section labels, values and the hex text
};

PopoverPaintPlan plan_popover_paint(const EditorState& state, const PopoverLayout& layout);

}  // namespace zorvek
