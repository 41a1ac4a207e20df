// The editor's document: the seven kinds of annotation in image coordinates,
// the geometry the pointer code and the painting share (text boxes, handles,
// arrow heads, bounding boxes) and the hit test of one annotation.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/bitmap.hpp"
#include "editor/model/text_metrics.hpp"
#include "geometry.hpp"

namespace zorvek {

// The annotation kinds; colours are 0x00BBGGRR, widths the stroke in image pixels.
namespace ann {

struct Pen {
    std::vector<FPoint> points;  // in drawing order
    std::uint32_t color = 0;
    float width = 1;
    friend bool operator==(const Pen&, const Pen&) = default;
};

// Rectangle, Ellipse, Line and Arrow: two points, a colour and a width, each
// kind its own type.
template <int Kind>
struct TwoPointShape {
    FPoint start, end;
    std::uint32_t color = 0;
    float width = 1;
    friend bool operator==(const TwoPointShape&, const TwoPointShape&) = default;
};

// Kept normalised: start is the top-left corner.
using Rectangle = TwoPointShape<1>;
// The bounding box, normalised like a Rectangle.
using Ellipse = TwoPointShape<2>;
// Lines and arrows keep their direction: the arrow's head is at `end`.
using Line = TwoPointShape<3>;
using Arrow = TwoPointShape<4>;

struct Text {
    std::string text;  // UTF-8, lines separated by "\n"
    FPoint position;   // top-left of the first line
    std::uint32_t color = 0;
    float size = 24;  // line height in image pixels
    std::uint8_t bold = 0;
    std::uint8_t font_index = 0;  // row of EDITOR_FONTS
    friend bool operator==(const Text&, const Text&) = default;
};

// Already blurred pixels shown in `rect`; the patch is shared, never modified.
struct Blur {
    std::shared_ptr<const Bitmap> patch;
    IRect rect;
    friend bool operator==(const Blur&, const Blur&) = default;
};

}  // namespace ann

// Tagged by kind: Pen 0, Rectangle 1, Ellipse 2, Line 3, Arrow 4, Text 5, Blur 6.
using Annotation = std::variant<ann::Pen, ann::Rectangle, ann::Ellipse, ann::Line, ann::Arrow, ann::Text, ann::Blur>;

// The colour of any kind but Blur.
std::optional<std::uint32_t> annotation_color(const Annotation& a);

// Grips of the selected annotation, clockwise from the top-left corner.
enum class Handle : std::uint8_t {
    TopLeft = 0,
    Top = 1,
    TopRight = 2,
    Right = 3,
    BottomRight = 4,
    Bottom = 5,
    BottomLeft = 6,
    Left = 7,
    Start = 8,  // the start of a Line or Arrow
    End = 9,    // the end of a Line or Arrow
    None = 10,
};

struct HandlePoint {
    Handle id = Handle::None;
    FPoint at;  // image space
    friend bool operator==(const HandlePoint&, const HandlePoint&) = default;
};

// The document's state before one change; the image is shared, never copied.
struct UndoSnapshot {
    std::vector<Annotation> annotations;
    std::shared_ptr<const Bitmap> image;
};

// Distance from p to the segment a-b (to a when the segment has no length).
float segment_distance(FPoint p, FPoint a, FPoint b);

// The head of an arrow: tip at `end`, length min(3.2 w + 9, 0.75 len), half
// width 0.52 x length; the shaft ends inside the head, 0.3 of the way from
// the base to the tip, and the notch lies 0.16 of the way.
struct ArrowGeometry {
    float length = 0;   // of the whole arrow
    bool has_head = false;  // arrows shorter than 2 are plain lines
    float head_length = 0;
    float half_width = 0;
    FPoint tip, base, wing1, wing2, notch, shaft_end;
};
ArrowGeometry arrow_geometry(FPoint start, FPoint end, float width);

// The box of a text: at least 0.3 x size wide and size high.
FRect text_box(const TextMeasurer& measurer, std::string_view text, FPoint position, float size,
               std::uint8_t font_index, bool bold);
FRect text_box(const TextMeasurer& measurer, const ann::Text& text);

// The bounding box used by outlines and pen handles: a Pen's points (NaN
// ignored; none gives a zero box) grown by width / 2 + 2, a shape's corners,
// a text's box, a blur's rectangle.
FRect annotation_bounds(const TextMeasurer& measurer, const Annotation& a);

// The selection grips in image space, in drawing order.
std::vector<HandlePoint> annotation_handles(const TextMeasurer& measurer, const Annotation& a);

// Whether an image point lies on the annotation within `tolerance` image units
// (plus half the stroke); with `fill`, the inside of a Rectangle or Ellipse counts.
bool hit_test_annotation(const TextMeasurer& measurer, const Annotation& a, FPoint p, float tolerance, bool fill);

// Moves an annotation by (dx, dy) image pixels; a Blur's rectangle moves by
// the rounded amounts and keeps its patch.
void translate_annotation(Annotation& a, float dx, float dy);

}  // namespace zorvek
