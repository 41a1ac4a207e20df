/*
 * Holds the icon outlines as SVG path strings on a 24 by 24 grid and turns them into placed vector
 * paths. place_icon looks up an icon's sub-paths, has read_svg_path parse each one, then scales
 * and shifts the points. The parser keeps a current point and the last control point between
 * commands, reduces quadratic curves and arcs to cubic Beziers, and stops at the first thing it
 * cannot read, keeping what came before.
 */
#include "base/gfx_icons.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <string>

namespace zorvek {

namespace {

// clang-format off
constexpr IconSubPath ICON_SELECT[] = {
    {"M6 3.8 L6 18.4 Q6 19.4 6.8 18.7 L10 15.6 L12.4 20.6 Q12.7 21.2 13.3 20.9 L14.7 20.2 Q15.3 19.9 15 19.3 L12.6 14.4 L17 14.2 Q18 14.1 17.3 13.4 L7.1 3.3 Q6 2.4 6 3.8 Z", true}};
// The flag after each string says whether that part may be filled; it takes effect only when
// place_icon is asked for a filled icon.
constexpr IconSubPath ICON_PEN[] = {
    {"M15.4 4.6 Q16.6 3.4 17.8 4.6 L19.4 6.2 Q20.6 7.4 19.4 8.6 L9.1 18.9 L4.6 20 Q3.9 20.1 4 19.4 L5.1 14.9 Z", true},
    {"M13.6 6.4 L17.6 10.4", false}};
constexpr IconSubPath ICON_RECTANGLE[] = {
    {"M6.6 5.4 H17.4 Q19.6 5.4 19.6 7.6 V16.4 Q19.6 18.6 17.4 18.6 H6.6 Q4.4 18.6 4.4 16.4 V7.6 Q4.4 5.4 6.6 5.4 Z", true}};
// Drawn as two half arcs, because an arc whose end equals its start draws nothing in append_arc.
constexpr IconSubPath ICON_ELLIPSE[] = {
    {"M3.6 12 A8.4 6.6 0 1 0 20.4 12 A8.4 6.6 0 1 0 3.6 12 Z", true}};
constexpr IconSubPath ICON_LINE[] = {{"M5.2 18.8 L18.8 5.2", false}};
constexpr IconSubPath ICON_ARROW[] = {{"M5.2 18.8 L18 6", false}, {"M10 5.2 H18.8 V14", false}};
constexpr IconSubPath ICON_TEXT[] = {
    {"M5.5 7.2 V5.2 H18.5 V7.2", false}, {"M12 5.2 V18.8", false}, {"M9.2 18.8 H14.8", false}};
constexpr IconSubPath ICON_CROP[] = {{"M6.5 2.8 V17.5 H21.2", false}, {"M2.8 6.5 H17.5 V21.2", false}};
constexpr IconSubPath ICON_UNDO[] = {
    {"M8.6 4.6 L4.4 8.8 L8.6 13", false}, {"M4.4 8.8 H14.6 A5 5 0 0 1 14.6 18.8 H10.6", false}};
constexpr IconSubPath ICON_REDO[] = {
    {"M15.4 4.6 L19.6 8.8 L15.4 13", false}, {"M19.6 8.8 H9.4 A5 5 0 0 0 9.4 18.8 H13.4", false}};
// A ring of radius 6.6 around (10.8, 10.8). The handle starts about 6.9 from that centre, just
// outside the ring, and the signs in both zoom icons are centred on the same point, so these
// strings need to change together.
constexpr std::string_view MAGNIFIER_RING = "M10.8 4.2 A6.6 6.6 0 1 0 10.8 17.4 A6.6 6.6 0 1 0 10.8 4.2 Z";
constexpr std::string_view MAGNIFIER_HANDLE = "M15.7 15.7 L20 20";
constexpr IconSubPath ICON_ZOOM_IN[] = {
    {MAGNIFIER_RING, false}, {MAGNIFIER_HANDLE, false}, {"M8 10.8 H13.6 M10.8 8 V13.6", false}};
constexpr IconSubPath ICON_ZOOM_OUT[] = {{MAGNIFIER_RING, false}, {MAGNIFIER_HANDLE, false}, {"M8 10.8 H13.6", false}};
// The second outline is left open where the first sheet lies over it, so no hidden edge shows
// through when the icon is only stroked.
constexpr IconSubPath ICON_COPY[] = {
    {"M10.6 8.6 H18 Q20.2 8.6 20.2 10.8 V18 Q20.2 20.2 18 20.2 H10.6 Q8.4 20.2 8.4 18 V10.8 Q8.4 8.6 10.6 8.6 Z", true},
    {"M15.6 5.8 Q15.4 3.8 13.4 3.8 H6 Q3.8 3.8 3.8 6 V13.4 Q3.8 15.4 5.8 15.6", false}};
constexpr IconSubPath ICON_SAVE[] = {
    {"M5.8 3.8 H15.4 L20.2 8.6 V18.2 Q20.2 20.2 18.2 20.2 H5.8 Q3.8 20.2 3.8 18.2 V5.8 Q3.8 3.8 5.8 3.8 Z", true},
    {"M7.6 3.8 V8 H14.4 V3.8", false},
    {"M7.4 20.2 V14.2 Q7.4 13.4 8.2 13.4 H15.8 Q16.6 13.4 16.6 14.2 V20.2", false}};
constexpr IconSubPath ICON_CHECK[] = {{"M5.2 12.6 L9.8 17.2 L18.8 7.4", false}};
constexpr IconSubPath ICON_CROSS[] = {{"M6.5 6.5 L17.5 17.5 M17.5 6.5 L6.5 17.5", false}};
constexpr IconSubPath ICON_MINIMISE[] = {{"M6 12 H18", false}};
constexpr IconSubPath ICON_MAXIMISE[] = {
    {"M7.5 6 H16.5 Q18 6 18 7.5 V16.5 Q18 18 16.5 18 H7.5 Q6 18 6 16.5 V7.5 Q6 6 7.5 6 Z", false}};
constexpr IconSubPath ICON_RESTORE[] = {
    {"M6.8 9 H14 Q15 9 15 10 V17.2 Q15 18.2 14 18.2 H6.8 Q5.8 18.2 5.8 17.2 V10 Q5.8 9 6.8 9 Z", false},
    {"M9 6.3 Q9 5.8 9.8 5.8 H17.2 Q18.2 5.8 18.2 6.8 V14.2 Q18.2 15 17.7 15", false}};
constexpr IconSubPath ICON_BLUR[] = {
    {"M9.9 5.7 Q11 5.5 12 5.5 Q18 5.5 21 12 Q20.1 13.9 18.8 15.3 M14.4 14.6 A3 3 0 0 1 9.4 9.6 M6.4 6.9 Q4.1 8.5 3 12 Q6 18.5 12 18.5 Q14.6 18.5 16.6 17.3", false},
    {"M3.5 3.5 L20.5 20.5", false}};
constexpr IconSubPath ICON_EYEDROPPER[] = {
    {"M14.2 6.2 L16.6 3.8 Q18.2 2.2 19.8 3.8 L20.2 4.2 Q21.8 5.8 20.2 7.4 L17.8 9.8 Z", true},
    {"M12.6 5.6 L18.4 11.4", false},
    {"M15.4 8.6 L7.4 16.6 Q6.6 17.4 6.6 18.2 L5 19.8 Q4.2 20.6 3.6 20 Q3 19.4 3.8 18.6 L5.4 17 Q6.2 17 7 16.2", false}};
// clang-format on

constexpr std::array<std::span<const IconSubPath>, ICON_COUNT> ICON_TABLE = {
    ICON_SELECT, ICON_PEN,  ICON_RECTANGLE, ICON_ELLIPSE, ICON_LINE,     ICON_ARROW,    ICON_TEXT,
    ICON_CROP,   ICON_UNDO, ICON_REDO,      ICON_ZOOM_IN, ICON_ZOOM_OUT, ICON_COPY,     ICON_SAVE,
    ICON_CHECK,  ICON_CROSS, ICON_MINIMISE, ICON_MAXIMISE, ICON_RESTORE, ICON_BLUR,     ICON_EYEDROPPER,
};

// Commas count as plain white space, so several in a row are accepted too.
bool is_separator(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == ','; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

void skip_separators(std::string_view text, std::size_t& pos) {
    while (pos < text.size() && is_separator(text[pos])) ++pos;
}

// An arc flag: one character 0 or 1, separators allowed before it only.
std::optional<bool> read_arc_flag(std::string_view text, std::size_t& pos) {
    skip_separators(text, pos);
    // Takes exactly one character, which lets flags run into what follows: in "0110" the flags are
    // 0 and 1 and the next number is 10.
    if (pos < text.size() && (text[pos] == '0' || text[pos] == '1')) return text[pos++] == '1';
    return std::nullopt;
}

// Arc arithmetic stays in double and is rounded to float only when a point goes into the path.
struct DPoint {
    double x, y;
};

FPoint to_float(DPoint p) { return {static_cast<float>(p.x), static_cast<float>(p.y)}; }

// Elliptical arc from `from` to `to` as cubic Beziers, by the endpoint-to-centre
// conversion of the SVG implementation notes, computed in double precision.
void append_arc(VectorPath& path, FPoint from, double rx, double ry, double rotation_deg, bool large_arc, bool sweep,
                FPoint to) {
    const DPoint p1{from.x, from.y}, p2{to.x, to.y};
    if (std::abs(p2.x - p1.x) <= 1e-9 && std::abs(p2.y - p1.y) <= 1e-9) return;
    // With a radius of zero there is no ellipse, and the divisions below would fail; SVG draws a
    // straight line here.
    if (std::abs(rx) < 1e-9 || std::abs(ry) < 1e-9) {
        path_line(path, to);
        return;
    }
    rx = std::abs(rx);
    ry = std::abs(ry);
    const double phi = rotation_deg * 0.017453292519943295;
    const double cos_phi = std::cos(phi), sin_phi = std::sin(phi);
    // Half the chord, turned into the ellipse's own axes. With the chord's midpoint as origin, the
    // start is (x1, y1) and the end (-x1, -y1).
    const double hx = (p1.x - p2.x) / 2, hy = (p1.y - p2.y) / 2;
    const double x1 = cos_phi * hx + sin_phi * hy;
    const double y1 = -sin_phi * hx + cos_phi * hy;
    // Above 1 the radii are too small to reach both ends, and both grow by the same factor until
    // they just do. From (0, 0) to (10, 0) with radii 3, lambda is 25/9, so the radii become 5.
    const double lambda = x1 * x1 / (rx * rx) + y1 * y1 / (ry * ry);
    if (lambda > 1) {
        rx *= std::sqrt(lambda);
        ry *= std::sqrt(lambda);
    }
    const double d = rx * rx * y1 * y1 + ry * ry * x1 * x1;
    double c = 0;
    // Rounding can push the quotient slightly below zero when the chord is a full diameter; the
    // clamp keeps the square root from giving NaN.
    if (std::abs(d) >= 1e-12) c = std::sqrt(std::max(0.0, (rx * rx * ry * ry - rx * rx * y1 * y1 - ry * ry * x1 * x1) / d));
    // Two ellipses pass through both ends; the two flags together choose which centre is used.
    if (large_arc == sweep) c = -c;
    const double cx1 = c * rx * y1 / ry, cy1 = -c * ry * x1 / rx;
    // Turns the centre back by the rotation and moves it from the chord's midpoint to path
    // coordinates.
    const double cx = cos_phi * cx1 - sin_phi * cy1 + (p1.x + p2.x) / 2;
    const double cy = sin_phi * cx1 + cos_phi * cy1 + (p1.y + p2.y) / 2;

    // Signed angle from u to v: the size comes from the dot product, the sign from the cross
    // product. The clamp keeps rounding from taking acos out of its range.
    const auto angle = [](double ux, double uy, double vx, double vy) {
        const double len = std::hypot(ux, uy) * std::hypot(vx, vy);
        const double cosine = len > 0 ? std::clamp((ux * vx + uy * vy) / len, -1.0, 1.0) : 1.0;
        const double a = std::acos(cosine);
        return ux * vy - uy * vx < 0 ? -a : a;
    };
    const double ux = (x1 - cx1) / rx, uy = (y1 - cy1) / ry;
    const double vx = (-x1 - cx1) / rx, vy = (-y1 - cy1) / ry;
    const double theta1 = angle(1, 0, ux, uy);
    double delta = angle(ux, uy, vx, vy);
    constexpr double PI = 3.14159265358979323846;
    // The angle found is the shorter way round; a full turn is added or removed so that its sign
    // matches the sweep flag. With y pointing down, positive runs clockwise.
    if (sweep && delta < 0) delta += 2 * PI;
    if (!sweep && delta > 0) delta -= 2 * PI;

    // One cubic covers at most a quarter turn, which keeps the error tiny. The arc in ICON_UNDO, a
    // half turn of radius 5 around (14.6, 13.8), becomes two pieces that meet at (19.6, 13.8).
    const int n = std::max(1, static_cast<int>(std::ceil(std::abs(delta) / (PI / 2))));
    const double step = delta / n;
    // Length of the control arms relative to the tangent, about 0.5523 for a quarter turn.
    const double k = 4.0 / 3.0 * std::tan(step / 4);
    const auto point_at = [&](double t) {
        return DPoint{cx + rx * cos_phi * std::cos(t) - ry * sin_phi * std::sin(t),
                      cy + rx * sin_phi * std::cos(t) + ry * cos_phi * std::sin(t)};
    };
    const auto tangent_at = [&](double t) {
        return DPoint{-rx * cos_phi * std::sin(t) - ry * sin_phi * std::cos(t),
                      -rx * sin_phi * std::sin(t) + ry * cos_phi * std::cos(t)};
    };
    for (int i = 0; i < n; ++i) {
        const double t1 = theta1 + i * step, t2 = t1 + step;
        const DPoint a = point_at(t1), b = point_at(t2), da = tangent_at(t1), db = tangent_at(t2);
        const DPoint c1{a.x + k * da.x, a.y + k * da.y}, c2{b.x - k * db.x, b.y - k * db.y};
        // The last piece ends on the given point itself, not the computed one, so rounding leaves
        // no gap before the next segment.
        path_cubic(path, to_float(c1), to_float(c2), i == n - 1 ? to : to_float(b));
    }
}

// How many numbers a command takes (arcs read their flags separately).
int operand_count(char upper) {
    switch (upper) {
        case 'M': case 'L': case 'T': return 2;
        case 'H': case 'V': return 1;
        case 'C': return 6;
        case 'S': case 'Q': return 4;
        // Zero makes read_svg_path stop. Z and A never get here, as they are handled before this
        // is called.
        default: return 0;
    }
}

}  // namespace

// An id outside the table gives an empty span, so place_icon returns a drawing without parts.
std::span<const IconSubPath> icon_sub_paths(IconId id) {
    const auto index = static_cast<std::size_t>(id);
    return index < ICON_TABLE.size() ? ICON_TABLE[index] : std::span<const IconSubPath>{};
}

// Reads the longest number at pos, so numbers need no separator between them: "10-5" gives 10 and
// -5, "1.5.5" gives 1.5 and .5. On failure pos has moved past leading separators only.
std::optional<float> read_path_number(std::string_view text, std::size_t& pos) {
    skip_separators(text, pos);
    std::size_t i = pos;
    const std::size_t start = i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    const std::size_t int_start = i;
    while (i < text.size() && is_digit(text[i])) ++i;
    bool digits = i > int_start;
    if (i < text.size() && text[i] == '.') {
        const std::size_t frac_start = i + 1;
        std::size_t j = frac_start;
        while (j < text.size() && is_digit(text[j])) ++j;
        // "5." and ".5" are both numbers; a dot with no digit on either side is not.
        if (digits || j > frac_start) {
            digits = true;
            i = j;
        }
    }
    if (!digits) return std::nullopt;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
        const std::size_t exp_digits = j;
        while (j < text.size() && is_digit(text[j])) ++j;
        // The exponent is taken only if it has digits; otherwise the number ends before the letter
        // e.
        if (j > exp_digits) i = j;
    }
    std::string number(text.substr(start, i - start));
    // std::from_chars does not accept a leading plus sign.
    if (!number.empty() && number[0] == '+') number.erase(0, 1);
    float value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    // Values beyond the range of float, such as 1e99, are refused here as well.
    if (error != std::errc{} || end != number.data() + number.size()) return std::nullopt;
    pos = i;
    return value;
}

VectorPath read_svg_path(std::string_view text) {
    std::size_t consumed = 0;
    return read_svg_path(text, consumed);
}

// `consumed` is the end of the last complete command, or the text's full length when everything
// was read. "M0 0 L5" yields just the move and 4, because the line lacks its y.
VectorPath read_svg_path(std::string_view text, std::size_t& consumed) {
    VectorPath path;
    consumed = 0;
    // Text that begins with a number is thus read as a move.
    char command = 'M';
    FPoint current{}, figure_start{};
    FPoint last_cubic{}, last_quad{};
    bool prev_cubic = false, prev_quad = false;
    std::size_t pos = 0;
    for (;;) {
        skip_separators(text, pos);
        if (pos >= text.size()) {
            consumed = pos;
            break;
        }
        const char c = text[pos];
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        // Without a new letter the previous command repeats with the next numbers. E is left out
        // because it belongs to exponents; standing alone it fails as a number and ends the
        // reading.
        if (letter && c != 'e' && c != 'E') {
            command = c;
            ++pos;
        } else if (command == 'Z' || command == 'z') {
            break;  // numbers after a close have no command to repeat
        }
        const bool relative = command >= 'a' && command <= 'z';
        const char upper = relative ? static_cast<char>(command - 'a' + 'A') : command;
        // Fixed before the command runs, so all points of a relative curve are measured from its
        // start, not from one another.
        const float ox = relative ? current.x : 0, oy = relative ? current.y : 0;

        if (upper == 'Z') {
            path_close(path);
            // Closing returns to the figure's start, from which a following relative command is
            // measured.
            current = figure_start;
            prev_cubic = prev_quad = false;
            consumed = pos;
            continue;
        }
        if (upper == 'A') {
            const auto rx = read_path_number(text, pos);
            // Each read depends on the one before it, so testing y alone proves that all seven
            // values are there.
            const auto ry = rx ? read_path_number(text, pos) : std::nullopt;
            const auto rotation = ry ? read_path_number(text, pos) : std::nullopt;
            const auto large = rotation ? read_arc_flag(text, pos) : std::nullopt;
            const auto sweep = large ? read_arc_flag(text, pos) : std::nullopt;
            const auto x = sweep ? read_path_number(text, pos) : std::nullopt;
            const auto y = x ? read_path_number(text, pos) : std::nullopt;
            if (!y) break;
            const FPoint end{*x + ox, *y + oy};
            append_arc(path, current, *rx, *ry, *rotation, *large, *sweep, end);
            current = end;
            prev_cubic = prev_quad = false;
            consumed = pos;
            continue;
        }
        const int count = operand_count(upper);
        if (count == 0) break;  // a letter this reader does not know
        std::array<float, 6> v{};
        bool complete = true;
        for (int i = 0; i < count && complete; ++i) {
            const auto n = read_path_number(text, pos);
            if (!n) complete = false;
            else v[static_cast<std::size_t>(i)] = *n;
        }
        if (!complete) break;
        // Makes a point from the operands i and i + 1, so i is the index of an x value.
        const auto at = [&](int i) { return FPoint{v[static_cast<std::size_t>(i)] + ox, v[static_cast<std::size_t>(i) + 1] + oy}; };
        bool cubic = false, quad = false;
        switch (upper) {
            case 'M':
                current = figure_start = at(0);
                path_move(path, current);
                // Further pairs after a move are lines: "M0 0 5 5" draws a line to (5, 5).
                command = relative ? 'l' : 'L';
                break;
            case 'L':
                current = at(0);
                path_line(path, current);
                break;
            case 'H':
                current = {v[0] + ox, current.y};
                path_line(path, current);
                break;
            case 'V':
                current = {current.x, v[0] + oy};
                path_line(path, current);
                break;
            case 'C':
                path_cubic(path, at(0), at(2), at(4));
                last_cubic = at(2);
                current = at(4);
                cubic = true;
                break;
            case 'S': {
                // Mirrors the previous control point through the current point for a smooth join:
                // current (10, 10) and control (8, 6) give (12, 14). After anything but C or S the
                // current point itself is used.
                const FPoint c1 = prev_cubic ? FPoint{2 * current.x - last_cubic.x, 2 * current.y - last_cubic.y} : current;
                path_cubic(path, c1, at(0), at(2));
                last_cubic = at(0);
                current = at(2);
                cubic = true;
                break;
            }
            case 'Q':
            case 'T': {
                const FPoint q = upper == 'Q' ? at(0)
                                 : prev_quad  ? FPoint{2 * current.x - last_quad.x, 2 * current.y - last_quad.y}
                                              : current;
                const FPoint end = upper == 'Q' ? at(2) : at(0);
                constexpr float TWO_THIRDS = 0.6666667f;
                // The same curve as a cubic: each control point lies two thirds of the way from
                // its end towards q. From (0, 0) by q (3, 3) to (6, 0) they are (2, 2) and (4, 2).
                path_cubic(path, {current.x + TWO_THIRDS * (q.x - current.x), current.y + TWO_THIRDS * (q.y - current.y)},
                           {end.x + TWO_THIRDS * (q.x - end.x), end.y + TWO_THIRDS * (q.y - end.y)}, end);
                // Keeps the quadratic control, not the cubic ones, since a following T mirrors
                // this point.
                last_quad = q;
                current = end;
                quad = true;
                break;
            }
        }
        // Set anew after every command, so a line or move between two curves ends the mirroring
        // for S and T.
        prev_cubic = cubic;
        prev_quad = quad;
        consumed = pos;
    }
    return path;
}

// Maps the grid's middle (12, 12) to the given centre. With size 48 around (100, 100) the scale is
// 2 and the origin 76, so grid x 18 lands on 112.
IconDrawing place_icon(IconId id, float centre_x, float centre_y, float size, bool filled, float stroke_width) {
    const float scale = size / 24;
    const float origin_x = centre_x - 12 * scale, origin_y = centre_y - 12 * scale;
    IconDrawing drawing;
    // The pen scales with the icon; a filled icon uses 2 grid units and ignores stroke_width.
    drawing.pen_width = (filled ? 2.0f : stroke_width) * scale;
    for (const IconSubPath& sub : icon_sub_paths(id)) {
        // Parts marked as lines in the table stay unfilled even in a filled icon.
        IconDrawing::Part part{read_svg_path(sub.data), sub.fill && filled};
        for (PathOp& op : part.path) {
            // Only the points that an operation uses are moved: three for a cubic, none for a
            // close, one otherwise.
            const std::size_t used = op.kind == PathOpKind::Cubic ? 3 : op.kind == PathOpKind::Close ? 0 : 1;
            for (std::size_t i = 0; i < used; ++i) op.pts[i] = {origin_x + op.pts[i].x * scale, origin_y + op.pts[i].y * scale};
        }
        drawing.parts.push_back(std::move(part));
    }
    return drawing;
}

}  // namespace zorvek
