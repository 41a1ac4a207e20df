/*
 * Works out the geometry of single annotations: bounding boxes, selection grips, arrow heads, hit
 * tests and moves. The functions that take an Annotation dispatch through std::visit to a lambda
 * per kind; where there is a generic lambda, it takes only the kinds without one of their own.
 * Boxes and grips come from the same helpers, so the grips of a pen or text sit on the corners of
 * its bounds. Nothing is kept between calls, so a text is measured again each time its box is
 * needed.
 */
#include "editor/model/annotation.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "editor/units.hpp"

namespace zorvek {

namespace {

FRect blur_rect_f(const ann::Blur& b) {
    return {static_cast<float>(b.rect.left), static_cast<float>(b.rect.top), static_cast<float>(b.rect.right),
            static_cast<float>(b.rect.bottom)};
}

// The edges count as inside, so a box without width or height can still be hit within t.
bool in_grown(const FRect& r, FPoint p, float t) {
    return p.x >= r.left - t && p.x <= r.right + t && p.y >= r.top - t && p.y <= r.bottom + t;
}

FRect pen_bounds(const ann::Pen& pen) {
    // The box starts inside out, so the first usable point sets all four sides.
    float left = std::numeric_limits<float>::infinity(), top = left;
    float right = -left, bottom = -left;
    for (const FPoint& p : pen.points) {
        // Drops the whole point: std::min and std::max would pass over the NaN itself but still
        // take in the other coordinate.
        if (std::isnan(p.x) || std::isnan(p.y)) continue;
        left = std::min(left, p.x);
        top = std::min(top, p.y);
        right = std::max(right, p.x);
        bottom = std::max(bottom, p.y);
    }
    // Still inside out means no point was usable. The zero box is grown like any other: width 4
    // gives -4 to 4 on both axes.
    if (left > right) left = top = right = bottom = 0;
    const float grow = pen.width / 2 + 2;
    return {left - grow, top - grow, right + grow, bottom + grow};
}

std::vector<HandlePoint> box_handles(const FRect& r) {
    const float cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    return {{Handle::TopLeft, {r.left, r.top}},       {Handle::Top, {cx, r.top}},
            {Handle::TopRight, {r.right, r.top}},     {Handle::Right, {r.right, cy}},
            {Handle::BottomRight, {r.right, r.bottom}}, {Handle::Bottom, {cx, r.bottom}},
            {Handle::BottomLeft, {r.left, r.bottom}}, {Handle::Left, {r.left, cy}}};
}

std::vector<HandlePoint> corner_handles(const FRect& r) {
    return {{Handle::TopLeft, {r.left, r.top}},
            {Handle::TopRight, {r.right, r.top}},
            {Handle::BottomRight, {r.right, r.bottom}},
            {Handle::BottomLeft, {r.left, r.bottom}}};
}

// The sign tells on which side of the line a-b the point p lies; 0 means on the line.
float cross(FPoint a, FPoint b, FPoint p) { return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x); }

// Inside means no two edges disagree about the side, which works for either winding. Points on an
// edge give 0 and count as inside.
bool in_triangle(FPoint p, FPoint a, FPoint b, FPoint c) {
    const float d1 = cross(a, b, p), d2 = cross(b, c, p), d3 = cross(c, a, p);
    const bool negative = d1 < 0 || d2 < 0 || d3 < 0;
    const bool positive = d1 > 0 || d2 > 0 || d3 > 0;
    return !(negative && positive);
}

bool hit_pen(const ann::Pen& pen, FPoint p, float t) {
    const float reach = t + pen.width / 2;
    if (pen.points.empty()) return false;
    // A single point forms no segment, so the loop below would never hit it; it is tested as a
    // round dot.
    if (pen.points.size() == 1) return std::hypot(p.x - pen.points[0].x, p.y - pen.points[0].y) <= reach;
    for (std::size_t i = 1; i < pen.points.size(); ++i)
        if (segment_distance(p, pen.points[i - 1], pen.points[i]) <= reach) return true;
    return false;
}

// Relies on start being the top-left corner; with swapped corners both the fill test and the
// distances would be wrong.
bool hit_rectangle(const ann::Rectangle& r, FPoint p, float t, bool fill) {
    const float x1 = r.start.x, y1 = r.start.y, x2 = r.end.x, y2 = r.end.y;
    if (fill && p.x >= x1 && p.x <= x2 && p.y >= y1 && p.y <= y2) return true;
    const float dx = std::max({0.0f, x1 - p.x, p.x - x2});
    const float dy = std::max({0.0f, y1 - p.y, p.y - y2});
    // Outside, this is the distance to the nearest edge or corner; inside, to the nearest side.
    // For a box from (0,0) to (100,50), the point (103,54) gives 5 and (10,20) gives 10.
    const float distance =
        dx > 0 || dy > 0 ? std::hypot(dx, dy) : std::min({p.x - x1, x2 - p.x, p.y - y1, y2 - p.y});
    return distance <= t + r.width / 2;
}

bool hit_ellipse(const ann::Ellipse& e, FPoint p, float t, bool fill) {
    const float x1 = e.start.x, y1 = e.start.y, x2 = e.end.x, y2 = e.end.y;
    const float rx = (x2 - x1) / 2, ry = (y2 - y1) / 2;
    const float reach = t + e.width / 2;
    // Radii this small would make the divisions below useless or divide by zero, so a flat ellipse
    // is tested as its grown box.
    if (rx < 0.5f || ry < 0.5f)
        return p.x >= x1 - reach && p.x <= x2 + reach && p.y >= y1 - reach && p.y <= y2 + reach;
    const float dx = p.x - (x1 + x2) / 2, dy = p.y - (y1 + y2) / 2;
    // m is 1 on the outline, less inside and more outside.
    const float m = std::sqrt((dx / rx) * (dx / rx) + (dy / ry) * (dy / ry));
    if (fill && m <= 1) return true;
    const float f = std::hypot(dx, dy);
    // f / m is the distance from the centre to the outline in the direction of p. With radii 50
    // and 20, a point 30 to the right has m 0.6 and r 50, so it is 20 off. At the centre there is
    // no direction, and the smaller radius stands in.
    const float r = m > 1e-6f ? f / m : std::min(rx, ry);
    return std::abs(f - r) <= reach;
}

bool hit_arrow(const ann::Arrow& a, FPoint p, float t) {
    if (segment_distance(p, a.start, a.end) <= t + a.width / 2) return true;
    const ArrowGeometry g = arrow_geometry(a.start, a.end, a.width);
    // The head is the full triangle, so the notch counts as hit; t widens only the shaft test
    // above.
    return g.has_head && in_triangle(p, g.tip, g.wing1, g.wing2);
}

}  // namespace

