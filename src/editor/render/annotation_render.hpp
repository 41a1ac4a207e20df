// What drawing one annotation means, as plain figures: the Win32 painter turns
// each planned figure into one GDI+ path, fills and strokes it. The same plans
// serve the editor's paint (at the view's zoom) and flattening (at scale 1),
// and the hover and selection outlines are planned here too.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/bitmap.hpp"
#include "editor/model/annotation.hpp"
#include "base/gfx_path.hpp"

namespace zorvek {

struct EditorState;

// Image to client: (x x factor + offset_x, y x factor + offset_y).
struct ViewTransform {
    float factor = 1;
    float offset_x = 0;
    float offset_y = 0;
    FPoint map(FPoint p) const { return {p.x * factor + offset_x, p.y * factor + offset_y}; }
};

// The paint's transform (zoom, pan); flattening uses the identity.
ViewTransform view_transform(const EditorState& state);

inline constexpr std::uint32_t HOVER_LINE_ARGB = 0x6E0A84FF;
inline constexpr std::uint32_t HOVER_BOX_ARGB = 0xAA0A84FF;
inline constexpr std::uint32_t SELECTION_SHADOW_ARGB = 0x5A000000;
inline constexpr std::uint32_t SELECTION_DASH_ARGB = 0xFF0A84FF;
inline constexpr std::uint32_t HANDLE_SHADOW_ARGB = 0x46000000;
inline constexpr std::uint32_t HANDLE_FILL_ARGB = 0xFFFFFFFF;
inline constexpr std::uint32_t HANDLE_RING_ARGB = 0xFF0A84FF;

// A stroke in client pixels: the width times the factor, at least 1.
float stroke_px(float width, float factor);

// One figure to draw: filled first (when `fill`), then stroked (when `stroke`).
struct PlannedFigure {
    enum class Kind : std::uint8_t {
        Polyline,  // open, through `points`
        Polygon,   // closed, through `points`
        Curve,     // open cardinal spline through `points`, tension 0.5
        Ellipse,   // in `box` (left, top, right, bottom)
    };
    Kind kind = Kind::Polyline;
    std::vector<FPoint> points;
    FRect box;
    std::optional<std::uint32_t> fill;  // ARGB
    std::optional<PenStyle> stroke;
};

// A text annotation's drawing: its outlines from `text_path` at the origin,
// filled in `argb`. Not drawn when no text context exists for its font.
struct PlannedText {
    std::string_view text;
    std::uint8_t font_index = 0;
    bool bold = false;
    float line_height = 0;
    FPoint origin;  // client top-left of the first line
    std::uint32_t argb = 0;
};

// A blur's patch stretched into a client rectangle.
struct PlannedPatch {
    const Bitmap* patch = nullptr;
    IRect dest;
};

// The drawing of one annotation: figures, a text, or a patch.
struct AnnotationPlan {
    std::vector<PlannedFigure> figures;
    std::optional<PlannedText> text;
    std::optional<PlannedPatch> patch;
};

AnnotationPlan plan_annotation(const Annotation& a, const ViewTransform& t);

// The freehand stroke: a curve through three or more points, a segment for
// two, a dot (a 0.01 px segment with round caps) for one, nothing for none.
std::optional<PlannedFigure> plan_pen_stroke(const std::vector<FPoint>& points, std::uint32_t colorref, float width,
                                             const ViewTransform& t);

// A blur rectangle mapped to client pixels, at least 1 x 1.
IRect blur_dest_rect(const IRect& rect, const ViewTransform& t);

enum class StretchMode : std::uint8_t { None, Halftone, ColorOnColor };
// How a bitmap is stretched into a destination: nothing for an empty one,
// smoothing when it shrinks on either axis, plain pixels otherwise.
StretchMode stretch_mode_for(std::int32_t dest_width, std::int32_t dest_height, const Bitmap& bitmap);

// The hover highlight: a thick translucent stroke along a line or arrow, a
// dashed box around anything else.
std::vector<PlannedFigure> plan_hover_outline(const TextMeasurer& measurer, const Annotation& a, const ViewTransform& t);

// The selection marks: a box for Pen, Text and Blur, then every handle as a
// shadowed white dot (radius 6 when hovered, else 4.5) with a blue ring.
std::vector<PlannedFigure> plan_selection_outline(const TextMeasurer& measurer, const Annotation& a,
                                                  const ViewTransform& t, Handle hovered);

// A client rectangle snapped to pixel centres: (round(l) + 0.5, round(t) + 0.5)
// and rounded width and height, as the outlines are drawn.
FRect snap_outline_box(const FRect& client_box);

// Flattening gives the image with its annotations, or the reason it could not.
using FlattenResult = std::variant<Bitmap, std::string>;

// Nothing to draw: the flattened image is a plain copy (alpha bytes kept).
bool flatten_is_plain_copy(const Bitmap& image, const std::vector<Annotation>& annotations);
// Every pixel's alpha byte set to 255 after the annotations were drawn.
void make_opaque(std::vector<std::uint8_t>& pixels);

}  // namespace zorvek
