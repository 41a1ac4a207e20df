/*
 * Lays out the colour popover and turns presses, drags and typed hex digits into changes to the
 * current drawing settings and the selected annotation. The layout is computed afresh from the
 * state for a press, a drag move or a hover, and hit testing works on that result. Click controls
 * finish within popover_press, while sliders start a PopoverDrag gesture there, go on in
 * popover_drag_move and finish in end_popover_drag. The popover_snapshot_taken flag lives across
 * these calls, so snapshot_once pushes a single undo snapshot for a whole drag.
 */
#include "editor/popover.hpp"

#include <algorithm>
#include <cmath>

#include "editor/chrome/color.hpp"
#include "editor/model/history.hpp"
#include "editor/textsel/text_layer.hpp"
#include "editor/units.hpp"
#include "base/text.hpp"

namespace zorvek {

namespace {

IRect grown(const IRect& r, std::int32_t by) { return {r.left - by, r.top - by, r.right + by, r.bottom + by}; }

bool inside(const IRect& r, IPoint p) { return rect_contains(r, p.x, p.y); }

// The annotation selected now, when the index is valid.
Annotation* selected_annotation(EditorState& state) {
    // An index past the end counts as no selection, so callers need only a null test.
    if (!state.selection || *state.selection >= state.annotations.size()) return nullptr;
    return &state.annotations[*state.selection];
}

// One undo snapshot per popover change: the first change to the selection takes it.
void snapshot_once(EditorState& state) {
    // The flag stays set until a click, the end of a drag or a colour pick clears it; changes made
    // before that share the snapshot already taken.
    if (state.popover_snapshot_taken) return;
    push_undo_snapshot(state);
    state.popover_snapshot_taken = true;
}

// Must follow each edit of an annotation made in place, since such edits bypass add_annotation,
// which does the same two steps.
void model_changed(EditorState& state) {
    ++state.change_counter;
    refresh_text_layer(state);
}

// The colour a popover change starts from: the typed text's while typing.
std::uint32_t working_color(const EditorState& state) {
    return state.text_edit ? state.text_edit->color : state.color;
}

// Position along a control, 0 at its left edge and 1 at its right.
float along(const IRect& r, std::int32_t x) {
    // The pointer can leave the control during a drag, so the result is clamped; the width of at
    // least 1 avoids a division by zero.
    return std::clamp(static_cast<float>(x - r.left) / static_cast<float>(std::max(r.width(), 1)), 0.0f, 1.0f);
}

void click_font(EditorState& state, std::uint8_t font) {
    state.font_index = font;
    // Text still being typed is changed directly and takes no snapshot.
    if (state.text_edit) {
        state.text_edit->font_index = font;
        return;
    }
    Annotation* selected = selected_annotation(state);
    auto* text = selected ? std::get_if<ann::Text>(selected) : nullptr;
    // Choosing the font the text already has would otherwise leave an undo step that changes
    // nothing.
    if (!text || text->font_index == font) return;
    snapshot_once(state);
    text->font_index = font;
    model_changed(state);
}

void click_bold(EditorState& state) {
    if (state.text_edit) {
        state.text_edit->bold = state.text_edit->bold ? 0 : 1;
        state.bold = state.text_edit->bold != 0;
        return;
    }
    Annotation* selected = selected_annotation(state);
    auto* text = selected ? std::get_if<ann::Text>(selected) : nullptr;
    // With no text to change, the click flips only the setting.
    if (!text) {
        state.bold = !state.bold;
        return;
    }
    // The new value comes from the selected text, not from the old setting. If the setting is bold
    // but the text is regular, the click makes the text bold and the setting stays bold.
    state.bold = text->bold == 0;
    snapshot_once(state);
    text->bold = state.bold ? 1 : 0;
    model_changed(state);
}

void click_inside(EditorState& state, const PopoverLayout& layout, IPoint client) {
    // Starts a new undo step, whatever an earlier interaction left in the flag.
    state.popover_snapshot_taken = false;
    const PopoverHit hit = popover_hit_test(layout, client);
    switch (hit.item) {
        case PopoverItem::Palette:
            set_current_color(state, layout.palette[hit.sub_index].color, false, true);
            break;
        case PopoverItem::Recent:
            set_current_color(state, layout.recent[hit.sub_index].color, false, true);
            break;
        case PopoverItem::HexField:
            // A second press on the open field keeps the digits typed so far.
            if (!state.hex_input) {
                state.hex_input = format_color_hex(working_color(state));
                state.caret_visible = true;
            }
            break;
        case PopoverItem::Eyedropper:
            // The popover closes so that it does not cover the image while picking;
            // eyedropper_press and cancel_eyedropper open it again. The working colour is shown
            // until the pointer reaches an image pixel.
            state.popover_open = false;
            state.popover_hover = {};
            state.eyedropper_color = working_color(state);
            state.eyedropper_point = client;
            state.eyedropper_armed = true;
            break;
        case PopoverItem::Font: click_font(state, hit.sub_index); break;
        case PopoverItem::Bold: click_bold(state); break;
        case PopoverItem::SvSquare:
        case PopoverItem::HueSlider:
        case PopoverItem::Thickness:
        case PopoverItem::TextSize:
            // The press itself already applies a value, so a click on a slider without any
            // movement sets it. The gesture then routes later moves to popover_drag_move.
            state.gesture = gestures::PopoverDrag{hit.item, hit.sub_index};
            popover_drag(state, hit.item, layout, client);
            break;
        case PopoverItem::None: break;
    }
    // A click control is done at this point. For a slider the flag must stay set, or each move of
    // the drag would push its own snapshot.
    if (!std::holds_alternative<gestures::PopoverDrag>(state.gesture)) state.popover_snapshot_taken = false;
}

}  // namespace

// A selected Text annotation or an open text edit brings up the text controls even when another
// tool is active.
bool popover_text_mode(const EditorState& state) {
    if (state.tool == Tool::Text || state.text_edit) return true;
    return state.selection && *state.selection < state.annotations.size() &&
           std::holds_alternative<ann::Text>(state.annotations[*state.selection]);
}

// Computes the panel height first, since the vertical position depends on it, and then places the
// controls from top to bottom. The height sums and the placements below use the same measures and
// must be changed together. At scale 1 the panel is 264 wide, and 281 high without recent colours
// or text mode.
PopoverLayout layout_popover(float scale, const ChromeLayout& chrome, const std::vector<std::uint32_t>& recent_colors,
                             bool text_mode) {
    const auto r = [scale](float n) { return round_i32(n * scale); };
    // At scale 1 the content width of 236 less nine gaps of 4 leaves 200, so each of the ten
    // swatches is 20 wide. Each measure is rounded to whole pixels on its own, which keeps sums
    // and positions consistent.
    const std::int32_t pad = r(14), cw = r(236), gap = r(4), sw = (cw - 9 * gap) / 10, row = r(24), sp = r(8),
                       slim = r(10), sq = r(96), hh = r(12), lab = r(16) + r(6), sub = hh + 1;
    const std::size_t recent_count = std::min(recent_colors.size(), RECENT_COLOR_LIMIT);
    // At scale 1 this is 208: the hue slider ends 194 below the panel's top, and one padding of 14
    // follows.
    const std::int32_t upper = 2 * (pad + slim) + sq + hh + row + sp + sw;  // header, palette, square, hue
    std::int32_t ht = upper;
    // Without recent colours their label and row take no space; section_top below makes the same
    // distinction.
    if (recent_count > 0) ht += lab + hh + r(20);
    ht += pad + sub;
    ht += text_mode ? 2 * lab + pad + r(34) + r(20) : lab + row;
    const std::int32_t wd = 2 * pad + cw;

    const std::optional<IRect> button = button_rect(chrome, ChromeButton::Colour);
    const std::int32_t centre = button ? (button->left + button->right) / 2 : 0;
    // The panel is centred under or over the Colour button and kept a margin away from the sides.
    // The inner max keeps the upper bound from falling below the lower one in a narrow window,
    // which std::clamp requires.
    const std::int32_t x = std::clamp(centre - wd / 2, sp, std::max(sp, chrome.client_width - wd - sp));
    std::int32_t y = 0;
    if (chrome.bottom_dock) {
        const std::int32_t above = chrome.dock ? chrome.dock->top : button ? button->top : 0;
        // With the dock at the bottom the panel opens upwards, ending a small gap above the dock,
        // or above the button when there is no dock.
        y = above - slim - ht;
    } else {
        y = std::min((button ? button->bottom : 0) + sp, chrome.client_height - ht - sp);
    }
    // Applied last, so in a window too short for the panel the title bar stays clear and the panel
    // runs past the bottom instead.
    y = std::max(y, chrome.title_bar.bottom + gap);

    PopoverLayout l;
    l.panel = {x, y, x + wd, y + ht};
    const std::int32_t cx = x + pad, cr = cx + cw, cy = y + pad;
    l.eyedropper = {cr - row, cy, cr, cy + row};
    l.hex_field = {cr - row - r(6) - r(92), cy, cr - row - r(6), cy + row};
    const std::int32_t py = cy + row + sp;
    for (std::int32_t i = 0; i < 10; ++i) {
        const std::int32_t left = cx + i * (sw + gap);
        l.palette.push_back({POPOVER_PALETTE[i], {left, py, left + sw, py + sw}});
    }
    const std::int32_t qy = py + sw + slim;
    l.sv_square = {cx, qy, cr, qy + sq};
    const std::int32_t hy = qy + sq + slim;
    l.hue_slider = {cx, hy, cr, hy + hh};

    if (recent_count > 0) {
        // The spacing lets eight swatches fit the row. At scale 1 the spare room is (236 - 160) /
        // 7 = 10, capped at 8, so swatches start 28 apart.
        const std::int32_t rs = r(20), pitch = rs + std::min(sp, (cw - 8 * rs) / 7);
        const std::int32_t top = y + upper + lab;
        for (std::size_t j = 0; j < recent_count; ++j) {
            const std::int32_t left = cx + static_cast<std::int32_t>(j) * pitch;
            l.recent.push_back({recent_colors[j], {left, top, left + rs, top + rs}});
        }
        l.section_top = top + rs + hh;
    } else {
        l.section_top = y + upper;
    }

    const std::int32_t ly = l.section_top + lab + sub;
    if (!text_mode) {
        l.thickness_slider = IRect{cx, ly, cr, ly + row};
    } else {
        // Four font chips and the bold toggle share the row. At scale 1 a chip is (236 - 24) / 5 =
        // 42 wide; the toggle runs to the right edge and takes up the rounding remainder, 44 in
        // this case.
        const std::int32_t chip_gap = r(6), fw = (cw - 4 * chip_gap) / 5, chip_h = r(34);
        for (std::uint8_t k = 0; k < 4; ++k) {
            const std::int32_t left = cx + k * (fw + chip_gap);
            l.fonts.push_back({k, {left, ly, left + fw, ly + chip_h}});
        }
        l.bold_toggle = IRect{cx + 4 * (fw + chip_gap), ly, cr, ly + chip_h};
        const std::int32_t sy = ly + chip_h + pad + lab;
        l.size_slider = IRect{cx, sy, cr, sy + r(20)};
    }
    return l;
}

PopoverLayout popover_layout_for(const EditorState& state, const ChromeLayout& chrome) {
    return layout_popover(state.metrics.scale, chrome, state.recent_colors, popover_text_mode(state));
}

IRect popover_rect(const EditorState& state, const ChromeLayout& chrome) {
    return popover_layout_for(state, chrome).panel;
}

// The first match wins, so the order matters where enlarged areas meet. Small targets are enlarged
// by a fixed number of pixels; at scale 1 the 4 below the square and the 6 above the hue slider
// just fill the gap of 10 between them. The controls of the other mode are absent from the layout
// and cannot be hit.
PopoverHit popover_hit_test(const PopoverLayout& l, IPoint p) {
    for (std::size_t i = 0; i < l.palette.size(); ++i)
        if (inside(grown(l.palette[i].rect, 2), p)) return {PopoverItem::Palette, static_cast<std::uint8_t>(i)};
    for (std::size_t i = 0; i < l.recent.size(); ++i)
        if (inside(grown(l.recent[i].rect, 2), p)) return {PopoverItem::Recent, static_cast<std::uint8_t>(i)};
    if (inside(grown(l.sv_square, 4), p)) return {PopoverItem::SvSquare};
    if (inside(grown(l.hue_slider, 6), p)) return {PopoverItem::HueSlider};
    if (inside(l.hex_field, p)) return {PopoverItem::HexField};
    if (inside(l.eyedropper, p)) return {PopoverItem::Eyedropper};
    if (l.thickness_slider && inside(grown(*l.thickness_slider, 8), p)) return {PopoverItem::Thickness};
    for (const PopoverFontChip& chip : l.fonts)
        if (inside(chip.rect, p)) return {PopoverItem::Font, chip.font_index};
    if (l.bold_toggle && inside(*l.bold_toggle, p)) return {PopoverItem::Bold};
    if (l.size_slider && inside(grown(*l.size_slider, 8), p)) return {PopoverItem::TextSize};
    return {};
}

PopoverPress popover_press(EditorState& state, const ChromeLayout& chrome, IPoint client) {
    if (!state.popover_open) return PopoverPress::NotOpen;
    const PopoverLayout layout = popover_layout_for(state, chrome);
    // A press on the panel's bare background also counts as inside: it changes no setting and
    // leaves the popover open.
    if (inside(layout.panel, client)) {
        click_inside(state, layout, client);
        return PopoverPress::Inside;
    }
    state.popover_open = false;
    state.popover_hover = {};
    return button_at(chrome, client) == ChromeButton::Colour ? PopoverPress::ClosedOnButton
                                                               : PopoverPress::ClosedOutside;
}

// Applies the pointer position to one slider. It runs for the initial press as well as for each
// move, so it must give the same result when repeated at the same point.
void popover_drag(EditorState& state, PopoverItem item, const PopoverLayout& layout, IPoint client) {
    switch (item) {
        case PopoverItem::SvSquare:
        case PopoverItem::HueSlider: {
            if (item == PopoverItem::SvSquare) {
                const IRect& sq = layout.sv_square;
                state.saturation = along(sq, client.x);
                // The vertical axis is turned round: value is 1 at the top edge and 0 at the
                // bottom.
                state.value = 1 - std::clamp(static_cast<float>(client.y - sq.top) /
                                                 static_cast<float>(std::max(sq.height(), 1)),
                                             0.0f, 1.0f);
            } else {
                // The right edge would give 360 degrees, the same hue as 0, so the result is held
                // just below a full turn.
                state.hue = std::min(along(layout.hue_slider, client.x) * 360, 359.9f);
                // A hue picked for black or a grey would show nothing: make it a full colour.
                if (state.saturation < 0.05f || state.value < 0.05f) state.saturation = state.value = 1;
            }
            set_current_color(state, hsv_to_color(state.hue, state.saturation, state.value), true, false);
            break;
        }
        case PopoverItem::Thickness: {
            if (!layout.thickness_slider) break;
            const float t = along(*layout.thickness_slider, client.x);
            // The power curve gives thin strokes more of the slider's travel: halfway along, 0.5
            // to the power 1.6 is about 0.33, for a width near 10.6 before rounding rather than
            // 15.5.
            state.width = std::clamp(round_i32(std::pow(t, 1.6f) * 29 + 1), 1, 30);
            // The setting is stored even with nothing selected, so it applies to the next shape
            // drawn.
            Annotation* selected = selected_annotation(state);
            if (!selected) break;
            const float width = static_cast<float>(state.width);
            const bool changed = std::visit(Overloaded{[](ann::Text&) { return false; },
                                                       [](ann::Blur&) { return false; },
                                                       [&](auto& stroke) {
                                                           // Many drag positions round to the same width; those
                                                           // take no snapshot and cause no refresh. Text and
                                                           // Blur are left out of width changes by the two
                                                           // overloads above.
                                                           if (!(std::abs(stroke.width - width) > 0.01f)) return false;
                                                           snapshot_once(state);
                                                           stroke.width = width;
                                                           return true;
                                                       }},
                                            *selected);
            if (changed) model_changed(state);
            break;
        }
        case PopoverItem::TextSize: {
            if (!layout.size_slider) break;
            // Runs linearly from 12 at the left edge to 120 at the right; halfway gives 54 + 12 =
            // 66.
            state.font_size = static_cast<float>(round_i32(along(*layout.size_slider, client.x) * 108 + 12));
            if (state.text_edit) {
                state.text_edit->size = state.font_size;
                break;
            }
            Annotation* selected = selected_annotation(state);
            auto* text = selected ? std::get_if<ann::Text>(selected) : nullptr;
            // An unchanged size leaves the undo stack alone, as for the stroke width.
            if (!text || !(std::abs(text->size - state.font_size) >= 0.01f)) break;
            snapshot_once(state);
            text->size = state.font_size;
            model_changed(state);
            break;
        }
        default: break;
    }
}

void popover_drag_move(EditorState& state, const ChromeLayout& chrome, IPoint client) {
    const auto* drag = std::get_if<gestures::PopoverDrag>(&state.gesture);
    if (!drag) return;
    // Copied out because the drag pointer refers into state.gesture, and popover_drag receives
    // that state as mutable.
    const PopoverItem item = drag->item;
    popover_drag(state, item, popover_layout_for(state, chrome), client);
}

// The colour the drag ended on joins the recent colours here, and clearing the flag closes the
// drag's undo step. The gesture itself is not reset, so that is left to the caller.
void end_popover_drag(EditorState& state, PopoverItem item) {
    if (item == PopoverItem::SvSquare || item == PopoverItem::HueSlider)
        add_recent_color(state.recent_colors, working_color(state));
    state.popover_snapshot_taken = false;
}

bool update_popover_hover(EditorState& state, const ChromeLayout& chrome, IPoint client) {
    PopoverHover hover;
    // With the popover closed the hover stays empty, so the first call after closing reports a
    // change only if something was still marked as hovered.
    if (state.popover_open) {
        const PopoverHit hit = popover_hit_test(popover_layout_for(state, chrome), client);
        hover = {hit.item, hit.sub_index};
    }
    const bool changed = hover.item != state.popover_hover.item || hover.sub_index != state.popover_hover.sub_index;
    state.popover_hover = hover;
    return changed;
}

std::optional<std::uint32_t> image_color_at(const EditorState& state, IPoint client) {
    if (!state.image) return std::nullopt;
    const double zoom = state.zoom;
    // Rounding down matters left of and above the image: -0.5 becomes -1 and is rejected, where
    // truncation would turn it into pixel 0.
    const double px = std::floor((client.x - static_cast<double>(state.pan_x)) / zoom);
    const double py = std::floor((client.y - static_cast<double>(state.pan_y)) / zoom);
    const Bitmap& image = *state.image;
    // Written as a negation so that NaN, as from 0 / 0 at zoom zero, is rejected before the
    // conversion to integers.
    if (!(px >= 0 && py >= 0 && px < image.width && py < image.height)) return std::nullopt;
    // Rows are packed at 4 bytes per pixel from the top. In an image 100 wide, pixel (3, 2) starts
    // at (2 * 100 + 3) * 4 = 812.
    const std::uint64_t at = (static_cast<std::uint64_t>(py) * image.width + static_cast<std::uint64_t>(px)) * 4;
    // Guards against a pixel buffer shorter than the stated width and height.
    if (at + 3 > image.pixels.size()) return std::nullopt;
    const std::uint32_t blue = image.pixels[at], green = image.pixels[at + 1], red = image.pixels[at + 2];
    // Stored bytes run blue, green, red, while the colour value keeps red in the lowest byte: red
    // 0x12, green 0x34 and blue 0x56 give 0x563412.
    return red | green << 8 | blue << 16;
}

void eyedropper_move(EditorState& state, IPoint client) {
    state.eyedropper_point = client;
    // Off the image the last colour picked up stays on show.
    if (const auto color = image_color_at(state, client)) state.eyedropper_color = *color;
}

// The colour is read again at the press point instead of taking eyedropper_color, which may be
// left over from an earlier position. The popover reopens whether or not a colour was found.
void eyedropper_press(EditorState& state, const ChromeLayout& chrome, IPoint client) {
    state.eyedropper_armed = false;
    if (in_canvas_only(chrome, client)) {
        if (const auto color = image_color_at(state, client)) {
            // Cleared on both sides, so a snapshot taken for this colour stands alone and the next
            // popover change takes its own.
            state.popover_snapshot_taken = false;
            set_current_color(state, *color, false, true);
            state.popover_snapshot_taken = false;
        }
    }
    state.popover_open = true;
}

void cancel_eyedropper(EditorState& state) {
    state.eyedropper_armed = false;
    state.popover_open = true;
}

// Has to run before the press is handled. Run afterwards, it would apply the typed digits over a
// colour the same press had just chosen from the palette. A press on the field itself keeps the
// input open.
void hex_input_before_press(EditorState& state, const ChromeLayout& chrome, IPoint client) {
    if (!state.hex_input) return;
    if (state.popover_open && inside(popover_layout_for(state, chrome).hex_field, client)) return;
    end_hex_input(state, true);
}

// The result says that a field was open and is now closed, not that a colour was applied; digits
// that do not parse are dropped.
bool end_hex_input(EditorState& state, bool apply) {
    if (!state.hex_input) return false;
    // The text is taken out and the field closed before the colour is set, so set_current_color
    // sees a state without hex input.
    const std::string typed = std::move(*state.hex_input);
    state.hex_input.reset();
    if (apply) {
        if (const auto color = parse_hex_color(typed)) {
            state.popover_snapshot_taken = false;
            set_current_color(state, *color, false, true);
            state.popover_snapshot_taken = false;
        }
    }
    return true;
}

namespace {

bool is_hex_digit(std::uint32_t c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

}  // namespace

bool hex_input_on_char(EditorState& state, char16_t unit) {
    if (!state.hex_input || !is_hex_digit(unit)) return false;
    // A seventh digit is not added, yet the function still returns true, so the caller sees the
    // character as handled.
    if (state.hex_input->size() <= 5) {
        // is_hex_digit admits only ASCII characters, so narrowing to char loses nothing.
        const char c = static_cast<char>(unit);
        state.hex_input->push_back(c >= 'a' && c <= 'f' ? static_cast<char>(c - 'a' + 'A') : c);
    }
    state.caret_visible = true;
    return true;
}

// Skips leading white space and then any number signs, after which characters that are not hex
// digits are passed over: " #12 34-56" gives "123456". Letters keep their case, unlike in
// hex_input_on_char, and the result may be empty or shorter than six digits.
std::string hex_digits_from_paste(std::string_view text) {
    const std::vector<std::uint32_t> cps = utf8_code_points(text);
    std::size_t i = 0;
    while (i < cps.size() && is_unicode_white_space(cps[i])) ++i;
    while (i < cps.size() && cps[i] == '#') ++i;
    std::string digits;
    for (; i < cps.size() && digits.size() < 6; ++i)
        if (is_hex_digit(cps[i])) digits.push_back(static_cast<char>(cps[i]));
    return digits;
}

}  // namespace zorvek