std::optional<std::uint32_t> annotation_color(const Annotation& a) {
    // The return type is spelled out because std::visit needs the same one from each lambda.
    return std::visit(Overloaded{[](const ann::Blur&) -> std::optional<std::uint32_t> { return std::nullopt; },
                                 [](const auto& k) -> std::optional<std::uint32_t> { return k.color; }},
                      a);
}

float segment_distance(FPoint p, FPoint a, FPoint b) {
    const float bx = b.x - a.x, by = b.y - a.y;
    const float length_sq = bx * bx + by * by;
    // Avoids dividing by a length near zero.
    if (length_sq < 1e-6f) return std::hypot(p.x - a.x, p.y - a.y);
    // u is the place of the nearest point along a-b, clamped to the ends. From (0,0) to (10,0),
    // the point (13,4) gives 1.3, clamped to 1, and so distance 5.
    const float u = std::clamp(((p.x - a.x) * bx + (p.y - a.y) * by) / length_sq, 0.0f, 1.0f);
    return std::hypot(p.x - (a.x + u * bx), p.y - (a.y + u * by));
}

ArrowGeometry arrow_geometry(FPoint start, FPoint end, float width) {
    ArrowGeometry g;
    g.length = std::hypot(end.x - start.x, end.y - start.y);
    g.tip = end;
    // Written negated so that a NaN length also returns here, with only length and tip set.
    if (!(g.length >= 2)) return g;
    g.has_head = true;
    const float ux = (end.x - start.x) / g.length, uy = (end.y - start.y) / g.length;
    // Width 4 asks for 21.8; on an arrow 20 long the cap makes it 15, leaving a quarter of the
    // length to the shaft.
    g.head_length = std::fmin(3.2f * width + 9, 0.75f * g.length);  // fmin skips a NaN width
    g.half_width = 0.52f * g.head_length;
    g.base = {end.x - g.head_length * ux, end.y - g.head_length * uy};
    // The arrow's direction turned by 90 degrees, scaled to reach from the base to a wing.
    const FPoint normal{-uy * g.half_width, ux * g.half_width};
    g.wing1 = {g.base.x + normal.x, g.base.y + normal.y};
    g.wing2 = {g.base.x - normal.x, g.base.y - normal.y};
    g.notch = {g.base.x + 0.16f * (end.x - g.base.x), g.base.y + 0.16f * (end.y - g.base.y)};
    // Lies beyond the notch, so the shaft runs into the head without a gap.
    g.shaft_end = {g.base.x + 0.3f * (end.x - g.base.x), g.base.y + 0.3f * (end.y - g.base.y)};
    return g;
}

