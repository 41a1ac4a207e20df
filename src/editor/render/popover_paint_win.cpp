// The colour and thickness popover drawn over everything: panel, swatches,
// colour square and hue bar, hex field, eyedropper, thickness wedge or the
// font chips, bold toggle and size slider, then its texts.
#include <windows.h>

#include "editor/popover.hpp"
#include "editor/render/annotation_draw_win.hpp"
#include "editor/render/paint_parts_win.hpp"
#include "editor/render/popover_paint.hpp"

namespace zorvek {

namespace {

FRect box_of(const IRect& r) {
    return {static_cast<float>(r.left), static_cast<float>(r.top), static_cast<float>(r.right),
            static_cast<float>(r.bottom)};
}

VectorPath rounded(const IRect& r, float radius) {
    return rounded_rect_path(static_cast<float>(r.left), static_cast<float>(r.top), static_cast<float>(r.width()),
                             static_cast<float>(r.height()), radius);
}

// The focus ring inside a chip or field: inset 0.75 s, 1.5 s wide.
void focus_ring(Gdiplus::Graphics& g, const IRect& r, float radius, float s) {
    const FRect b = box_of(r);
    // A stroke lies half on each side of its path, so the inset of half its width puts the ring's
    // outer edge on the box's edge. The radius shrinks by the same amount to keep the corners
    // concentric, and stops at 0.
    stroke_path(g,
                rounded_rect_path(b.left + 0.75f * s, b.top + 0.75f * s, b.width() - 1.5f * s, b.height() - 1.5f * s,
                                  std::max(radius - 0.75f * s, 0.0f)),
                PenStyle::round(FOCUS_RING_ARGB, 1.5f * s));
}

// "Aa" or "B" centred in a chip at a 20 s line height, in the chip's font.
void chip_sample(Gdiplus::Graphics& g, const ChipPaint& chip, std::string_view sample, float s) {
    const TextContext& ctx = editor_text_context(chip.font_index, chip.bold);
    // Without a usable font the chip keeps its fill and ring and just lacks the sample.
    if (!ctx.present()) return;
    const float line = 20 * s;
    // Measured at the same line height as the outlines below, otherwise the centring would be off.
    // A 24 px sample in a 40 px chip starts 8 px in.
    const float tw = measure_text(ctx, sample, line);
    const FRect b = box_of(chip.rect);
    if (PathPtr path = text_path(ctx, sample, line, b.left + (b.width() - tw) / 2, b.top + (b.height() - line) / 2))
        fill_path(g, *path, chip.text_argb);
}

void paint_chip(Gdiplus::Graphics& g, const ChipPaint& chip, std::string_view sample, float s) {
    fill_path(g, rounded(chip.rect, 8 * s), chip.fill_argb);
    if (chip.focus_ring) focus_ring(g, chip.rect, 8 * s, s);
    chip_sample(g, chip, sample, s);
}

// Shapes are painted from back to front, so the order of calls is the stacking order: the panel's
// shadow, fill and border come first, and each thumb follows its track. Sizes are multiplied by s,
// while hairlines stay 1 px.
void paint_shapes(Gdiplus::Graphics& g, const PopoverLayout& l, const PopoverPaintPlan& plan, float s) {
    const FRect panel = box_of(l.panel);
    draw_soft_shadow(g, panel.left, panel.top, panel.width(), panel.height(), 12 * s, 8 * s, 16 * s, 170);
    fill_rounded_rect(g, panel.left, panel.top, panel.width(), panel.height(), 12 * s, POPOVER_FILL_ARGB);
    stroke_panel_border(g, panel.left, panel.top, panel.width(), panel.height(), 12 * s, POPOVER_BORDER_ARGB);

    for (const SwatchPaint& sw : plan.swatches) {
        fill_ellipse(g, sw.centre.x, sw.centre.y, sw.radius, sw.radius, sw.argb);
        // The radius is reduced by half the 1 px stroke so the edge stays inside the disc.
        stroke_circle(g, sw.centre.x, sw.centre.y, sw.radius - 0.5f, PenStyle::round(SWATCH_EDGE_ARGB, 1));
        // The ring is 1.8 s wide and centred 3 s outside the disc, which leaves a gap of 2.1 s
        // between them.
        if (sw.ringed) stroke_circle(g, sw.centre.x, sw.centre.y, sw.radius + 3 * s, PenStyle::round(0xFFFFFFFF, 1.8f * s));
    }

    const FRect sq = box_of(l.sv_square);
    PathPtr square = make_path(rounded(l.sv_square, 7 * s));
    // Two gradients over one path build the square: white to the pure hue across, then clear to
    // black downwards. The black must come second, as it darkens what is already there. For red at
    // saturation 0.5 and value 0.5, the first gives about (255, 128, 128) and half black makes it
    // (128, 64, 64), the colour the marker stands for.
    fill_path_gradient(g, *square, {sq.left, sq.top}, {sq.right, sq.top}, {{0, 0xFFFFFFFF}, {1, plan.hue_argb}});
    fill_path_gradient(g, *square, {sq.left, sq.top}, {sq.left, sq.bottom}, {{0, 0x00000000}, {1, 0xFF000000}});
    stroke_path(g, *square, PenStyle::round(SV_EDGE_ARGB, 1));
    // The dark disc reaches 7.5 s and the white ring only 7 s, so a thin rim remains visible
    // against light colours.
    fill_ellipse(g, plan.sv_marker.x, plan.sv_marker.y, 7.5f * s, 7.5f * s, SV_MARKER_SHADOW_ARGB);
    fill_ellipse(g, plan.sv_marker.x, plan.sv_marker.y, 6 * s, 6 * s, plan.shown_argb);
    stroke_circle(g, plan.sv_marker.x, plan.sv_marker.y, 6 * s, PenStyle::round(0xFFFFFFFF, 2 * s));

    const FRect hue = box_of(l.hue_slider);
    PathPtr bar = make_path(rounded(l.hue_slider, hue.height() / 2));
    std::vector<GradientStop> stops;
    // Stops at every 60 degrees are enough: between two of them only one channel changes, and it
    // does so linearly. The closing stop is red again, the same colour as hue 0.
    for (int i = 0; i < 6; ++i) stops.push_back({static_cast<float>(i) / 6, pure_hue_argb(60.0f * static_cast<float>(i))});
    stops.push_back({1, 0xFFFF0000});
    fill_path_gradient(g, *bar, {hue.left, hue.top}, {hue.right, hue.top}, stops);
    // The shadow is moved down by half a pixel and is 0.5 s larger than the ring's outer edge at 8
    // s.
    fill_ellipse(g, plan.hue_thumb.x, plan.hue_thumb.y + 0.5f, 8.5f * s, 8.5f * s, HUE_THUMB_SHADOW_ARGB);
    fill_ellipse(g, plan.hue_thumb.x, plan.hue_thumb.y, 7 * s, 7 * s, plan.hue_argb);
    stroke_circle(g, plan.hue_thumb.x, plan.hue_thumb.y, 7 * s, PenStyle::round(0xFFFFFFFF, 2 * s));

    fill_path(g, rounded(l.hex_field, 6 * s), plan.hex_fill_argb);
    if (plan.hex_focus_ring) focus_ring(g, l.hex_field, 6 * s, s);
    fill_ellipse(g, plan.hex_dot_centre.x, plan.hex_dot_centre.y, 5.5f * s, 5.5f * s, plan.hex_dot_argb);
    stroke_circle(g, plan.hex_dot_centre.x, plan.hex_dot_centre.y, 5.5f * s, PenStyle::round(HEX_DOT_EDGE_ARGB, 1));

    // Only the background depends on hover; the icon itself is drawn either way.
    if (plan.eyedropper_hovered) fill_path(g, rounded(l.eyedropper, 6 * s), EYEDROPPER_HOVER_ARGB);
    const FRect eye = box_of(l.eyedropper);
    draw_svg_path_icon(g, IconId::Eyedropper, (eye.left + eye.right) / 2, (eye.top + eye.bottom) / 2, 17 * s,
                       0xFFF5F5F7, false, 1.8f);

    const IRect& sep = plan.separator;
    // The height is given as 1 rather than scaled, so the separator stays a hairline at any scale.
    fill_rounded_rect(g, static_cast<float>(sep.left), static_cast<float>(sep.top), static_cast<float>(sep.width()), 1, 0,
                      SEPARATOR_ARGB);

    if (plan.thickness) {
        const auto& t = *plan.thickness;
        const float w = t.right - t.left;
        fill_path(g, wedge_path(t.left, w, 1 * s, 7 * s, t.centre_y, t.right), THICKNESS_TRACK_ARGB);
        // The level repeats the track's wedge with a different end only, so its slope matches the
        // track beneath it.
        fill_path(g, wedge_path(t.left, w, 1 * s, 7 * s, t.centre_y, t.level_right), plan.shown_argb);
        fill_ellipse(g, t.thumb_x, t.centre_y + 0.5f, 9 * s, 9 * s, THICKNESS_THUMB_SHADOW_ARGB);
        fill_ellipse(g, t.thumb_x, t.centre_y, 7.5f * s, 7.5f * s, 0xFFFFFFFF);
    }
    for (const ChipPaint& chip : plan.chips) paint_chip(g, chip, "Aa", s);
    if (plan.bold) paint_chip(g, *plan.bold, "B", s);
    if (plan.size) {
        const auto& z = *plan.size;
        PenStyle track = PenStyle::round(SIZE_TRACK_ARGB, 4 * s);
        // Round caps add half the pen width, 2 s, beyond each end of the track.
        stroke_line(g, z.left, z.centre_y, z.right, z.centre_y, track);
        stroke_line(g, z.left, z.centre_y, z.level_x, z.centre_y, PenStyle::round(SIZE_LEVEL_ARGB, 4 * s));
        fill_ellipse(g, z.level_x, z.centre_y + 0.5f, 8.5f * s, 8.5f * s, SIZE_THUMB_SHADOW_ARGB);
        fill_ellipse(g, z.level_x, z.centre_y, 7.5f * s, 7.5f * s, 0xFFFFFFFF);
    }
}

}  // namespace

void paint_popover(const PaintContext& ctx) {
    // The plan and the shapes use this one layout, so thumbs and labels line up with the boxes
    // they belong to.
    const PopoverLayout layout = popover_layout_for(ctx.state, ctx.layout);
    const PopoverPaintPlan plan = plan_popover_paint(ctx.state, layout);
    // The drawing object's scope ends with this if statement, before GDI writes text to the same
    // device context. If it cannot be created, the shapes are skipped and the labels are still
    // drawn.
    if (GraphicsPtr g = create_graphics(ctx.dc)) paint_shapes(*g, layout, plan, ctx.scale());
    // Texts come last so that no fill covers them. DT_VCENTER takes effect only together with
    // DT_SINGLELINE, so the two flags belong together.
    for (const LabelPaint& label : plan.labels)
        draw_text_rgb(ctx.dc, label.text, label.rect, ctx.font(label.chrome_font), label.rgb,
                      (label.right_aligned ? DT_RIGHT : 0) | DT_VCENTER | DT_SINGLELINE);
}

}  // namespace zorvek
