// The editor's icons: SVG path data in a 24 x 24 view box, a reader for that
// data (M L H V C S Q T A Z, absolute and relative) and the placement of an
// icon at a size; the Win32 side fills and strokes the resulting paths.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "base/gfx_path.hpp"

namespace zorvek {

// Index into the icon table.
enum class IconId : std::uint8_t {
    Select = 0,
    Pen = 1,
    Rectangle = 2,
    Ellipse = 3,
    Line = 4,
    Arrow = 5,
    Text = 6,
    Crop = 7,
    Undo = 8,
    Redo = 9,
    ZoomIn = 10,
    ZoomOut = 11,
    Copy = 12,
    Save = 13,
    Check = 14,
    Cross = 15,
    Minimise = 16,
    Maximise = 17,
    Restore = 18,
    Blur = 19,
    Eyedropper = 20,
};
inline constexpr std::size_t ICON_COUNT = 21;

// One sub-path of an icon; `fill` marks the parts filled in filled icons.
struct IconSubPath {
    std::string_view data;
    bool fill;
};

// The sub-paths of an icon in drawing order; empty for an id outside the table.
std::span<const IconSubPath> icon_sub_paths(IconId id);

// Reads one number of path data at `pos` (separators first); none when there
// is no well-formed number there, leaving `pos` where the number would start.
std::optional<float> read_path_number(std::string_view text, std::size_t& pos);

// Reads path data into move, line, cubic and close steps in view-box units.
// Quadratics and arcs become cubics; reading stops at the first malformed
// or missing number, keeping what came before.
VectorPath read_svg_path(std::string_view data);
// The same, also telling how many bytes were read before it stopped (the
// whole text when it is well formed).
VectorPath read_svg_path(std::string_view data, std::size_t& consumed);

// An icon placed at a centre and size: each sub-path mapped to client pixels,
// with whether to fill it, and the pen every sub-path is stroked with.
struct IconDrawing {
    struct Part {
        VectorPath path;
        bool fill = false;
    };
    std::vector<Part> parts;
    float pen_width = 0;  // client pixels; round caps and joins
};

// `filled` asks for the filled form (forcing a 2.0 view-box pen); otherwise
// `stroke_width` is the pen in view-box units.
IconDrawing place_icon(IconId id, float centre_x, float centre_y, float size, bool filled, float stroke_width);

}  // namespace zorvek