FRect text_box(const TextMeasurer& measurer, std::string_view text, FPoint position, float size,
               std::uint8_t font_index, bool bold) {
    const TextBlockSize block = measure_text_block(measurer, text, size, font_index, bold);
    // The minimums keep a text with little or no content selectable: size 24 gives at least 7.2 by
    // 24.
    return {position.x, position.y, position.x + std::max(block.width, 0.3f * size),
            position.y + std::max(block.height, size)};
}

FRect text_box(const TextMeasurer& measurer, const ann::Text& t) {
    return text_box(measurer, t.text, t.position, t.size, t.font_index, t.bold != 0);
}

FRect annotation_bounds(const TextMeasurer& measurer, const Annotation& a) {
    return std::visit(Overloaded{[](const ann::Pen& pen) { return pen_bounds(pen); },
                                 [&](const ann::Text& t) { return text_box(measurer, t); },
                                 [](const ann::Blur& b) { return blur_rect_f(b); },
                                 [](const auto& shape) {
                                     // Lines and arrows keep their direction, so here right may be
                                     // less than left, or bottom less than top.
                                     return FRect{shape.start.x, shape.start.y, shape.end.x, shape.end.y};
                                 }},
                      a);
}

std::vector<HandlePoint> annotation_handles(const TextMeasurer& measurer, const Annotation& a) {
    return std::visit(
        Overloaded{[](const ann::Line& l) { return std::vector<HandlePoint>{{Handle::Start, l.start}, {Handle::End, l.end}}; },
                   [](const ann::Arrow& l) { return std::vector<HandlePoint>{{Handle::Start, l.start}, {Handle::End, l.end}}; },
                   [](const ann::Pen& pen) { return corner_handles(pen_bounds(pen)); },
                   [&](const ann::Text& t) { return corner_handles(text_box(measurer, t)); },
                   [](const ann::Blur& b) { return box_handles(blur_rect_f(b)); },
                   [](const auto& shape) {
                       // Only Rectangle and Ellipse get here, as Line and Arrow have their own
                       // lambdas.
                       return box_handles({shape.start.x, shape.start.y, shape.end.x, shape.end.y});
                   }},
        a);
}

// Text and Blur are hit anywhere in their box, whatever fill says. Without a generic lambda, a new
// kind fails to compile until it is handled here.
bool hit_test_annotation(const TextMeasurer& measurer, const Annotation& a, FPoint p, float t, bool fill) {
    return std::visit(
        Overloaded{[&](const ann::Pen& pen) { return hit_pen(pen, p, t); },
                   [&](const ann::Rectangle& r) { return hit_rectangle(r, p, t, fill); },
                   [&](const ann::Ellipse& e) { return hit_ellipse(e, p, t, fill); },
                   [&](const ann::Line& l) { return segment_distance(p, l.start, l.end) <= t + l.width / 2; },
                   [&](const ann::Arrow& arrow) { return hit_arrow(arrow, p, t); },
                   [&](const ann::Text& text) { return in_grown(text_box(measurer, text), p, t); },
                   [&](const ann::Blur& b) { return in_grown(blur_rect_f(b), p, t); }},
        a);
}

// A moved Blur still shows the pixels of its old place until rebuild_blur_patch makes a new patch.
void translate_annotation(Annotation& a, float dx, float dy) {
    std::visit(Overloaded{[&](ann::Pen& pen) {
                              for (FPoint& q : pen.points) q = {q.x + dx, q.y + dy};
                          },
                          [&](ann::Text& t) { t.position = {t.position.x + dx, t.position.y + dy}; },
                          [&](ann::Blur& b) {
                              // Rounded once for all edges, so the rectangle keeps its size.
                              const std::int32_t ix = round_i32(dx), iy = round_i32(dy);
                              // The sum is taken in double, where it is exact, because it could
                              // overflow a 32-bit integer.
                              b.rect = {saturate_i32(double(b.rect.left) + ix), saturate_i32(double(b.rect.top) + iy),
                                        saturate_i32(double(b.rect.right) + ix),
                                        saturate_i32(double(b.rect.bottom) + iy)};
                          },
                          [&](auto& shape) {
                              shape.start = {shape.start.x + dx, shape.start.y + dy};
                              shape.end = {shape.end.x + dx, shape.end.y + dy};
                          }},
               a);
}

}  // namespace zorvek
