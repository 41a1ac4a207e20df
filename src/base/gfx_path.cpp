/*
 * Turns shapes, gradients, shadows and text lines into plain values that a drawing layer can
 * replay. The path_ functions append steps to a VectorPath the caller owns, and the rectangle and
 * wedge builders go through them, so their figures start with a Move and end with a Close. The
 * other functions compute colours, offsets or ratios from their arguments alone. Nothing is kept
 * between calls, so they can run in any order.
 */
#include "base/gfx_path.hpp"

#include <algorithm>
#include <cmath>

#include "base/gfx.hpp"

namespace zorvek {

// Unused points stay zero in these steps, because PathOp's equality compares all three points.
void path_move(VectorPath& path, FPoint p) { path.push_back({PathOpKind::Move, {p, {}, {}}}); }
void path_line(VectorPath& path, FPoint p) { path.push_back({PathOpKind::Line, {p, {}, {}}}); }
void path_cubic(VectorPath& path, FPoint c1, FPoint c2, FPoint end) {
    path.push_back({PathOpKind::Cubic, {c1, c2, end}});
}
void path_close(VectorPath& path) { path.push_back({PathOpKind::Close, {}}); }

float effective_pen_width(float width) { return width >= 0.1f ? width : 0.1f; }

void rounded_rect_path(VectorPath& path, float x, float y, float w, float h, float radius) {
    float r = radius;
    // A NaN radius becomes half the width, and the height then limits it again: a 40 by 20 box
    // with radius 30 goes to 20, then to 10.
    if (std::isnan(r) || r > w / 2) r = w / 2;
    if (std::isnan(r) || r > h / 2) r = h / 2;
    // The negated test also catches a NaN that came from the sizes, along with negative radii.
    if (!(r >= 0)) r = 0;
    if (r < 0.01f) {
        path_move(path, {x, y});
        path_line(path, {x + w, y});
        path_line(path, {x + w, y + h});
        path_line(path, {x, y + h});
        path_close(path);
        return;
    }
    // Distance from an arc's end to its control point that makes the cubic follow a quarter circle
    // closely; radius 10 gives about 5.52.
    const float k = 0.5522847f * r;
    path_move(path, {x + r, y});
    path_line(path, {x + w - r, y});
    path_cubic(path, {x + w - r + k, y}, {x + w, y + r - k}, {x + w, y + r});
    path_line(path, {x + w, y + h - r});
    path_cubic(path, {x + w, y + h - r + k}, {x + w - r + k, y + h}, {x + w - r, y + h});
    path_line(path, {x + r, y + h});
    path_cubic(path, {x + r - k, y + h}, {x, y + h - r + k}, {x, y + h - r});
    path_line(path, {x, y + r});
    path_cubic(path, {x, y + r - k}, {x + r - k, y}, {x + r, y});
    path_close(path);
}

VectorPath rounded_rect_path(float x, float y, float w, float h, float radius) {
    VectorPath path;
    rounded_rect_path(path, x, y, w, h, radius);
    return path;
}

std::optional<GradientPlan> gradient_plan(FPoint start, FPoint end, const std::vector<GradientStop>& stops) {
    if (stops.size() < 2) return std::nullopt;
    const float dx = end.x - start.x, dy = end.y - start.y;
    // The floor avoids dividing by zero. Coinciding ends then give a zero direction, so line_start
    // equals line_end, which the caller has to handle.
    const float length = std::max(std::hypot(dx, dy), 0.001f);
    const float ux = dx / length, uy = dy / length;
    GradientPlan plan;
    plan.line_start = {start.x - ux, start.y - uy};
    plan.line_end = {end.x + ux, end.y + uy};
    plan.start_color = stops.front().color;
    plan.end_color = stops.back().color;
    plan.blend.reserve(stops.size());
    for (std::size_t i = 0; i < stops.size(); ++i) {
        float position = 0;
        if (i == stops.size() - 1) {
            position = 1;
        } else if (i > 0) {
            // Stops are rescaled to the line lengthened by one pixel at each end: over 8 pixels, a
            // stop at 0.25 moves to (2 + 1) / 10 = 0.3. The first and last entries are pinned to 0
            // and 1, as a GDI+ preset blend requires.
            position = std::clamp((stops[i].position * length + 1) / (length + 2), 0.0f, 1.0f);
        }
        plan.blend.push_back({position, stops[i].color});
    }
    return plan;
}

std::vector<ShadowLayer> soft_shadow_layers(float x, float y, float w, float h, float radius, float y_offset,
                                            float blur, std::uint8_t alpha) {
    static constexpr std::array<float, 5> SPREAD = {1.0f / 6, 1.0f / 3, 0.5f, 2.0f / 3, 5.0f / 6};
    static constexpr std::array<float, 5> WEIGHT = {0.74698174f, 0.52270174f, 0.32987696f, 0.17242727f, 0.0568798f};
    std::vector<ShadowLayer> layers;
    for (std::size_t k = 0; k < SPREAD.size(); ++k) {
        // Alpha 255 gives 76 for the first layer and 5 for the last; alpha 40 gives 0.91 for the
        // last, which truncates to 0 and is skipped.
        const float a = std::clamp(static_cast<float>(alpha) * WEIGHT[k] / 6 * 2.4f, 0.0f, 255.0f);
        const auto a_k = static_cast<std::uint32_t>(a);
        if (a_k == 0) continue;
        const float t = blur * SPREAD[k];
        layers.push_back({x - t, y - t + y_offset, w + 2 * t, h + 2 * t, radius + t, a_k << 24});
    }
    return layers;
}

VectorPath wedge_path(float left, float track_width, float half_left, float half_right, float centre_y,
                      float right) {
    // Half height at `right`, interpolated along the full track: from 2 to 6 over 100 pixels, a
    // right end 50 pixels along gives 4.
    const float e = (right - left) / track_width * (half_right - half_left) + half_left;
    VectorPath path;
    path_move(path, {left, centre_y - half_left});
    path_line(path, {right, centre_y - e});
    path_line(path, {right, centre_y + e});
    path_line(path, {left, centre_y + half_left});
    path_close(path);
    return path;
}

std::vector<TextPiece> text_path_pieces(std::string_view text, float line_height, float y) {
    std::vector<TextPiece> pieces;
    std::size_t line = 0;
    for (std::size_t start = 0;; ++line) {
        const std::size_t end = text.find('\n', start);
        const std::string_view piece = text.substr(start, end == std::string_view::npos ? end : end - start);
        // The line counter advances for empty lines too: "a\n\nb" at y 10 with line height 20 puts
        // "a" at 10 and "b" at 50. The pieces are views, so the caller's text must outlive them.
        if (!piece.empty()) pieces.push_back({piece, y + static_cast<float>(line) * line_height});
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return pieces;
}

float text_line_ratio(float em_height, float line_spacing) {
    // Callers divide a line height by this ratio, so a zero spacing must not come through as a
    // zero ratio.
    if (em_height == 0 || line_spacing == 0) return 1.33f;
    return line_spacing / em_height;
}

float estimate_text_width(std::string_view text, float line_height) {
    return line_height * static_cast<float>(utf8_char_count(text)) * 0.5f;
}

}  // namespace zorvek
