/*
 * Converts packed colours, with red in the low byte, to and from HSV and hexadecimal text, and
 * applies a chosen colour to the editor. The conversions and the parser keep no state of their
 * own. set_current_color ties them to the editor: it stores the colour, refreshes the stored HSV
 * through color_to_hsv, updates the recent list, and then gives the colour to the text being typed
 * or else to the selected annotation.
 */
#include "editor/chrome/color.hpp"

#include <algorithm>
#include <cmath>

#include "editor/editor_state.hpp"
#include "editor/model/history.hpp"
#include "editor/units.hpp"
#include "base/text.hpp"

namespace zorvek {

Hsv color_to_hsv(std::uint32_t color) {
    const float r = static_cast<float>(color & 0xFF) / 255;
    const float g = static_cast<float>((color >> 8) & 0xFF) / 255;
    const float b = static_cast<float>((color >> 16) & 0xFF) / 255;
    const float max = std::max({r, g, b}), min = std::min({r, g, b});
    const float d = max - min;
    Hsv hsv;
    // A grey has no spread between its channels, so the hue keeps its default of 0 instead of
    // being divided by almost nothing.
    if (d >= 1e-6f) {
        if (max == r) {
            // fmod keeps the sign of its first operand: red 1, green 0 and blue 0.5 give -0.5,
            // which becomes 5.5 and so a hue of 330.
            float sector = std::fmod((g - b) / d, 6.0f);
            if (sector < 0) sector += 6;
            hsv.hue = sector * 60;
        } else if (max == g) {
            hsv.hue = ((b - r) / d + 2) * 60;
        } else {
            hsv.hue = ((r - g) / d + 4) * 60;
        }
    }
    // Black would otherwise divide 0 by 0.
    hsv.saturation = max < 1e-6f ? 0 : d / max;
    hsv.value = max;
    return hsv;
}

std::uint32_t hsv_to_color(float hue, float saturation, float value) {
    const float c = saturation * value;
    float wrapped = std::fmod(hue, 360.0f);
    if (wrapped < 0) wrapped += 360;
    // A tiny negative hue can round up to exactly 360 after the addition above; the upper test
    // sends it to 0 as well.
    const float h = wrapped >= 0 && wrapped < 360 ? wrapped / 60 : 0;  // NaN hue reads as 0
    // The second strongest channel: hue 90 gives h = 1.5 and x = c / 2, so case 1 yields half red
    // and full green.
    const float x = c * (1 - std::abs(std::fmod(h, 2.0f) - 1));
    float r = 0, g = 0, b = 0;
    switch (static_cast<int>(h)) {
        case 0: r = c, g = x; break;
        case 1: r = x, g = c; break;
        case 2: g = c, b = x; break;
        case 3: g = x, b = c; break;
        case 4: r = x, b = c; break;
        default: r = c, b = x; break;
    }
    const float m = value - c;
    const auto channel = [&](float v) {
        // The clamp keeps each channel within its byte, so an out-of-range input cannot spill into
        // its neighbour when shifted.
        return static_cast<std::uint32_t>(std::clamp(round_i32((v + m) * 255), 0, 255));
    };
    return channel(r) | channel(g) << 8 | channel(b) << 16;
}

void add_recent_color(std::vector<std::uint32_t>& recent, std::uint32_t color) {
    // Erasing first means that picking a colour already in a full list pushes no other colour out.
    std::erase(recent, color);
    recent.insert(recent.begin(), color);
    if (recent.size() > RECENT_COLOR_LIMIT) recent.resize(RECENT_COLOR_LIMIT);
}

std::optional<std::uint32_t> parse_hex_color(std::string_view text) {
    std::vector<std::uint32_t> cps = utf8_code_points(text);
    std::size_t begin = 0, end = cps.size();
    while (begin < end && is_unicode_white_space(cps[begin])) ++begin;
    while (end > begin && is_unicode_white_space(cps[end - 1])) --end;
    while (begin < end && cps[begin] == '#') ++begin;
    std::string digits;
    for (std::size_t i = begin; i < end; ++i) append_utf8(digits, cps[i]);
    // The length is in bytes. "1AF" becomes "11AAFF"; one three-byte character also gets here, but
    // its bytes fail the digit test below.
    if (digits.size() == 3) digits = {digits[0], digits[0], digits[1], digits[1], digits[2], digits[2]};
    if (digits.size() != 6) return std::nullopt;
    std::string_view rest = digits;
    // One plus sign is accepted and counts towards the six characters, so "+12345" reads as
    // 012345.
    if (rest.front() == '+') rest.remove_prefix(1);
    if (rest.empty()) return std::nullopt;
    std::uint32_t value = 0;
    for (const char c : rest) {
        int d = -1;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
        if (d < 0) return std::nullopt;
        value = value << 4 | static_cast<std::uint32_t>(d);
    }
    const std::uint32_t red = value >> 16 & 0xFF, green = value >> 8 & 0xFF, blue = value & 0xFF;
    // The text has red highest and the colour has it lowest: "FF8000" becomes 0x000080FF.
    return red | green << 8 | blue << 16;
}

std::string format_color_hex(std::uint32_t color) {
    static constexpr char DIGITS[] = "0123456789ABCDEF";
    std::string out;
    for (const std::uint32_t channel : {color & 0xFF, color >> 8 & 0xFF, color >> 16 & 0xFF}) {
        out.push_back(DIGITS[channel >> 4]);
        out.push_back(DIGITS[channel & 0xF]);
    }
    return out;
}

bool set_current_color(EditorState& state, std::uint32_t color, bool keep_hsv, bool add_to_recent) {
    state.color = color;
    if (!keep_hsv) {
        const Hsv hsv = color_to_hsv(color);
        // A grey carries no hue, so the last one stays for when saturation is raised again.
        if (hsv.saturation > 0) state.hue = hsv.hue;
        state.saturation = hsv.saturation;
        state.value = hsv.value;
    }
    if (add_to_recent) add_recent_color(state.recent_colors, color);
    // Typed text takes precedence over the selection, and the result is false because no
    // annotation changed.
    if (state.text_edit) {
        state.text_edit->color = color;
        return false;
    }
    if (!state.selection || *state.selection >= state.annotations.size()) return false;
    const std::size_t index = *state.selection;
    const auto current = annotation_color(state.annotations[index]);
    if (!current || *current == color) return false;
    // The snapshot must come before the colour is written, or undo would restore the new colour.
    // The flag makes later changes share it.
    if (!state.popover_snapshot_taken) {
        push_undo_snapshot(state);
        state.popover_snapshot_taken = true;
    }
    std::visit(Overloaded{[](ann::Blur&) {}, [&](auto& kind) { kind.color = color; }}, state.annotations[index]);
    ++state.change_counter;
    refresh_text_layer(state);
    return true;
}

}  // namespace zorvek
