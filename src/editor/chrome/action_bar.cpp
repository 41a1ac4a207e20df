/*
 * Decides whether the floating two-button bar shows, places it and carries out its commands.
 * bar_anchor reads the editor state and turns a crop rectangle or a text selection from image
 * pixels into an anchor in client pixels; place_action_bar does the pure arithmetic from there.
 * layout_action_bar joins the two with measured label widths, and current_action_bar supplies the
 * measuring through the host. The bar is not stored: action_bar_at builds it afresh for each
 * point, so it follows zoom, pan and selection. The button id it finds is what run_action takes.
 */
#include "editor/chrome/action_bar.hpp"

#include <algorithm>
#include <limits>

#include "editor/crop.hpp"
#include "editor/units.hpp"

namespace zorvek {

namespace {

// Index into ChromeMetrics::fonts, where entry 1 is the button label style.
constexpr std::size_t LABEL_FONT = 1;

// During either drag the rectangle is still changing, so bar_anchor holds the crop bar back.
bool crop_gesture_runs(const Gesture& g) {
    return std::holds_alternative<gestures::CropNew>(g) || std::holds_alternative<gestures::CropAdjust>(g);
}

// The union of the selected characters' boxes (image pixels), none when empty.
std::optional<FRect> selected_text_box(const TextLayer& layer) {
    if (!layer.chars) return std::nullopt;
    // The box starts inside out, so the first character sets all four sides: characters spanning
    // 10 to 20 and 18 to 30 give 10 to 30.
    float left = std::numeric_limits<float>::infinity(), top = left, right = -left, bottom = -left;
    for (const std::size_t i : layer.selected) {
        // The selection may hold indexes past the end of the current characters; these are passed
        // over.
        if (i >= layer.chars->size()) continue;
        const OcrChar& c = (*layer.chars)[i];
        left = std::min(left, static_cast<float>(c.left));
        top = std::min(top, static_cast<float>(c.top));
        right = std::max(right, static_cast<float>(c.right));
        bottom = std::max(bottom, static_cast<float>(c.bottom));
    }
    // Still inside out when no index was usable; a box without width or height counts as none too.
    if (!(left < right) || !(top < bottom)) return std::nullopt;
    return FRect{left, top, right, bottom};
}

// Sets crop_bar only when it returns an anchor, so the caller gives it a starting value.
std::optional<ActionAnchor> bar_anchor(const EditorState& state, bool& crop_bar) {
    const bool cropping = crop_gesture_runs(state.gesture);
    if (state.tool == Tool::Crop && !cropping && state.crop_rect) {
        const FRect& r = *state.crop_rect;
        crop_bar = true;
        // Client position is image position times zoom plus pan: edges 100 and 300 at zoom 2 and
        // pan 10 become 210 and 610, with the centre at 410.
        const float l = r.left * state.zoom + state.pan_x, rr = r.right * state.zoom + state.pan_x;
        return ActionAnchor{trunc_i32((l + rr) / 2), std::nullopt, round_i32(r.bottom * state.zoom + state.pan_y)};
    }
    const TextLayer& layer = state.text_layer;
    // With the crop tool idle and no rectangle, a text selection left from before brings up no
    // bar.
    if (state.tool == Tool::Crop && !cropping) return std::nullopt;
    // While the selection is being dragged the bar waits, so it does not jump about under the
    // cursor.
    if (!layer.has_selection || layer.selected.empty() || !layer.chars || layer.chars->empty() ||
        std::holds_alternative<gestures::SelectText>(state.gesture))
        return std::nullopt;
    const std::optional<FRect> box = selected_text_box(layer);
    if (!box) return std::nullopt;
    crop_bar = false;
    const float l = box->left * state.zoom + state.pan_x, r = box->right * state.zoom + state.pan_x;
    return ActionAnchor{trunc_i32((l + r) / 2), round_i32(box->top * state.zoom + state.pan_y),
                        round_i32(box->bottom * state.zoom + state.pan_y)};
}

}  // namespace

ActionBar place_action_bar(float scale, const std::array<ActionItem, 2>& items,
                           const std::array<std::int32_t, 2>& label_widths, const ActionAnchor& anchor,
                           const IRect& canvas) {
    // At scale 1 with labels 50 and 30 wide, the buttons are 90 and 70, the bar 90 + 70 + 8 + 2 =
    // 170 wide and 38 high. Each part is rounded by itself before the sums, so the buttons and
    // gaps add up exactly to the bar.
    const std::int32_t pad = round_i32(4 * scale), bh = round_i32(30 * scale), gap = round_i32(2 * scale);
    const std::int32_t lift = round_i32(10 * scale), edge = round_i32(6 * scale);
    const std::int32_t w0 = round_i32(40 * scale) + label_widths[0], w1 = round_i32(40 * scale) + label_widths[1];
    const std::int32_t bw = w0 + w1 + 2 * pad + gap, bhh = 2 * pad + bh;

    std::int32_t top = 0;
    // At scale 1 the bar and its lift take 48 and the margin 6, so with the canvas top at 86 the
    // anchor's top must be 140 or more. Otherwise the bar goes below, pulled up if needed to keep
    // its bottom inside the canvas, even over the anchor.
    const bool above = anchor.top && *anchor.top - bhh - lift >= canvas.top + edge;
    if (above) top = *anchor.top - bhh - lift;
    else top = std::min(canvas.bottom - edge - bhh, anchor.bottom + lift);
    // std::clamp needs lo <= hi. When the canvas is narrower than the bar, hi becomes lo and the
    // bar starts at the left margin.
    const std::int32_t lo = canvas.left + edge, hi = std::max(lo, canvas.right - bw - edge);
    const std::int32_t left = std::clamp(anchor.centre_x - bw / 2, lo, hi);

    ActionBar bar;
    bar.items = items;
    bar.bar = {left, top, left + bw, top + bhh};
    // Continuing the example with the bar at 315: the buttons span 319 to 409 and 411 to 481,
    // leaving the padding of 4 before the bar's end at 485.
    const IRect first{left + pad, top + pad, left + pad + w0, top + pad + bh};
    const IRect second{first.right + gap, first.top, first.right + gap + w1, first.bottom};
    bar.buttons = {{items[0].id, first}, {items[1].id, second}};
    return bar;
}

std::optional<ActionBar> layout_action_bar(const EditorState& state, const ChromeLayout& layout,
                                           const ChromeTextWidth& text_width) {
    bool crop_bar = false;
    const std::optional<ActionAnchor> anchor = bar_anchor(state, crop_bar);
    if (!anchor) return std::nullopt;
    const std::array<ActionItem, 2>& items = crop_bar ? CROP_BAR_ITEMS : TEXT_BAR_ITEMS;
    const std::array<std::int32_t, 2> widths{text_width(LABEL_FONT, items[0].label),
                                             text_width(LABEL_FONT, items[1].label)};
    // In the bottom dock layout the canvas runs on under the dock, which is
    // painted over it: the bar stays above the dock, as the status pill does.
    IRect room = layout.canvas;
    if (layout.dock) room.bottom = std::min(room.bottom, layout.dock->top);
    ActionBar bar = place_action_bar(state.metrics.scale, items, widths, *anchor, room);
    // Only the crop bar has an accent button; for the text bar `primary` stays empty.
    if (crop_bar) bar.primary = ActionButton::Crop;
    return bar;
}

ActionHit action_bar_hit(const std::optional<ActionBar>& bar, IPoint p) {
    // A miss differs from a point on the padding or gap, which is a hit without a button.
    if (!bar || !rect_contains(bar->bar, p.x, p.y)) return {};
    for (const auto& [id, rect] : bar->buttons)
        if (rect_contains(rect, p.x, p.y)) return {true, id};
    return {true, std::nullopt};
}

ActionHit action_bar_at(const EditorState& state, const EditorHost& host, const ChromeLayout& layout, IPoint point) {
    // The plain geometry test comes first, so points on the chrome cost no text measuring.
    if (!in_canvas_only(layout, point)) return {};
    return action_bar_hit(current_action_bar(state, host, layout), point);
}

std::optional<ActionBar> current_action_bar(const EditorState& state, const EditorHost& host,
                                            const ChromeLayout& layout) {
    // The host is captured by reference; the callback is used only during this call and not kept
    // in the bar.
    return layout_action_bar(state, layout, [&host](std::size_t font, std::string_view text) {
        return host.chrome_text_width(font, text);
    });
}

void run_action(EditorState& state, EditorHost& host, ActionButton button) {
    switch (button) {
        case ActionButton::CopyText:
            host.copy_selected_text(state);
            break;
        case ActionButton::Blur:
            host.blur_selected_text(state);
            break;
        case ActionButton::Cancel:
            // Typing is closed before the tool changes under it. The hover fields are then cleared
            // so that no handle of the removed rectangle stays marked.
            end_typing(state, host);
            state.crop_rect.reset();
            state.tool = Tool::Select;
            state.hover_handle = Handle::None;
            state.hover.reset();
            state.popover_open = false;
            break;
        case ActionButton::Crop:
            apply_crop(state, host);
            break;
    }
}

}  // namespace zorvek
