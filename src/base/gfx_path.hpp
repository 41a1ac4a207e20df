// Vector figures and the arithmetic behind the editor's GDI+ drawing routines:
// rounded rectangles, gradients, soft shadows, slider wedges and text lines.
// The Win32 side turns these plans into GDI+ calls one to one.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "geometry.hpp"

namespace zorvek {

enum class PathOpKind : std::uint8_t { Move, Line, Cubic, Close };

// One step of a figure list: Move and Line use pts[0]; Cubic is control 1,
// control 2, end; Close returns to the figure's start.
struct PathOp {
    PathOpKind kind = PathOpKind::Move;
    std::array<FPoint, 3> pts{};
    friend bool operator==(const PathOp&, const PathOp&) = default;
};

// A path as a list of figures; each Move starts a new figure.
using VectorPath = std::vector<PathOp>;

void path_move(VectorPath& path, FPoint p);
void path_line(VectorPath& path, FPoint p);
void path_cubic(VectorPath& path, FPoint c1, FPoint c2, FPoint end);
void path_close(VectorPath& path);

// Pen settings of the editor's stroke routines.
struct PenStyle {
    std::optional<std::pair<float, float>> dash;  // dash and gap, in pen widths
    std::uint32_t color = 0;                      // ARGB
    float width = 1;                              // pixels; below 0.1 draws at 0.1
    std::uint8_t flat_caps = 0;                   // 1 flat caps, 0 round caps
    std::uint8_t miter_join = 0;                  // non-zero mitred joins, 0 round joins

    static PenStyle round(std::uint32_t argb, float width) { return {std::nullopt, argb, width, 0, 0}; }
    static PenStyle flat(std::uint32_t argb, float width) { return {std::nullopt, argb, width, 1, 1}; }
    static PenStyle dashed(std::uint32_t argb, float width, float dash, float gap) {
        return {std::pair{dash, gap}, argb, width, 1, 1};
    }
};

// The width a pen is really made with (at least 0.1 pixel; NaN gives 0.1).
float effective_pen_width(float width);

// Appends one closed rounded-rectangle figure (quarter circles as Beziers);
// the radius is limited to half of each side and a radius under 0.01 gives
// a plain rectangle.
void rounded_rect_path(VectorPath& path, float x, float y, float width, float height, float radius);
VectorPath rounded_rect_path(float x, float y, float width, float height, float radius);

struct GradientStop {
    float position = 0;  // 0..1 along the gradient line
    std::uint32_t color = 0;  // ARGB
};

// The linear brush of a gradient fill: its line runs one pixel beyond both
// ends, with one preset-blend entry per stop.
struct GradientPlan {
    FPoint line_start;
    FPoint line_end;
    std::uint32_t start_color = 0;
    std::uint32_t end_color = 0;
    std::vector<GradientStop> blend;
};

// None when there are fewer than two stops (nothing is drawn).
std::optional<GradientPlan> gradient_plan(FPoint start, FPoint end, const std::vector<GradientStop>& stops);

// One black rounded rectangle of a soft shadow.
struct ShadowLayer {
    float x, y, width, height, radius;
    std::uint32_t argb;
    friend bool operator==(const ShadowLayer&, const ShadowLayer&) = default;
};

// The up to five layers of a shadow under a rounded rectangle, tightest first;
// layers whose alpha truncates to 0 are left out.
std::vector<ShadowLayer> soft_shadow_layers(float x, float y, float width, float height, float radius,
                                            float y_offset, float blur, std::uint8_t alpha);

// The tapered slider track from left x to right x (closed figure).
VectorPath wedge_path(float left, float track_width, float half_left, float half_right, float centre_y,
                      float right);

// One line of a multi-line text and the y of its top; empty lines are left
// out but keep their place.
struct TextPiece {
    std::string_view text;
    float y;
};
std::vector<TextPiece> text_path_pieces(std::string_view text, float line_height, float y);

// Line spacing over em height of a font family, 1.33 when either is 0.
float text_line_ratio(float em_height, float line_spacing);

// Width estimate when no font can be made: half the line height per character.
float estimate_text_width(std::string_view text, float line_height);

}  // namespace zorvek
