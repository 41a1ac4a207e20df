/*
 * Turns a padded page image into scored four-cornered text boxes in two stages. A network run,
 * either one session or a chain of parts that pass named maps to each other, yields one
 * probability per pixel of the scaled image. Post-processing then thresholds and dilates that map,
 * traces borders, and takes each border through a fitted rectangle, a score, a growth step and a
 * second fit before scaling it back to source pixels. The parts must have been described from
 * their session metadata before they run, because buffer sizes and band slicing come from those
 * strides and channel counts. Failures in the network stage come back as error values, while a
 * region that fails a test in post-processing is simply dropped.
 */
#include "db_net.hpp"

#include <clipper.hpp>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <numbers>

namespace zorvek {
namespace {

// Negative when the path p, q, r turns from +x toward +y, zero when the three are collinear:
// (0,0), (1,0), (1,1) gives 0*0 - 1*1 = -1. Widening to 64 bits before subtracting keeps products
// of large coordinates from wrapping at 32 bits.
int64_t cross(IPoint p, IPoint q, IPoint r) {
    return (int64_t(q.y) - p.y) * (int64_t(r.x) - q.x) - (int64_t(q.x) - p.x) * (int64_t(r.y) - q.y);
}

double dist(IPoint a, IPoint b) {
    double dx = double(a.x) - b.x, dy = double(a.y) - b.y;
    return std::sqrt(dx * dx + dy * dy);
}

// Graham scan. The start is the point with the smallest y, then the smallest x, so the others lie
// within a half turn of it and can be sorted by angle with the cross product alone. The list must
// not be empty, since pts[0] is read unconditionally.
std::vector<IPoint> convex_hull(std::vector<IPoint> pts) {
    size_t s = 0;
    for (size_t i = 1; i < pts.size(); ++i)
        if (pts[i].y < pts[s].y || (pts[i].y == pts[s].y && pts[i].x < pts[s].x)) s = i;
    std::swap(pts[0], pts[s]);
    const IPoint start = pts[0];
    std::stable_sort(pts.begin() + 1, pts.end(), [&](IPoint a, IPoint b) {
        int64_t c = cross(start, a, b);
        // Among points in the same direction the nearer comes first, so the scan pops it when the
        // farther one arrives. Copies of the start have distance 0 and sort to the front.
        return c < 0 || (c == 0 && dist(start, a) < dist(start, b));
    });
    std::vector<IPoint> stack;
    stack.push_back(start);
    for (size_t i = 1; i < pts.size(); ++i) {
        while (stack.size() >= 2 && cross(stack[stack.size() - 2], stack.back(), pts[i]) >= 0) stack.pop_back();
        stack.push_back(pts[i]);
    }
    return stack;
}

float f32_len(IPoint a, IPoint b) {
    float dx = float(b.x) - float(a.x), dy = float(b.y) - float(a.y);
    return std::sqrt(dx * dx + dy * dy);
}

// Converting a NaN or an out-of-range double to an integer is undefined in C++, so those cases are
// settled first: NaN becomes 0 and the rest stick at the nearest limit. In-range values are
// truncated toward zero.
int32_t to_i32_sat(double v) {
    if (std::isnan(v)) return 0;
    if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(v);
}

}  // namespace

// Tries rectangles aligned to hull edge directions, keeps the one with the least area, snaps it to
// whole pixels and then orders its corners. One or two hull points give a flat box with short side
// 0, which the caller's DET_MIN_SIDE test rejects.
MinAreaBox min_area_box(const std::vector<IPoint>& points) {
    MinAreaBox out;
    if (points.empty()) return out;
    const std::vector<IPoint> hull = convex_hull(points);
    const size_t k = hull.size();
    IPoint c[4];
    if (k == 1) {
        c[0] = c[1] = c[2] = c[3] = hull[0];
    } else if (k == 2) {
        c[0] = hull[0]; c[1] = hull[1]; c[2] = hull[1]; c[3] = hull[0];
    } else {
        std::vector<double> angles;
        for (size_t i = 0; i + 1 < k; ++i) {
            double dx = double(hull[i + 1].x) - hull[i].x, dy = double(hull[i + 1].y) - hull[i].y;
            // Folds the edge direction into a quarter turn, because a rectangle looks the same
            // after turning by 90 degrees. Edges (1,1) and (-1,1) both give pi/4. Only a repeat of
            // the angle just before is skipped; other repeats merely cost another pass.
            double t = std::fabs(std::fmod(std::atan2(dy, dx) + std::numbers::pi, std::numbers::pi / 2));
            if (angles.empty() || angles.back() != t) angles.push_back(t);
        }
        double best = std::numeric_limits<double>::max();
        struct DP { double x, y; };
        DP r[4] = {};
        for (double th : angles) {
            const double C = std::cos(th), S = std::sin(th);
            double umin = std::numeric_limits<double>::infinity(), umax = -umin, vmin = umin, vmax = -umin;
            for (const IPoint& p : hull) {
                // u and v are the point's coordinates on axes turned by th, so their extremes
                // bound the hull in that orientation. R below is the inverse turn, which brings
                // the rectangle's corners back to image axes.
                double u = p.x * C + p.y * S, v = p.y * C - p.x * S;
                umin = std::min(umin, u); umax = std::max(umax, u);
                vmin = std::min(vmin, v); vmax = std::max(vmax, v);
            }
            double area = (umax - umin) * (vmax - vmin);
            // The strict comparison lets the first of several equally small rectangles win, which
            // keeps the result dependent only on hull order.
            if (area < best) {
                best = area;
                auto R = [&](double u, double v) { return DP{u * C - v * S, u * S + v * C}; };
                r[0] = R(umax, vmin); r[1] = R(umin, vmin); r[2] = R(umin, vmax); r[3] = R(umax, vmax);
            }
        }
        // After sorting by x, the first two corners form the left pair and the last two the right
        // pair; y then separates upper from lower. The partner index follows by subtraction: 1 -
        // i1 on the left, and 5 - i2 on the right because the indices there are 2 and 3.
        std::stable_sort(r, r + 4, [](const DP& a, const DP& b) { return a.x < b.x; });
        int i1 = r[0].y < r[1].y ? 0 : 1, i4 = 1 - i1;
        int i2 = r[2].y < r[3].y ? 2 : 3, i3 = 5 - i2;
        // Left and top coordinates are rounded down, right and bottom ones up, so snapping moves
        // corners outward: a left x of 2.7 becomes 2 and a right x of 7.2 becomes 8.
        c[0] = {to_i32_sat(std::floor(r[i1].x)), to_i32_sat(std::floor(r[i1].y))};
        c[1] = {to_i32_sat(std::ceil(r[i2].x)), to_i32_sat(std::floor(r[i2].y))};
        c[2] = {to_i32_sat(std::ceil(r[i3].x)), to_i32_sat(std::ceil(r[i3].y))};
        c[3] = {to_i32_sat(std::floor(r[i4].x)), to_i32_sat(std::ceil(r[i4].y))};
    }
    // The side is measured after snapping, so the caller's size limits apply to the whole-pixel
    // box and not to the exact rectangle.
    float a = f32_len(c[0], c[1]), b = f32_len(c[1], c[2]);
    out.short_side = std::isnan(a) ? b : std::isnan(b) ? a : std::min(a, b);
    FPoint s[4];
    for (int i = 0; i < 4; ++i) s[i] = {float(c[i].x), float(c[i].y)};
    // Orders the corners again because the one-point and two-point cases above filled c without
    // regard to position, and snapping can change which x values are equal. The sort is stable, so
    // ties keep the order of c.
    std::stable_sort(s, s + 4, [](const FPoint& p, const FPoint& q) { return p.x < q.x; });
    FPoint tl = s[1].y > s[0].y ? s[0] : s[1], bl = s[1].y > s[0].y ? s[1] : s[0];
    FPoint tr = s[3].y > s[2].y ? s[2] : s[3], br = s[3].y > s[2].y ? s[3] : s[2];
    out.corners = {tl, tr, br, bl};
    return out;
}

uint8_t probability_byte(float p) {
    if (std::isnan(p)) return 0;
    return static_cast<uint8_t>(std::min(std::max(p * 255.0f, 0.0f), 255.0f));
}

// Rasterises the polygon into a mask the size of its bounding box and averages the map under the
// mask, so the work grows with the region and not with the page. An empty contour, an empty map or
// a mask with no pixel set scores 0.
float contour_score(const Contour& contour, const float* prob, uint32_t width, uint32_t height) {
    if (contour.empty() || width == 0 || height == 0) return 0.0f;
    const int32_t W = int32_t(width), H = int32_t(height);
    int32_t minx = contour[0].x, maxx = minx, miny = contour[0].y, maxy = miny;
    for (const IPoint& p : contour) {
        minx = std::min(minx, p.x); maxx = std::max(maxx, p.x);
        miny = std::min(miny, p.y); maxy = std::max(maxy, p.y);
    }
    // Both ends are clamped into the map, which keeps x1 >= x0 and y1 >= y0, so the mask has at
    // least one pixel and the row pointers below stay inside prob.
    const int32_t x0 = std::min(std::max(minx, 0), W - 1), x1 = std::min(std::max(maxx, 0), W - 1);
    const int32_t y0 = std::min(std::max(miny, 0), H - 1), y1 = std::min(std::max(maxy, 0), H - 1);
    const uint32_t mw = uint32_t(x1 - x0 + 1), mh = uint32_t(y1 - y0 + 1);
    std::vector<uint8_t> mask(size_t(mw) * mh, 0);
    std::vector<IPoint> poly;
    poly.reserve(contour.size());
    // The polygon is shifted into mask coordinates by the clamped corner, the same offset that is
    // added back when prob is indexed.
    for (const IPoint& p : contour) poly.push_back({p.x - x0, p.y - y0});
    fill_polygon(mask.data(), mw, mh, poly);
    float sum = 0.0f;
    uint64_t count = 0;
    for (uint32_t r = 0; r < mh; ++r) {
        const uint8_t* m = &mask[size_t(r) * mw];
        const float* p = prob + size_t(y0 + r) * width + x0;
        for (uint32_t c = 0; c < mw; ++c)
            if (m[c]) {
                sum += p[c];
                ++count;
            }
    }
    return count ? sum / static_cast<float>(count) : 0.0f;
}

// Grows the rectangle by area * DET_UNCLIP_RATIO / perimeter on every side. A 40 x 10 box has area
// 400 and perimeter 100, so the distance is 400 * 1.4 / 100 = 5.6. The perimeter must not be 0;
// the caller ensures this by first requiring a short side of at least DET_MIN_SIDE.
std::optional<std::vector<IPoint>> unclip_box(const std::array<FPoint, 4>& b) {
    float area = 0.0f;
    double perimeter = 0.0;
    for (int i = 0; i < 4; ++i) {
        const FPoint p = b[i], q = b[(i + 1) % 4];
        // Signed trapezoid under one edge. The four terms add up to plus or minus the area
        // depending on the winding, which is why fabs is taken afterwards.
        float term = (p.y + q.y) * (q.x - p.x) * 0.5f;
        area += term;
        double dx = double(q.x) - double(p.x), dy = double(q.y) - double(p.y);
        perimeter += std::sqrt(dx * dx + dy * dy);
    }
    const double distance = static_cast<double>((std::fabs(area) * DET_UNCLIP_RATIO) / static_cast<float>(perimeter));

    using namespace ClipperLib;
    Path subject;
    // Clipper works on integer coordinates. The cast loses nothing for corners from min_area_box,
    // which are already whole pixels.
    for (int i : {1, 2, 3, 0}) subject.emplace_back(static_cast<cInt>(b[i].x), static_cast<cInt>(b[i].y));
    Clipper clipper;
    clipper.AddPath(subject, ptSubject, true);
    PolyTree diff;
    // With no clip polygon, the difference returns the subject itself, resolved by the even-odd
    // rule into clean closed paths for the offsetter.
    if (!clipper.Execute(ctDifference, diff, pftEvenOdd, pftEvenOdd)) return std::nullopt;
    Paths paths;
    PolyTreeToPaths(diff, paths);
    // The first argument is the miter limit, which round joins do not use. The second is the arc
    // tolerance: a larger value approximates the rounded corners with fewer vertices.
    ClipperOffset offset(0.0, 2.0);
    offset.AddPaths(paths, jtRound, etClosedPolygon);
    PolyTree grown;
    offset.Execute(grown, distance);
    // The first non-empty outer contour is the result and further ones are ignored. If growth
    // leaves none, the caller drops the region.
    for (int i = 0; i < grown.ChildCount(); ++i) {
        const Path& outline = grown.Childs[i]->Contour;
        if (outline.empty()) continue;
        std::vector<IPoint> out;
        out.reserve(outline.size() + 1);
        for (const IntPoint& p : outline) out.push_back({to_i32_sat(double(p.X)), to_i32_sat(double(p.Y))});
        out.push_back(out.front());
        return out;
    }
    return std::nullopt;
}

// Replaces a slightly tilted box by the upright bounds of its outline. With a height of 20 the
// limit is 5 pixels: a skew of 4 is levelled, a skew of 6 is taken as real rotation and left.
// short_side is not updated, so size tests belong before this call.
void level_box(MinAreaBox& box, const std::vector<IPoint>& outline) {
    if (outline.empty()) return;
    const std::array<FPoint, 4>& c = box.corners;
    // The shorter of the left and right sides is used, so the stricter limit applies when they
    // differ.
    const float height = std::min(c[3].y - c[0].y, c[2].y - c[1].y);
    const float skew = std::max({std::fabs(c[0].y - c[1].y), std::fabs(c[3].y - c[2].y), std::fabs(c[0].x - c[3].x),
                                 std::fabs(c[1].x - c[2].x)});
    if (!(skew > 0.0f) || skew > DET_LEVEL_SKEW * height) return;
    int32_t x0 = outline[0].x, x1 = x0, y0 = outline[0].y, y1 = y0;
    for (const IPoint& p : outline) {
        x0 = std::min(x0, p.x); x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y); y1 = std::max(y1, p.y);
    }
    const float l = float(x0), t = float(y0), r = float(x1), b = float(y1);
    box.corners = {FPoint{l, t}, FPoint{r, t}, FPoint{r, b}, FPoint{l, b}};
}

