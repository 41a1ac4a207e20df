// The canvas overlays drawn: crop veil, grid, outline, brackets and size
// label; the action bar; the fading status pill (drawn on a small surface
// and blended in at its alpha); the eyedropper loupe.
#include <windows.h>

#include "editor/render/overlay_plan.hpp"
#include "editor/render/paint_parts_win.hpp"
#include "editor/render/chrome_paint.hpp"

namespace zorvek {

namespace {

constexpr std::size_t LABEL_FONT = 1, SMALL_EMPHASIS_FONT = 3;

// A radius of 0 gives plain square corners, as the light crop veil needs.
void fill_box(Gdiplus::Graphics& g, const FRect& b, float radius, std::uint32_t argb) {
    fill_rounded_rect(g, b.left, b.top, b.width(), b.height(), radius, argb);
}

void draw_icon(Gdiplus::Graphics& g, const IconPlacement& icon) {
    draw_svg_path_icon(g, icon.icon, icon.centre.x, icon.centre.y, icon.size, icon.argb, false, icon.stroke_weight);
}

// The shapes go through GDI+ first and the size label through GDI afterwards, once the Graphics
// has gone out of scope, so the two do not work on the same DC at once. If no Graphics can be
// made, the shapes are lost but the label of an existing crop is still drawn.
void paint_crop(const PaintContext& ctx) {
    const std::optional<CropOverlayPlan> plan = plan_crop_overlay(ctx.state, ctx.layout, ctx.text_measure());
    if (!plan) return;
    if (GraphicsPtr g = create_graphics(ctx.dc)) {
        // With no crop rectangle yet, the plan holds nothing but this veil. Returning here keeps
        // the empty outline, brackets and label from being drawn.
        if (plan->light_veil) {
            fill_box(*g, *plan->light_veil, 0, CROP_LIGHT_VEIL_ARGB);
            return;
        }
        // The four bands go into one path so that the translucent colour is blended over the image
        // in a single fill.
        VectorPath veil;
        for (const FRect& band : plan->veil) rounded_rect_path(veil, band.left, band.top, band.width(), band.height(), 0);
        fill_path(*g, veil, CROP_VEIL_ARGB);
        // Empty unless a crop is being dragged out or adjusted.
        for (const auto& line : plan->thirds)
            stroke_line(*g, line[0].x, line[0].y, line[1].x, line[1].y, PenStyle::flat(CROP_THIRDS_ARGB, 1));
        const FRect& o = plan->outline;
        stroke_path(*g, rounded_rect_path(o.left, o.top, o.width(), o.height(), 0), PenStyle::flat(CROP_OUTLINE_ARGB, 1));
        for (const auto& bracket : plan->brackets) {
            VectorPath path;
            path_move(path, bracket[0]);
            path_line(path, bracket[1]);
            path_line(path, bracket[2]);
            stroke_path(*g, path, PenStyle::flat(CROP_BRACKET_ARGB, plan->bracket_width));
        }
        fill_box(*g, plan->label_pill.box, plan->label_pill.radius, plan->label_pill.argb);
    } else if (plan->light_veil) {
        return;
    }
    // The rectangle is the measured text plus 16 scaled pixels, so centring leaves about 8 on
    // either side. The font must be the one the plan measured with.
    draw_text_rgb(ctx.dc, plan->label, plan->label_rect, ctx.font(SMALL_EMPHASIS_FONT), TEXT_BRIGHT_RGB,
                  DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

// Lays the bar out, turns that into boxes and colours, then draws back to front: shadow, body,
// border, and for a button its fill below its icon. The labels wait for a second loop because they
// are GDI text and must follow the GDI+ work.
void paint_action_bar(const PaintContext& ctx) {
    const std::optional<ActionBar> bar = layout_action_bar(ctx.state, ctx.layout, ctx.text_measure());
    if (!bar) return;
    const ActionBarPaintPlan plan = plan_action_bar(*bar, ctx.state.action_hover, ctx.scale());
    if (GraphicsPtr g = create_graphics(ctx.dc)) {
        const FRect& b = plan.shadow.box;
        draw_soft_shadow(*g, b.left, b.top, b.width(), b.height(), plan.shadow.radius, plan.shadow.y_offset,
                         plan.shadow.blur, plan.shadow.alpha);
        fill_box(*g, plan.body.box, plan.body.radius, plan.body.argb);
        const FRect& r = plan.border.box;
        stroke_path(*g, rounded_rect_path(r.left, r.top, r.width(), r.height(), plan.border.radius),
                    PenStyle::round(plan.border.argb, 1));
        for (const ActionButtonPaint& button : plan.buttons) {
            // A button that is neither primary nor hovered has no fill, and the bar's body shows
            // through.
            if (button.fill) fill_box(*g, button.fill->box, button.fill->radius, button.fill->argb);
            draw_icon(*g, button.icon);
        }
    }
    for (const ActionButtonPaint& button : plan.buttons)
        draw_text_rgb(ctx.dc, button.label, button.label_rect, ctx.font(LABEL_FONT), TEXT_BRIGHT_RGB,
                      DT_VCENTER | DT_SINGLELINE);
}

// Fades the pill as one piece. The background is copied to a surface, the pill is drawn over it at
// full strength, and the result is blended back with one alpha. Where the pill drew nothing, the
// copy is blended with identical pixels and nothing changes. Drawing the parts translucent
// straight onto the canvas would let the shadow and body show through one another.
void paint_status_pill(const PaintContext& ctx) {
    if (!ctx.state.status) return;
    // Measured in the font that draws the text below, since the plan sizes the pill from this
    // width.
    const std::int32_t tw = ctx.width_of(LABEL_FONT, ctx.state.status->text);
    const std::optional<StatusPillPlan> plan = plan_status_pill(ctx.state, ctx.layout, tw, EditorClock::now());
    if (!plan) return;
    const IRect& surface = plan->surface;
    std::optional<BackBuffer> layer = create_back_buffer(ctx.dc, surface.width(), surface.height());
    if (!layer) return;
    HDC dc = layer->dc();
    // This has to come before any drawing on the surface: the shadow and the smoothed edges mix
    // with these pixels.
    BitBlt(dc, 0, 0, surface.width(), surface.height(), ctx.dc, surface.left, surface.top, SRCCOPY);
    if (GraphicsPtr g = create_graphics(dc)) {
        const FRect& b = plan->shadow.box;
        draw_soft_shadow(*g, b.left, b.top, b.width(), b.height(), plan->shadow.radius, plan->shadow.y_offset,
                         plan->shadow.blur, plan->shadow.alpha);
        fill_box(*g, plan->body.box, plan->body.radius, plan->body.argb);
        const FRect& r = plan->border.box;
        stroke_path(*g, rounded_rect_path(r.left, r.top, r.width(), r.height(), plan->border.radius),
                    PenStyle::round(plan->border.argb, 1));
        fill_ellipse(*g, plan->disc_centre.x, plan->disc_centre.y, plan->disc_radius, plan->disc_radius, ACCENT_ARGB);
        draw_icon(*g, plan->icon);
    }
    draw_text_rgb(dc, plan->text, plan->text_rect, ctx.font(LABEL_FONT), TEXT_BRIGHT_RGB, DT_VCENTER | DT_SINGLELINE);
    // The last field is 0, so the surface's own alpha bytes are ignored and the plan's alpha
    // applies to the whole rectangle. At 255 the surface replaces what is there; at 128 it counts
    // for about half.
    BLENDFUNCTION blend{AC_SRC_OVER, 0, plan->alpha, 0};
    GdiAlphaBlend(ctx.dc, surface.left, surface.top, surface.width(), surface.height(), dc, 0, 0, surface.width(),
                  surface.height(), blend);
}

// Three discs drawn from largest to smallest. The white one is covered by the colour disc except
// for its rim, which is what makes the ring, so the order matters.
void paint_loupe(const PaintContext& ctx) {
    const std::optional<LoupePlan> plan = plan_eyedropper_loupe(ctx.state);
    if (!plan) return;
    GraphicsPtr g = create_graphics(ctx.dc);
    if (!g) return;
    fill_ellipse(*g, plan->shadow_centre.x, plan->shadow_centre.y, plan->shadow_radius, plan->shadow_radius,
                 LOUPE_SHADOW_ARGB);
    fill_ellipse(*g, plan->centre.x, plan->centre.y, plan->ring_radius, plan->ring_radius, 0xFFFFFFFF);
    fill_ellipse(*g, plan->centre.x, plan->centre.y, plan->colour_radius, plan->colour_radius, plan->colour_argb);
}

}  // namespace

// Later overlays lie over earlier ones. The pill must follow the crop and the action bar, because
// it copies what is already in the DC as its background.
void paint_canvas_overlays(const PaintContext& ctx) {
    if (ctx.state.tool == Tool::Crop) paint_crop(ctx);
    paint_action_bar(ctx);
    paint_status_pill(ctx);
    paint_loupe(ctx);
}

}  // namespace zorvek
