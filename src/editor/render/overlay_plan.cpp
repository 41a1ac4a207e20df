/*
 * Works out where the canvas overlays go and which colours they take, without drawing anything.
 * The functions read the editor state and layout, keep nothing between calls, and return plain
 * plans for a painter to carry out; an overlay that should not show yields an empty optional. Text
 * widths and the current time come in from the caller, so no device context or clock is needed
 * here. Sizes are multiplied by the metrics scale. Results are in client pixels, except the status
 * pill's parts, which are relative to its own surface.
 */
#include "editor/render/overlay_plan.hpp"

#include <algorithm>
#include <cmath>

#include "editor/render/paint_plan.hpp"
#include "editor/save_copy.hpp"
#include "editor/units.hpp"
#include "base/gfx.hpp"

namespace zorvek {

namespace {

constexpr std::size_t LABEL_FONT = 1;
// Index of the font the crop label is measured in. The painter must draw the label with the same
// index or the text will not fit its pill.
constexpr std::size_t SMALL_EMPHASIS_FONT = 3;

FRect box_of(const IRect& r) {
    return {static_cast<float>(r.left), static_cast<float>(r.top), static_cast<float>(r.right),
            static_cast<float>(r.bottom)};
}

// The 1 px border of a rounded panel, inset by half a pixel.
RoundedBox border_of(const FRect& b, float radius, std::uint32_t argb) {
    // A 1 px pen centred on 10.5 covers 10 to 11, so the stroke stays inside a box starting at 10.
    // The radius shrinks by the same half pixel to keep the curves parallel, and stops at 0 for
    // square boxes.
    return {{b.left + 0.5f, b.top + 0.5f, b.right - 0.5f, b.bottom - 0.5f}, std::max(radius - 0.5f, 0.0f), argb};
}

// Rounding first and then adding a half puts a 1 px line on one pixel column or row. From 100 with
// a span of 200, the first third is 166.67, which becomes 167.5.
float thirds_line(float from, float span, float part) { return static_cast<float>(round_i32(from + span * part)) + 0.5f; }

}  // namespace

// The crop in image pixels. While a new one is being dragged out, the gesture's two points win
// over the stored rectangle. They may come in either order, so they are sorted: a drag from (80,
// 60) to (20, 90) gives left 20, top 60, right 80, bottom 90.
std::optional<FRect> shown_crop_rect(const EditorState& state) {
    if (const auto* fresh = std::get_if<gestures::CropNew>(&state.gesture)) {
        const FPoint a = fresh->start, b = fresh->current;
        return FRect{std::fmin(a.x, b.x), std::fmin(a.y, b.y), std::fmax(a.x, b.x), std::fmax(a.y, b.y)};
    }
    return state.crop_rect;
}

std::optional<CropOverlayPlan> plan_crop_overlay(const EditorState& state, const ChromeLayout& layout,
                                                 const ChromeTextWidth& text_width) {
    if (state.tool != Tool::Crop || !state.image) return std::nullopt;
    const float s = state.metrics.scale;
    const IRect image = image_screen_rect(state);
    CropOverlayPlan plan;
    const std::optional<FRect> crop = shown_crop_rect(state);
    if (!crop) {
        plan.light_veil = box_of(image);
        return plan;
    }
    const auto w = static_cast<float>(state.image->width), h = static_cast<float>(state.image->height);
    // Clamped in image pixels, before zooming, so that the frame and the label's numbers describe
    // only what lies on the image. On an image 800 wide, a crop from 700 to 900 is shown as 700 to
    // 800.
    const FPoint lo{std::clamp(crop->left, 0.0f, w), std::clamp(crop->top, 0.0f, h)};
    const FPoint hi{std::clamp(crop->right, 0.0f, w), std::clamp(crop->bottom, 0.0f, h)};
    // Image pixels become client pixels by zoom, then pan: 100 at zoom 1.5 with a pan of 40 lands
    // on 190.
    const float l = lo.x * state.zoom + state.pan_x, t = lo.y * state.zoom + state.pan_y;
    const float r = hi.x * state.zoom + state.pan_x, b = hi.y * state.zoom + state.pan_y;
    const FRect img = box_of(image);

    // The top and bottom bands span the whole image width and the side bands fill only the height
    // between them. They meet without overlapping, so no part is darkened twice.
    plan.veil = {FRect{img.left, img.top, img.right, t}, FRect{img.left, b, img.right, img.bottom},
                 FRect{img.left, t, l, b}, FRect{r, t, img.right, b}};
    if (std::holds_alternative<gestures::CropNew>(state.gesture) ||
        std::holds_alternative<gestures::CropAdjust>(state.gesture)) {
        const float x1 = thirds_line(l, r - l, 1.0f / 3), y1 = thirds_line(t, b - t, 1.0f / 3);
        const float x2 = thirds_line(l, r - l, 2.0f / 3), y2 = thirds_line(t, b - t, 2.0f / 3);
        plan.thirds = {{FPoint{x1, t}, FPoint{x1, b}},
                       {FPoint{l, y1}, FPoint{r, y1}},
                       {FPoint{x2, t}, FPoint{x2, b}},
                       {FPoint{l, y2}, FPoint{r, y2}}};
    }
    // The far edge is one pixel short so the stroke ends inside the crop: 100 to 300 gives 100.5
    // to 299.5. A crop under a pixel wide or high stops at zero length instead of turning
    // negative.
    const float ox = static_cast<float>(round_i32(l)) + 0.5f, oy = static_cast<float>(round_i32(t)) + 0.5f;
    plan.outline = {ox, oy, ox + static_cast<float>(std::max(round_i32(r - l) - 1, 0)),
                    oy + static_cast<float>(std::max(round_i32(b - t) - 1, 0))};

    plan.bracket_width = 3 * s;
    // Half the stroke width is the inset, which puts the brackets' outer edge on the crop's edge.
    // Arms are at most half a side, so facing brackets cannot cross: at scale 1, a crop 20 by 100
    // on screen gets a reach of 10 instead of 16.
    const float i = 1.5f * s, a = std::min({16 * s, (r - l) / 2, (b - t) / 2});
    plan.brackets = {{{FPoint{l + i, t + a}, FPoint{l + i, t + i}, FPoint{l + a, t + i}},
                      {FPoint{r - i, t + a}, FPoint{r - i, t + i}, FPoint{r - a, t + i}},
                      {FPoint{l + i, b - a}, FPoint{l + i, b - i}, FPoint{l + a, b - i}},
                      {FPoint{r - i, b - a}, FPoint{r - i, b - i}, FPoint{r - a, b - i}}}};

    // Counts image pixels, so the figures do not change with zoom.
    plan.label = std::to_string(round_i32(hi.x - lo.x)) + " \u00d7 " + std::to_string(round_i32(hi.y - lo.y));
    const std::int32_t pw = text_width(SMALL_EMPHASIS_FONT, plan.label) + round_i32(16 * s);
    const std::int32_t ph = round_i32(22 * s);
    const IRect& canvas = layout.canvas;
    // Starts at the crop's left edge but stays 4 px inside the canvas. The inner max keeps the
    // upper limit from falling below the lower one, which std::clamp does not allow: with a canvas
    // of 0 to 100 and a label 120 wide, both limits are 4.
    const std::int32_t x =
        std::clamp(round_i32(l), canvas.left + 4, std::max(canvas.left + 4, canvas.right - pw - 4));
    // Sits above the crop, or moves down over it when there is no room. At scale 1, with the
    // canvas top at 50 and the crop at 60, 32 becomes 54.
    const std::int32_t y = std::max(canvas.top + 4, round_i32(t) - ph - round_i32(6 * s));
    plan.label_rect = {x, y, x + pw, y + ph};
    plan.label_pill = {box_of(plan.label_rect), 6 * s, OVERLAY_LABEL_FILL_ARGB};
    return plan;
}

ActionBarPaintPlan plan_action_bar(const ActionBar& bar, std::optional<ActionButton> hovered, float s) {
    ActionBarPaintPlan plan;
    const FRect body = box_of(bar.bar);
    plan.shadow = {body, 10 * s, 5 * s, 12 * s, 170};
    plan.body = {body, 10 * s, OVERLAY_PANEL_ARGB};
    plan.border = border_of(body, 10 * s, OVERLAY_BORDER_ARGB);
    // Buttons and items are matched by index, so both lists must keep the same order; the shorter
    // one sets the count.
    const std::size_t count = std::min(bar.buttons.size(), bar.items.size());
    for (std::size_t k = 0; k < count; ++k) {
        const auto& [id, rect] = bar.buttons[k];
        const ActionItem& item = bar.items[k];
        const bool is_hovered = hovered == id;
        ActionButtonPaint paint;
        // The primary button is always filled and hovering only changes its shade. Others get a
        // fill only under the pointer.
        if (bar.primary == id) paint.fill = RoundedBox{box_of(rect), 7 * s, is_hovered ? ACCENT_HOVER_ARGB : ACCENT_ARGB};
        else if (is_hovered) paint.fill = RoundedBox{box_of(rect), 7 * s, ACTION_HOVER_ARGB};
        paint.icon = {item.icon,
                      {static_cast<float>(rect.left) + 17 * s, static_cast<float>(rect.top + rect.bottom) / 2},
                      16 * s,
                      OVERLAY_ICON_ARGB,
                      1.9f};
        paint.label_rect = {rect.left + round_i32(30 * s), rect.top, rect.right - round_i32(6 * s), rect.bottom};
        paint.label = item.label;
        plan.buttons.push_back(paint);
    }
    return plan;
}

std::optional<StatusPillPlan> plan_status_pill(const EditorState& state, const ChromeLayout& layout,
                                               std::int32_t text_width, EditorClock::time_point now) {
    if (!state.status) return std::nullopt;
    // A fully faded status yields no plan, which spares the painter the surface and the blend.
    const std::uint8_t alpha = status_alpha(state, now);
    if (alpha == 0) return std::nullopt;
    const float s = state.metrics.scale;
    // The 52 covers 36 before the text, 12 after it and 4 spare. At scale 1 a text 100 wide gets a
    // pill of 152 and a text box of 104.
    const std::int32_t pw = text_width + round_i32(52 * s), ph = round_i32(36 * s), m = round_i32(20 * s);
    // Rests above the dock if there is one, otherwise above the canvas bottom, but never rises
    // past 8 scaled pixels below the canvas top.
    const std::int32_t base = layout.dock ? layout.dock->top : layout.canvas.bottom;
    const std::int32_t y = std::max(layout.canvas.top + round_i32(8 * s), base - round_i32(14 * s) - ph);
    const std::int32_t x = (layout.client_width - pw) / 2;

    StatusPillPlan plan;
    plan.alpha = alpha;
    plan.text = state.status->text;
    plan.pill = {x, y, x + pw, y + ph};
    // The pill with a margin on every side, where the shadow can spread without being cut off.
    plan.surface = {x - m, y - m, x - m + pw + round_i32(40 * s), y - m + ph + round_i32(40 * s)};
    // From here on, positions are relative to the surface, whose origin is one margin up and left
    // of the pill.
    const float fm = static_cast<float>(m), fw = static_cast<float>(pw), fh = static_cast<float>(ph);
    const FRect body{fm, fm, fm + fw, fm + fh};
    plan.shadow = {body, fh / 2, 4 * s, 10 * s, 160};
    plan.body = {body, fh / 2, OVERLAY_PANEL_ARGB};
    plan.border = border_of(body, fh / 2, OVERLAY_BORDER_ARGB);
    plan.disc_centre = {fm + 20 * s, fm + fh / 2};
    plan.disc_radius = 9 * s;
    plan.icon = {IconId::Check, plan.disc_centre, 14 * s, 0xFFFFFFFF, 2.6f};
    plan.text_rect = {m + ph, m, m + pw - round_i32(12 * s), m + ph};
    return plan;
}

std::optional<LoupePlan> plan_eyedropper_loupe(const EditorState& state) {
    if (!state.eyedropper_armed) return std::nullopt;
    const float s = state.metrics.scale;
    // Placed right of and below the pointer. The centre is about 36.8 scaled pixels away and the
    // largest disc has a radius of 21, so the loupe does not cover the point being picked.
    const FPoint c{static_cast<float>(state.eyedropper_point.x) + 26 * s,
                   static_cast<float>(state.eyedropper_point.y) + 26 * s};
    return LoupePlan{{c.x, c.y + 1}, 21 * s, c, 20 * s, 17 * s, colorref_to_argb(state.eyedropper_color)};
}

}  // namespace zorvek