// Undoes the detection scaling for one coordinate and clamps it to the source size, bound
// included: 320 at ratio 0.5 is 640, which a bound of 600 cuts to 600. The negated comparison
// sends NaN to 0 along with zero and negative values.
uint32_t map_back(float v, float ratio, uint32_t bound) {
    float q = v / ratio;
    uint32_t u;
    if (!(q > 0.0f)) u = 0;
    else if (q >= 4294967295.0f) u = std::numeric_limits<uint32_t>::max();
    else u = static_cast<uint32_t>(q);
    return std::min(u, bound);
}

// The tests run from cheap to costly, and each one drops its region without affecting the others.
// Boxes come out in the order trace_borders returned their contours.
std::vector<DetectedBox> boxes_from_probability_map(const float* prob, const DetectionScale& scale) {
    const uint32_t W = scale.dst_width, H = scale.dst_height;
    const size_t n = size_t(W) * H;
    std::vector<DetectedBox> boxes;
    if (n == 0) return boxes;
    // Binary map, then a 3 x 3 dilation done as a row pass and a column pass.
    WorkBuffer<uint8_t> binary(n), rows(n), dilated(n);
    for (size_t i = 0; i < n; ++i) binary[i] = probability_byte(prob[i]) >= DET_BINARY_THRESHOLD ? 255 : 0;
    // Neighbours beyond the map's edge count as 0. Each pass reads one buffer and writes another;
    // working in place would let a pixel just set spread on across the whole row or column.
    for (uint32_t y = 0; y < H; ++y) {
        const uint8_t* s = &binary[size_t(y) * W];
        uint8_t* d = &rows[size_t(y) * W];
        for (uint32_t x = 0; x < W; ++x)
            d[x] = std::max({s[x], x > 0 ? s[x - 1] : uint8_t(0), x + 1 < W ? s[x + 1] : uint8_t(0)});
    }
    for (uint32_t y = 0; y < H; ++y) {
        const uint8_t* up = y > 0 ? &rows[size_t(y - 1) * W] : nullptr;
        const uint8_t* mid = &rows[size_t(y) * W];
        const uint8_t* down = y + 1 < H ? &rows[size_t(y + 1) * W] : nullptr;
        uint8_t* d = &dilated[size_t(y) * W];
        for (uint32_t x = 0; x < W; ++x) d[x] = std::max({mid[x], up ? up[x] : uint8_t(0), down ? down[x] : uint8_t(0)});
    }
    const std::vector<Contour> contours = trace_borders(dilated.data(), W, H);
    for (const Contour& contour : contours) {
        if (contour.size() < 3) continue;
        const MinAreaBox first = min_area_box(contour);
        if (first.short_side < DET_MIN_SIDE) continue;
        // Scored on the raw probabilities, not on the dilated mask, so pixels that only the
        // dilation added count with their own low values.
        const float score = contour_score(contour, prob, W, H);
        if (score < DET_BOX_THRESHOLD) continue;
        // The fitted rectangle is grown, not the contour, so the contour's ragged shape has no
        // influence on the final box beyond that first fit.
        const auto outline = unclip_box(first.corners);
        if (!outline) continue;
        MinAreaBox grown = min_area_box(*outline);
        if (grown.short_side < DET_MIN_UNCLIPPED_SIDE) continue;
        level_box(grown, *outline);
        DetectedBox box;
        box.score = score;
        for (const FPoint& c : grown.corners)
            box.points.push_back({map_back(c.x, scale.ratio_width, scale.src_width),
                                  map_back(c.y, scale.ratio_height, scale.src_height)});
        boxes.push_back(std::move(box));
    }
    return boxes;
}

