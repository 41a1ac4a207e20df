// What the canvas overlays draw and where, over the selection marks and under
// the chrome: the crop veil with its grid, outline, corner brackets and size
// label; the action bar; the fading status pill; the eyedropper loupe. The
// Win32 painter follows these plans with its drawing routines; every overlay
// text is drawn in TEXT_BRIGHT_RGB.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "editor/chrome/action_bar.hpp"
#include "editor/editor_state.hpp"
#include "base/gfx_icons.hpp"

namespace zorvek {

inline constexpr std::uint32_t CROP_VEIL_ARGB = 0x8C000000;
inline constexpr std::uint32_t CROP_LIGHT_VEIL_ARGB = 0x5A000000;  // no rectangle yet
inline constexpr std::uint32_t CROP_THIRDS_ARGB = 0x46FFFFFF;
inline constexpr std::uint32_t CROP_OUTLINE_ARGB = 0xE6FFFFFF;
inline constexpr std::uint32_t CROP_BRACKET_ARGB = 0xFFFFFFFF;
inline constexpr std::uint32_t OVERLAY_LABEL_FILL_ARGB = 0xE61C1C1E;
inline constexpr std::uint32_t OVERLAY_PANEL_ARGB = 0xFF2A2A2D;
inline constexpr std::uint32_t OVERLAY_BORDER_ARGB = 0x1EFFFFFF;
inline constexpr std::uint32_t OVERLAY_ICON_ARGB = 0xFFF5F5F7;
inline constexpr std::uint32_t ACCENT_ARGB = 0xFF0A84FF;
inline constexpr std::uint32_t ACCENT_HOVER_ARGB = 0xFF2B95FF;
inline constexpr std::uint32_t ACTION_HOVER_ARGB = 0x1AFFFFFF;
inline constexpr std::uint32_t LOUPE_SHADOW_ARGB = 0x5A000000;

// A soft shadow under a rounded rectangle (draw_soft_shadow's arguments).
struct ShadowSpec {
    FRect box;  // left, top, right, bottom
    float radius = 0;
    float y_offset = 0;
    float blur = 0;
    std::uint8_t alpha = 0;
};

// A rounded rectangle filled or stroked (1 px, round caps and joins).
struct RoundedBox {
    FRect box;
    float radius = 0;
    std::uint32_t argb = 0;
};

// An icon of the icon table centred on a point.
struct IconPlacement {
    IconId icon = IconId::Check;
    FPoint centre;
    float size = 0;
    std::uint32_t argb = 0;
    float stroke_weight = 0;
};

// While the Crop tool is active. Without a rectangle only `light_veil` is
// drawn over the whole image.
struct CropOverlayPlan {
    std::optional<FRect> light_veil;
    std::array<FRect, 4> veil{};  // top, bottom, left, right bands: one path, filled
    std::vector<std::array<FPoint, 2>> thirds;  // 1 px lines while a crop gesture runs
    FRect outline;                               // 1 px, flat caps, mitre joins
    float bracket_width = 0;                     // flat caps, mitre joins
    std::array<std::array<FPoint, 3>, 4> brackets{};  // top-left, top-right, bottom-left, bottom-right
    std::string label;                           // "{w} × {h}" in chrome font 3
    RoundedBox label_pill;
    IRect label_rect;  // centred text
};

// The crop rectangle shown: the one being drawn, else the stored one.
std::optional<FRect> shown_crop_rect(const EditorState& state);
std::optional<CropOverlayPlan> plan_crop_overlay(const EditorState& state, const ChromeLayout& layout,
                                                 const ChromeTextWidth& text_width);

struct ActionButtonPaint {
    std::optional<RoundedBox> fill;
    IconPlacement icon;
    IRect label_rect;  // left aligned, vertically centred, chrome font 1
    std::string_view label;
};

struct ActionBarPaintPlan {
    ShadowSpec shadow;
    RoundedBox body;
    RoundedBox border;
    std::vector<ActionButtonPaint> buttons;
};
ActionBarPaintPlan plan_action_bar(const ActionBar& bar, std::optional<ActionButton> hovered, float scale);

// The status pill is drawn on a temporary surface with its shadow and
// blended onto the frame at `alpha`; every position but `surface` is in the
// surface's own coordinates.
struct StatusPillPlan {
    std::uint8_t alpha = 0;
    IRect pill;     // client
    IRect surface;  // client rectangle of the temporary surface
    ShadowSpec shadow;
    RoundedBox body;
    RoundedBox border;
    FPoint disc_centre;
    float disc_radius = 0;
    IconPlacement icon;
    IRect text_rect;  // chrome font 1, vertically centred
    std::string_view text;
};
// None without a status or once it has faded out. `text_width` is the
// status text in chrome font 1.
std::optional<StatusPillPlan> plan_status_pill(const EditorState& state, const ChromeLayout& layout,
                                               std::int32_t text_width, EditorClock::time_point now);

// Three discs beside the cursor: shadow, white ring, the sampled colour.
struct LoupePlan {
    FPoint shadow_centre;
    float shadow_radius = 0;
    FPoint centre;
    float ring_radius = 0;
    float colour_radius = 0;
    std::uint32_t colour_argb = 0;
};
std::optional<LoupePlan> plan_eyedropper_loupe(const EditorState& state);

}  // namespace zorvek
