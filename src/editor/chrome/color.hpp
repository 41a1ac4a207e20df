// The current drawing colour: its HSV form for the picker, the recent colours,
// the hexadecimal text form, and applying a new colour to what is being edited.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorvek {

struct EditorState;

inline constexpr std::size_t RECENT_COLOR_LIMIT = 8;

struct Hsv {
    float hue = 0;         // degrees 0..360; 0 for a grey
    float saturation = 0;  // 0..1
    float value = 0;       // 0..1
};

// HSV of a 0x00BBGGRR colour.
Hsv color_to_hsv(std::uint32_t color);
// A 0x00BBGGRR colour from HSV; the hue wraps around 360.
std::uint32_t hsv_to_color(float hue, float saturation, float value);

// Moves (or adds) the colour to the front; no duplicates, at most eight.
void add_recent_color(std::vector<std::uint32_t>& recent_colors, std::uint32_t color);

// "RRGGBB" or "RGB", white space around it and leading #s allowed.
std::optional<std::uint32_t> parse_hex_color(std::string_view text);
// Six upper-case digits, red first.
std::string format_color_hex(std::uint32_t color);

// Makes `color` current (and its HSV unless `keep_hsv`; a grey keeps the hue),
// optionally remembers it, and applies it to the text being typed or else to
// the selected annotation (not a Blur), with at most one undo snapshot per
// popover change. True when an annotation changed.
bool set_current_color(EditorState& state, std::uint32_t color, bool keep_hsv, bool add_to_recent);

}  // namespace zorvek