// Fills the part's names, strides and channel counts, checking them here so that run_parts can
// size buffers and divide rows without testing each again. On an error the part may be left partly
// filled and should not be run.
std::optional<OcrEngineError> describe_detector_part(DetectorPart& part) {
    auto ins = session_input_names(part.session.get());
    if (!ins) return ins.error();
    auto outs = session_output_names(part.session.get());
    if (!outs) return outs.error();
    part.input_names = std::move(ins.value());
    part.output_names = std::move(outs.value());
    auto band = session_metadata(part.session.get(), "band");
    if (!band) return band.error();
    auto strides = session_metadata(part.session.get(), "strides");
    if (!strides) return strides.error();
    if (!band.value() || !strides.value()) return OcrEngineError::onnx("detection part has no plan");
    part.banded = *band.value() != "whole";
    part.context_rows = 0;
    if (part.banded) {
        const std::string& b = *band.value();
        // Digits only and at most six of them, so std::stoul can neither throw nor return more
        // than a uint32_t holds.
        if (b.empty() || b.size() > 6 || b.find_first_not_of("0123456789") != std::string::npos)
            return OcrEngineError::onnx("detection part has a bad band");
        part.context_rows = uint32_t(std::stoul(b));
        // Strides go up to 32, so a context that is a multiple of 32 divides evenly into rows of
        // every map.
        if (part.context_rows % 32) return OcrEngineError::onnx("detection part has a bad band");
    }
    part.strides.clear();
    const std::string& list = *strides.value();
    size_t at = 0;
    // Splits on single spaces: "1 32" gives "1" from 0 to 1, then "32" from 2 to the end, where
    // find returns npos and min replaces it by the length. Two spaces in a row give an empty item
    // and an error.
    while (at < list.size()) {
        const size_t end = std::min(list.find(' ', at), list.size());
        const std::string item = list.substr(at, end - at);
        if (item.empty() || item.size() > 3 || item.find_first_not_of("0123456789") != std::string::npos)
            return OcrEngineError::onnx("detection part has bad strides");
        const uint32_t v = uint32_t(std::stoul(item));
        // Accepts 0 and the powers of two up to 32. For 24, 24 & 23 is 16, so it is refused; 0
        // passes because 0 & anything is 0, and it marks a pooled map.
        if (v > 32 || (v & (v - 1))) return OcrEngineError::onnx("detection part has bad strides");
        part.strides.push_back(v);
        at = end + 1;
    }
    // Inputs come first in the list, then outputs, so output o has its stride at
    // input_names.size() + o throughout run_parts.
    if (part.strides.size() != part.input_names.size() + part.output_names.size() || part.output_names.empty())
        return OcrEngineError::onnx("detection part has bad strides");
    part.output_channels.clear();
    for (size_t o = 0; o < part.output_names.size(); ++o) {
        auto shape = session_output_shape(part.session.get(), o);
        if (!shape) return shape.error();
        // The channel count must be fixed in the model, because output buffers are allocated
        // before the run that fills them.
        if (shape.value().size() != 4 || shape.value()[1] <= 0)
            return OcrEngineError::onnx("detection part has an output of open width");
        part.output_channels.push_back(shape.value()[1]);
    }
    return std::nullopt;
}

