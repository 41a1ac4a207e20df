/*
 * Turns annotations in image coordinates into lists of figures, texts and patches in target
 * coordinates, without drawing anything itself. The annotation planner picks a recipe by the
 * annotation's kind, while the hover and selection planners build separate figure lists and need a
 * text measurer for the annotation's bounds. Positions pass through the given view transform, so
 * the same plans serve a zoomed view and flattening at scale 1. Figures are listed in painting
 * order, with later ones on top. No state is kept between calls.
 */
#include "editor/render/annotation_render.hpp"

#include <algorithm>
#include <cmath>

#include "editor/editor_state.hpp"
#include "editor/units.hpp"
#include "base/gfx.hpp"

namespace zorvek {

namespace {

PlannedFigure line_figure(FPoint a, FPoint b, const PenStyle& pen) {
    return {PlannedFigure::Kind::Polyline, {a, b}, {}, std::nullopt, pen};
}

PlannedFigure box_figure(const FRect& r, const PenStyle& pen) {
    return {PlannedFigure::Kind::Polygon,
            {{r.left, r.top}, {r.right, r.top}, {r.right, r.bottom}, {r.left, r.bottom}},
            {},
            std::nullopt,
            pen};
}

PlannedFigure circle_figure(float cx, float cy, float r, std::optional<std::uint32_t> fill,
                            std::optional<PenStyle> stroke) {
    return {PlannedFigure::Kind::Ellipse, {}, {cx - r, cy - r, cx + r, cy + r}, fill, stroke};
}

// Two opposite corners are enough because the box stays upright. They are not sorted, so a box
// whose start lies right of or below its end keeps that orientation.
FRect map_box(const FRect& r, const ViewTransform& t) {
    const FPoint a = t.map({r.left, r.top}), b = t.map({r.right, r.bottom});
    return {a.x, a.y, b.x, b.y};
}

void plan_arrow(AnnotationPlan& plan, const ann::Arrow& a, const ViewTransform& t) {
    const std::uint32_t argb = colorref_to_argb(a.color);
    const float w_px = stroke_px(a.width, t.factor);
    // The head is computed from the unscaled points and width and mapped afterwards, so its
    // proportions to the arrow do not change with the zoom.
    const ArrowGeometry g = arrow_geometry(a.start, a.end, a.width);
    if (!g.has_head) {
        plan.figures.push_back(line_figure(t.map(a.start), t.map(a.end), PenStyle::round(argb, w_px)));
        return;
    }
    plan.figures.push_back(line_figure(t.map(a.start), t.map(g.shaft_end), PenStyle::round(argb, w_px)));
    // The head follows the shaft so that it covers the shaft's end. Its outline is 0.45 of the
    // stroke but at least 1: a stroke of 4 gives 1.8, and a stroke of 2 gives 0.9, raised to 1.
    plan.figures.push_back({PlannedFigure::Kind::Polygon,
                            {t.map(g.tip), t.map(g.wing1), t.map(g.notch), t.map(g.wing2)},
                            {},
                            argb,
                            PenStyle::round(argb, std::max(0.45f * w_px, 1.0f))});
}

}  // namespace

ViewTransform view_transform(const EditorState& state) { return {state.zoom, state.pan_x, state.pan_y}; }

// Keeps thin strokes visible when zoomed out: a width of 3 at factor 0.25 would be 0.75 and
// becomes 1, while at factor 2 it is 6.
float stroke_px(float width, float factor) { return std::max(width * factor, 1.0f); }

std::optional<PlannedFigure> plan_pen_stroke(const std::vector<FPoint>& points, std::uint32_t colorref, float width,
                                             const ViewTransform& t) {
    if (points.empty()) return std::nullopt;
    PlannedFigure figure;
    figure.stroke = PenStyle::round(colorref_to_argb(colorref), stroke_px(width, t.factor));
    for (const FPoint& p : points) figure.points.push_back(t.map(p));
    // A curve is used from three points on; one or two keep the kind a new PlannedFigure starts
    // with.
    if (figure.points.size() >= 3) {
        figure.kind = PlannedFigure::Kind::Curve;
    } else if (figure.points.size() == 1) {
        // draw_figure skips figures with fewer than two points, so a single point gets a neighbour
        // 0.01 to its right and is stroked as a dot.
        const FPoint p = figure.points[0];
        figure.points.push_back({p.x + 0.01f, p.y});
    }
    return figure;
}

// The plan borrows a blur's patch pointer from the annotation, so it must not be used after the
// annotation is gone.
AnnotationPlan plan_annotation(const Annotation& a, const ViewTransform& t) {
    AnnotationPlan plan;
    std::visit(
        Overloaded{
            [&](const ann::Pen& pen) {
                if (auto figure = plan_pen_stroke(pen.points, pen.color, pen.width, t)) plan.figures.push_back(*figure);
            },
            [&](const ann::Rectangle& r) {
                plan.figures.push_back(box_figure(map_box({r.start.x, r.start.y, r.end.x, r.end.y}, t),
                                                  PenStyle::round(colorref_to_argb(r.color), stroke_px(r.width, t.factor))));
            },
            [&](const ann::Ellipse& e) {
                const FRect box = map_box({e.start.x, e.start.y, e.end.x, e.end.y}, t);
                const float cx = (box.left + box.right) / 2, cy = (box.top + box.bottom) / 2;
                const float rx = (box.right - box.left) / 2, ry = (box.bottom - box.top) / 2;
                plan.figures.push_back({PlannedFigure::Kind::Ellipse,
                                        {},
                                        {cx - rx, cy - ry, cx + rx, cy + ry},
                                        std::nullopt,
                                        PenStyle::round(colorref_to_argb(e.color), stroke_px(e.width, t.factor))});
            },
            [&](const ann::Line& l) {
                plan.figures.push_back(line_figure(t.map(l.start), t.map(l.end),
                                                   PenStyle::round(colorref_to_argb(l.color), stroke_px(l.width, t.factor))));
            },
            [&](const ann::Arrow& arrow) { plan_arrow(plan, arrow, t); },
            [&](const ann::Text& text) {
                // The text size scales with the zoom without the lower limit that strokes have.
                plan.text = PlannedText{text.text, text.font_index, text.bold != 0, text.size * t.factor,
                                        t.map(text.position), colorref_to_argb(text.color)};
            },
            [&](const ann::Blur& b) { plan.patch = PlannedPatch{b.patch.get(), blur_dest_rect(b.rect, t)}; }},
        a);
    return plan;
}

IRect blur_dest_rect(const IRect& rect, const ViewTransform& t) {
    // Each edge is rounded by itself and the size taken from the results, so areas that share an
    // edge still meet after scaling.
    const std::int32_t left = round_i32(static_cast<float>(rect.left) * t.factor + t.offset_x);
    const std::int32_t top = round_i32(static_cast<float>(rect.top) * t.factor + t.offset_y);
    const std::int32_t right = round_i32(static_cast<float>(rect.right) * t.factor + t.offset_x);
    const std::int32_t bottom = round_i32(static_cast<float>(rect.bottom) * t.factor + t.offset_y);
    // An area never vanishes: columns 10 to 11 at factor 0.4 both round to 4, and the width
    // becomes 1. The sums are made in 64 bits and saturated, since an edge may already be at the
    // 32-bit limit.
    const std::int64_t width = std::max<std::int64_t>(std::int64_t{right} - left, 1);
    const std::int64_t height = std::max<std::int64_t>(std::int64_t{bottom} - top, 1);
    return {left, top, saturate_i32(static_cast<double>(left + width)), saturate_i32(static_cast<double>(top + height))};
}

StretchMode stretch_mode_for(std::int32_t dest_width, std::int32_t dest_height, const Bitmap& bitmap) {
    if (dest_width <= 0 || dest_height <= 0 || bitmap.pixels.empty()) return StretchMode::None;
    // One shrinking side is enough for smoothing, so 100 by 100 drawn at 200 by 50 is Halftone. An
    // equal size keeps plain pixels.
    if (std::int64_t{dest_height} < bitmap.height || std::int64_t{dest_width} < bitmap.width) return StretchMode::Halftone;
    return StretchMode::ColorOnColor;
}

FRect snap_outline_box(const FRect& b) {
    const float left = static_cast<float>(round_i32(b.left)) + 0.5f;
    const float top = static_cast<float>(round_i32(b.top)) + 0.5f;
    // Rounding the size instead of the right edge keeps the box from changing size as its position
    // shifts. An extent from 10.3 to 20.6 starts at 10.5, has a size of 10 and ends at 20.5.
    return {left, top, left + static_cast<float>(round_i32(b.right - b.left)),
            top + static_cast<float>(round_i32(b.bottom - b.top))};
}

std::vector<PlannedFigure> plan_hover_outline(const TextMeasurer& measurer, const Annotation& a, const ViewTransform& t) {
    const auto line_hover = [&](const auto& l) {
        // The 4 is added after scaling, so the highlight stands out by 2 pixels on each side at
        // any zoom. An arrow is marked along its start-to-end line, without its head.
        return line_figure(t.map(l.start), t.map(l.end), PenStyle::round(HOVER_LINE_ARGB, stroke_px(l.width, t.factor) + 4));
    };
    if (const auto* line = std::get_if<ann::Line>(&a)) return {line_hover(*line)};
    if (const auto* arrow = std::get_if<ann::Arrow>(&a)) return {line_hover(*arrow)};
    FRect box = map_box(annotation_bounds(measurer, a), t);
    box = {box.left - 2, box.top - 2, box.right + 2, box.bottom + 2};
    return {box_figure(snap_outline_box(box), PenStyle::dashed(HOVER_BOX_ARGB, 1, 3, 2))};
}

std::vector<PlannedFigure> plan_selection_outline(const TextMeasurer& measurer, const Annotation& a,
                                                  const ViewTransform& t, Handle hovered) {
    std::vector<PlannedFigure> figures;
    // These kinds get a frame around their bounds; the others are marked by their handles alone.
    if (std::holds_alternative<ann::Pen>(a) || std::holds_alternative<ann::Text>(a) ||
        std::holds_alternative<ann::Blur>(a)) {
        const FRect box = snap_outline_box(map_box(annotation_bounds(measurer, a), t));
        // The shadow is 3 wide and the dashes over it 1 wide, so the shadow shows on both sides
        // and through the gaps.
        figures.push_back(box_figure(box, PenStyle::flat(SELECTION_SHADOW_ARGB, 3)));
        figures.push_back(box_figure(box, PenStyle::dashed(SELECTION_DASH_ARGB, 1, 4, 3)));
    }
    for (const HandlePoint& h : annotation_handles(measurer, a)) {
        const FPoint c = t.map(h.at);
        const float r = h.id == hovered ? 6.0f : 4.5f;
        // Shadow, fill and ring must stay in this order. A resting handle has radius 4.5 over a
        // shadow of radius 6; a hovered one has 6 over 7.5. The sizes are not scaled by the zoom.
        figures.push_back(circle_figure(c.x, c.y + 0.5f, r + 1.5f, HANDLE_SHADOW_ARGB, std::nullopt));
        figures.push_back(circle_figure(c.x, c.y, r, HANDLE_FILL_ARGB, std::nullopt));
        figures.push_back(circle_figure(c.x, c.y, r, std::nullopt, PenStyle::round(HANDLE_RING_ARGB, 1.5f)));
    }
    return figures;
}

bool flatten_is_plain_copy(const Bitmap& image, const std::vector<Annotation>& annotations) {
    // An image without area has no pixels to draw on, so flattening skips the drawing surface and
    // ignores the annotations.
    return annotations.empty() || image.width == 0 || image.height == 0;
}

void make_opaque(std::vector<std::uint8_t>& pixels) {
    // Starts at the fourth byte of the first pixel and steps by whole pixels. An incomplete last
    // pixel has no alpha byte and is left alone.
    for (std::size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 255;
}

}  // namespace zorvek
