/*
 * Computes what the popover paints from the editor state and a finished layout, without drawing.
 * popover_shown first settles which values are on display; plan_popover_paint then turns them into
 * colours, marker and thumb positions, chips and label texts. Optional or empty layout parts leave
 * their counterparts in the plan empty too, so the layout alone decides which sections appear.
 */
#include "editor/render/popover_paint.hpp"

#include <algorithm>
#include <cmath>

#include "editor/chrome/color.hpp"
#include "editor/units.hpp"
#include "base/gfx.hpp"

namespace zorvek {

namespace {

FPoint centre_of(const IRect& r) {
    return {static_cast<float>(r.left + r.right) / 2, static_cast<float>(r.top + r.bottom) / 2};
}

// The chosen state wins over hover, so a chosen chip looks the same under the cursor.
std::uint32_t chip_fill(bool on, bool hovered) { return on ? 0x28FFFFFF : hovered ? 0x1AFFFFFF : 0x0EFFFFFF; }
std::uint32_t chip_text(bool on) { return on ? 0xFFFFFFFF : 0xFFC7C7CC; }

}  // namespace

PopoverShown popover_shown(const EditorState& state) {
    // The state's own values are the starting point. Text being typed overrides all but the width;
    // otherwise a selected text overrides font, weight and size, and the colour stays the state's.
    PopoverShown shown{state.color, state.font_index, state.bold, state.font_size, state.width};
    if (state.text_edit) {
        const TextEdit& t = *state.text_edit;
        shown.color = t.color;
        shown.font_index = t.font_index;
        shown.bold = t.bold != 0;
        shown.size = t.size;
    } else if (state.selection && *state.selection < state.annotations.size()) {
        if (const auto* t = std::get_if<ann::Text>(&state.annotations[*state.selection])) {
            shown.font_index = t->font_index;
            shown.bold = t->bold != 0;
            shown.size = t->size;
        }
    }
    return shown;
}

std::uint32_t pure_hue_argb(float hue) {
    // fmod keeps the sign of its input, so -30 stays -30 and becomes 330 on the next line.
    float wrapped = std::fmod(hue, 360.0f);
    if (wrapped < 0) wrapped += 360;
    // Written as a negated range test so that NaN, which fails every comparison, also becomes 0.
    // It also catches a tiny negative hue that rounds up to exactly 360.
    if (!(wrapped >= 0 && wrapped < 360)) wrapped = 0;
    const float h = wrapped / 60;
    const int sector = std::min(static_cast<int>(h), 5);
    // The one channel between 0 and 1, rising and falling in alternate sectors. Hue 45 gives h =
    // 0.75, sector 0 and x = 0.75, hence 0xFFFFBF00.
    const float x = 1 - std::abs(std::fmod(h, 2.0f) - 1);
    float r = 0, g = 0, b = 0;
    switch (sector) {
        case 0: r = 1, g = x; break;
        case 1: r = x, g = 1; break;
        case 2: g = 1, b = x; break;
        case 3: g = x, b = 1; break;
        case 4: r = x, b = 1; break;
        default: r = 1, b = x; break;
    }
    const auto channel = [](float c) { return static_cast<std::uint32_t>(std::clamp(round_i32(c * 255), 0, 255)); };
    return 0xFF000000 | channel(r) << 16 | channel(g) << 8 | channel(b);
}

PopoverPaintPlan plan_popover_paint(const EditorState& state, const PopoverLayout& l) {
    const float s = state.metrics.scale;
    const auto px = [s](float n) { return round_i32(n * s); };
    const PopoverShown shown = popover_shown(state);
    const PopoverHover& hover = state.popover_hover;
    PopoverPaintPlan plan;
    plan.shown_argb = colorref_to_argb(shown.color);

    // Both lists use the same test, so a colour present in both is ringed twice.
    for (const auto* list : {&l.palette, &l.recent})
        for (const PopoverSwatch& sw : *list)
            plan.swatches.push_back({centre_of(sw.rect), static_cast<float>(sw.rect.width()) / 2,
                                     colorref_to_argb(sw.color), sw.color == shown.color});

    plan.hue_argb = pure_hue_argb(state.hue);
    const IRect& sq = l.sv_square;
    // Saturation grows to the right and value grows upwards, hence the 1 - value.
    plan.sv_marker = {static_cast<float>(sq.left) + static_cast<float>(sq.width()) * state.saturation,
                      static_cast<float>(sq.top) + (1 - state.value) * static_cast<float>(sq.height())};
    const IRect& hue = l.hue_slider;
    const float hh = static_cast<float>(hue.height());
    // The thumb's centre stays half the bar's height from either end. For a bar at 10, 200 wide
    // and 20 high, hue 0 lands at 20, 180 at 110 and 360 at 200.
    plan.hue_thumb = {static_cast<float>(hue.left) + hh / 2 + state.hue / 360 * (static_cast<float>(hue.width()) - hh),
                      static_cast<float>(hue.top) + hh / 2};

    const IRect& hex = l.hex_field;
    plan.hex_dot_centre = {static_cast<float>(hex.left) + 12 * s, static_cast<float>(hex.top) + static_cast<float>(hex.height()) / 2};
    std::string hex_text = "#";
    if (state.hex_input) {
        plan.hex_fill_argb = 0x10FFFFFF;
        plan.hex_focus_ring = true;
        // While the typed digits do not parse as a colour, the dot keeps the shown colour.
        plan.hex_dot_argb = colorref_to_argb(parse_hex_color(*state.hex_input).value_or(shown.color));
        for (const char c : *state.hex_input)
            hex_text.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
        // The caret is a plain character at the end of the text, present only in the visible phase
        // of its blink.
        if (state.caret_visible) hex_text.push_back('|');
    } else {
        plan.hex_fill_argb = hover.item == PopoverItem::HexField ? 0x1EFFFFFF : 0x12FFFFFF;
        plan.hex_dot_argb = plan.shown_argb;
        hex_text += format_color_hex(shown.color);
    }
    plan.eyedropper_hovered = hover.item == PopoverItem::Eyedropper;

    const std::int32_t m = px(14);
    plan.separator = {l.panel.left + m, l.section_top, l.panel.right - m, l.section_top + 1};

    if (l.thickness_slider) {
        const IRect& t = *l.thickness_slider;
        const float left = static_cast<float>(t.left), w = static_cast<float>(t.width());
        // Widths 1..30 map to 0..1, and the exponent below 1 gives thin widths more of the track:
        // width 5 is 4/29 of the range but sits at about 0.29. The clamp affects only the
        // position; the label prints the width as it is.
        const float level = std::pow((static_cast<float>(std::clamp(shown.width, 1, 30)) - 1) / 29, 0.625f);
        const float x = left + w * level;
        // The level is kept at least 1 px long so its wedge never collapses at width 1; the thumb
        // still uses the exact x.
        plan.thickness = PopoverPaintPlan::Thickness{left, left + w,
                                                     static_cast<float>(t.top) + static_cast<float>(t.height()) / 2,
                                                     std::max(x, left + 1), x};
    }
    for (const PopoverFontChip& chip : l.fonts) {
        const bool on = chip.font_index == shown.font_index;
        const bool hovered = hover.item == PopoverItem::Font && hover.sub_index == chip.font_index;
        // The font samples follow the shown weight, so switching bold changes every font chip.
        plan.chips.push_back({chip.rect, chip.font_index, shown.bold, chip_fill(on, hovered), on, chip_text(on)});
    }
    if (l.bold_toggle) {
        const bool hovered = hover.item == PopoverItem::Bold;
        // The toggle's sample is bold in either state; only its fill, ring and text colour tell
        // whether bold is on.
        plan.bold = ChipPaint{*l.bold_toggle, 0, true, chip_fill(shown.bold, hovered), shown.bold, chip_text(shown.bold)};
    }
    if (l.size_slider) {
        const IRect& z = *l.size_slider;
        const float x0 = static_cast<float>(z.left), x1 = static_cast<float>(z.right);
        // Sizes 12..120 fill the track evenly: 66 gives 54/108, the middle. Sizes outside the
        // range stop at the ends.
        plan.size = PopoverPaintPlan::SizeSlider{x0, x1, static_cast<float>(z.top + z.bottom) / 2,
                                                 x0 + (x1 - x0) * std::clamp((shown.size - 12) / 108, 0.0f, 1.0f)};
    }

    // Section labels stand in a band just above their item.
    const std::int32_t label_left = l.panel.left + m, label_right = l.panel.right - m;
    // At scale 1 an item at 200 gets the band 179..195. The gap and the height are rounded
    // separately, so the band is px(16) high at any scale.
    const auto band = [&](std::int32_t item_top) {
        return IRect{label_left, item_top - px(5) - px(16), label_right, item_top - px(5)};
    };
    // This label stands to the left of the hex field at the field's own height, not in a band
    // above it.
    plan.labels.push_back({"Colour", {label_left, hex.top, hex.left, hex.bottom}});
    // The left inset of 23 clears the dot, which is centred 12 into the field.
    plan.labels.push_back({hex_text, {hex.left + px(23), hex.top, hex.right - px(4), hex.bottom}, 3, VALUE_RGB});
    if (!l.recent.empty()) plan.labels.push_back({"Recent", band(l.recent.front().rect.top)});
    if (l.thickness_slider) {
        const IRect b = band(l.thickness_slider->top);
        plan.labels.push_back({"Thickness", b});
        // The value shares the title's band; right alignment keeps the two apart.
        plan.labels.push_back({std::to_string(shown.width) + " px", b, 3, VALUE_RGB, true});
    }
    if (!l.fonts.empty()) plan.labels.push_back({"Font", band(l.fonts.front().rect.top)});
    if (l.size_slider) {
        const IRect b = band(l.size_slider->top);
        plan.labels.push_back({"Text size", b});
        plan.labels.push_back({std::to_string(round_i32(shown.size)), b, 3, VALUE_RGB, true});
    }
    return plan;
}

}  // namespace zorvek