// A width of 960 gives 262144 / 960 = 273 rows, rounded down to 256; a width of 4000 gives 65,
// then 64, and is raised to the minimum of 128. Width 0 is treated as 1 to avoid dividing by zero.
uint32_t detection_band_rows(uint32_t width) {
    const size_t rows = DET_BAND_PIXELS / std::max<size_t>(width, 1);
    return std::max<uint32_t>(DET_MIN_BAND_ROWS, uint32_t(std::min<size_t>(rows, 1u << 20)) & ~31u);
}

namespace {

// A whole map of one detection run: [1, C, rows, cols] floats (a pooled scale has one row).
struct Map {
    std::vector<int64_t> shape;
    // Stays empty for the probability map itself, whose values go directly into the result buffer;
    // only its shape is kept here.
    FloatBuffer data;
};

size_t element_count(const std::vector<int64_t>& shape) {
    size_t n = 1;
    for (int64_t d : shape) n *= size_t(d);
    return n;
}

// Runs the parts in turn; the last part's first output is the probability map. The runs
// write into buffers of ours, so that a session's working memory is all free as its last
// run ends and goes back to the system before the next part runs.
EngineResult<FloatBuffer> run_parts(const std::vector<DetectorPart>& parts, const RgbImage& padded,
                                    const DetectionScale& scale, uint32_t band_rows) {
    const uint32_t W = scale.dst_width, H = scale.dst_height;
    if (band_rows == 0) band_rows = detection_band_rows(W);
    // With bands starting at multiples of 32, y0 / s is exact for every permitted stride, so
    // neighbouring bands meet without a gap or an overlap in each output map.
    if (band_rows % 32) return OcrEngineError::onnx("band height is not a multiple of 32");
    const std::string& image_name = parts.front().input_names.front();
    // The image is normalised band by band as the first part reads it, extended with its
    // padding colour to the model's size.
    float offset[3], det_scale[3], fill[3];
    const Rgb colour = padding_colour(padded);
    for (int c = 0; c < 3; ++c) {
        det_scale[c] = DET_SCALE[c];
        // Normalisation is (value - mean) * scale, rewritten as value * scale - offset. A first
        // channel of 255 gives (255 - 123.675) / 58.395, about 2.249.
        offset[c] = DET_MEAN[c] * DET_SCALE[c];
        fill[c] = static_cast<float>(colour[size_t(c)]) * det_scale[c] - offset[c];
    }

    // Each map is dropped after the last part that reads it.
    std::map<std::string, size_t> last_use;
    for (size_t k = 0; k < parts.size(); ++k)
        for (const std::string& n : parts[k].input_names) last_use[n] = k;
    std::map<std::string, Map> maps;
    FloatBuffer result;

    for (size_t k = 0; k < parts.size(); ++k) {
        const DetectorPart& part = parts[k];
        const size_t n_in = part.input_names.size(), n_out = part.output_names.size();
        const bool last_part = k + 1 == parts.size();
        // Checked before this part's outputs are added to maps, so a part cannot pass by naming
        // its own output as an input.
        for (const std::string& n : part.input_names)
            if (n != image_name && !maps.count(n)) return OcrEngineError::onnx("detection part lacks an input: " + n);
        // The whole outputs, [1, C, H / stride, W / stride] or [1, C, 1, 1].
        std::vector<Map*> outputs;
        for (size_t o = 0; o < n_out; ++o) {
            const uint32_t s = part.strides[n_in + o];
            // std::map does not move its elements on insertion, so the pointers collected in
            // outputs stay valid until the erasing loop at the end of the part.
            Map& m = maps[part.output_names[o]];
            m.shape = {1, part.output_channels[o], s ? int64_t(H / s) : 1, s ? int64_t(W / s) : 1};
            if (last_part && o == 0) {
                if (s != 1 || m.shape[1] != 1) return OcrEngineError::onnx("probability map has an unexpected shape");
                result.resize(size_t(W) * H);
            } else {
                m.data.resize(element_count(m.shape));
            }
            outputs.push_back(&m);
        }
        auto whole_output = [&](size_t o) { return last_part && o == 0 ? result.data() : outputs[o]->data.data(); };
        if (!part.banded) {
            std::vector<FloatInput> inputs, outs;
            for (const std::string& n : part.input_names) {
                if (n == image_name) return OcrEngineError::onnx("whole detection part takes the image");
                const Map& m = maps.at(n);
                inputs.push_back({m.data.data(), m.data.size(), m.shape});
            }
            for (size_t o = 0; o < n_out; ++o)
                outs.push_back({whole_output(o), element_count(outputs[o]->shape), outputs[o]->shape});
            // The final argument asks the session to give back its working memory as the run ends.
            // A whole part runs once, so it is set here; a banded part sets it only for its last
            // band and keeps the memory for reuse in between.
            if (auto error = run_into(part.session.get(), part.input_names, inputs, part.output_names, outs, true))
                return *error;
        } else {
            std::vector<FloatBuffer> band_inputs(n_in), band_outputs(n_out);
            for (uint32_t y0 = 0; y0 < H; y0 += band_rows) {
                const uint32_t y1 = std::min(H, y0 + band_rows);
                // Rows y0 to y1 are the band's own, e0 to e1 include the context, cut off at the
                // map's top and bottom. With 128-row bands, 64 context rows and a tall enough map,
                // the second band has y0 = 128, y1 = 256, e0 = 64, e1 = 320.
                const uint32_t e0 = y0 > part.context_rows ? y0 - part.context_rows : 0;
                const uint32_t e1 = std::min(H, y1 + part.context_rows);
                std::vector<FloatInput> inputs, outs;
                for (size_t i = 0; i < n_in; ++i) {
                    const uint32_t s = part.strides[i];
                    const std::string& n = part.input_names[i];
                    FloatBuffer& b = band_inputs[i];
                    if (n == image_name) {
                        if (s != 1) return OcrEngineError::onnx("detection part reads the image at a stride");
                        const size_t plane = size_t(W) * (e1 - e0);
                        b.resize(plane * 3);
                        for (uint32_t y = e0; y < e1; ++y) {
                            const size_t at = size_t(y - e0) * W;
                            // Rows below the image's own height have no pixels to point at, so a
                            // null row is passed together with the fill colour.
                            const uint8_t* row =
                                y < padded.height ? &padded.pixels[size_t(y) * padded.width * 3] : nullptr;
                            normalize_extended_row(row, padded.width, W, det_scale, offset, fill, b.data() + at,
                                                   b.data() + plane + at, b.data() + 2 * plane + at);
                        }
                        inputs.push_back({b.data(), b.size(), {1, 3, int64_t(e1 - e0), int64_t(W)}});
                        continue;
                    }
                    const Map& m = maps.at(n);
                    // A pooled map has a single row that describes the whole image, so it cannot
                    // be sliced and is passed without a copy.
                    if (s == 0) {
                        inputs.push_back({m.data.data(), m.data.size(), m.shape});
                        continue;
                    }
                    const int64_t C = m.shape[1], rows = m.shape[2], cols = m.shape[3];
                    // The slice offsets below are computed from the stride, so a map with another
                    // row count would be read at the wrong place or past its end.
                    if (rows != H / s) return OcrEngineError::onnx("detection map has unexpected rows");
                    const int64_t r0 = e0 / s, r1 = e1 / s;
                    b.resize(size_t(C * (r1 - r0) * cols));
                    // Maps are stored channel after channel, so a band of rows is not contiguous:
                    // each channel's slice is copied separately.
                    for (int64_t c = 0; c < C; ++c)
                        std::copy_n(m.data.data() + (c * rows + r0) * cols, (r1 - r0) * cols,
                                    b.data() + c * (r1 - r0) * cols);
                    inputs.push_back({b.data(), b.size(), {1, C, r1 - r0, cols}});
                }
                for (size_t o = 0; o < n_out; ++o) {
                    const uint32_t s = part.strides[n_in + o];
                    if (s == 0) return OcrEngineError::onnx("banded detection part gives a pooled map");
                    std::vector<int64_t> shape = outputs[o]->shape;
                    shape[2] = (e1 - e0) / s;
                    band_outputs[o].resize(element_count(shape));
                    outs.push_back({band_outputs[o].data(), band_outputs[o].size(), shape});
                }
                const bool last_band = y1 == H;
                if (auto error = run_into(part.session.get(), part.input_names, inputs, part.output_names, outs,
                                          last_band))
                    return *error;
                // Each band's outputs without their context rows, into the whole maps.
                for (size_t o = 0; o < n_out; ++o) {
                    const uint32_t s = part.strides[n_in + o];
                    const int64_t C = outs[o].shape[1], band = outs[o].shape[2], cols = outs[o].shape[3];
                    const int64_t rows = outputs[o]->shape[2];
                    // Continuing the example at stride 4: the band has (320 - 64) / 4 = 64 output
                    // rows, of which skip = 16 are context, keep = 32 are copied, and they land at
                    // row 32 of the whole map.
                    const int64_t skip = (y0 - e0) / s, keep = (y1 - y0) / s, at = y0 / s;
                    float* dst = whole_output(o);
                    for (int64_t c = 0; c < C; ++c)
                        std::copy_n(band_outputs[o].data() + (c * band + skip) * cols, keep * cols,
                                    dst + (c * rows + at) * cols);
                }
            }
        }
        // Frees maps whose last reader has just run, and outputs that no part reads. This must
        // come after the part's runs, since its inputs and the outputs pointers refer to these
        // maps.
        for (auto it = maps.begin(); it != maps.end();) {
            auto use = last_use.find(it->first);
            if (use == last_use.end() || use->second <= k) it = maps.erase(it);
            else ++it;
        }
#ifdef __GLIBC__
        // glibc keeps freed buffers below its mapping threshold in the heap: give the
        // part's maps and bands back before the next part (a large free does it by itself
        // on Windows).
        malloc_trim(0);
#endif
    }
    return result;
}

}  // namespace

// A single session takes precedence over parts, and band_rows has no effect on it. The image must
// match the source size in scale, because both paths extend it to dst_width x dst_height with its
// padding colour.
EngineResult<FloatBuffer> detection_probability_map(const DbNet& net, const RgbImage& padded,
                                                    const DetectionScale& scale, uint32_t band_rows) {
    if (!net.session && net.parts.empty()) return OcrEngineError::no_session();
    if (padded.width != scale.src_width || padded.height != scale.src_height)
        return OcrEngineError::onnx("image does not match its detection scale");
    if (!net.session) return run_parts(net.parts, padded, scale, band_rows);
    if (net.input_names.empty()) return OcrEngineError::onnx("detection model has no input");
    FloatBuffer input;
    extend_to_tensor(padded, scale.dst_width, scale.dst_height, padding_colour(padded), DET_MEAN, DET_SCALE, input);
    // The detection run's working memory is many times the image's size and is not needed
    // again before the next detection: the session gives it back as the run ends.
    auto out = run_first_output(net.session.get(), net.input_names[0], input,
                                {1, 3, int64_t(scale.dst_height), int64_t(scale.dst_width)}, true);
    if (!out) return out.error();
    // Releases the input tensor before the result is copied, so the two large buffers need not
    // exist at the same time.
    input = {};
    const size_t needed = size_t(scale.dst_width) * scale.dst_height;
    // The copy below takes the first dst_width * dst_height values, so a shorter output would be
    // read past its end.
    if (out.value().count < needed) return OcrEngineError::onnx("detection output is smaller than its input");
    return FloatBuffer(out.value().data, out.value().data + needed);
}

EngineResult<std::vector<DetectedBox>> detect_text_boxes(const DbNet& net, const RgbImage& padded,
                                                         const DetectionScale& scale) {
    auto prob = detection_probability_map(net, padded, scale);
    if (!prob) return prob.error();
    return boxes_from_probability_map(prob.value().data(), scale);
}

}  // namespace zorvek
