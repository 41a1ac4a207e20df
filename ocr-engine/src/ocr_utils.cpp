/*
 * Carries pixels between the stages of text reading: borders are added, aliased text is softened,
 * rows become normalised floats, pixel maps become contours, polygons become masks, and slanted
 * quads become upright crops. Images are packed RGB, three bytes a pixel with no gap between rows,
 * while tensors hold the whole R plane, then G, then B. The tensor builders share one row
 * normaliser, so real pixels and filled areas get the same arithmetic. Cropping solves a transform
 * from the quad to a rectangle, inverts it and samples the source for each output pixel, spreading
 * rows over short-lived threads. The functions keep no state between calls.
 */
#include "ocr_utils.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <thread>
#include <type_traits>

#include "base/imageops.hpp"

namespace zorvek {

uint32_t detection_side(uint32_t side) {
    // The largest multiple of 32 that fits in 32 bits; a side above it is answered early, because
    // side + 31 would wrap round to a tiny number.
    constexpr uint32_t LARGEST = std::numeric_limits<uint32_t>::max() & ~31u;
    if (side > LARGEST) return LARGEST;
    // Rounds up to a multiple of 32 and leaves exact multiples alone: 660 gives 691 & ~31 = 672,
    // and 672 stays 672.
    return std::max<uint32_t>(DET_MIN_MODEL_SIDE, (side + 31) & ~31u);
}

DetectionScale make_detection_scale(uint32_t padded_width, uint32_t padded_height) {
    DetectionScale s;
    s.src_width = padded_width;
    s.src_height = padded_height;
    s.dst_width = detection_side(padded_width);
    s.dst_height = detection_side(padded_height);
    // The ratios stay 1 although the sides are rounded up: the extra columns and rows are room
    // beside the image, as extend_to_tensor fills it, not a stretch, so a pixel keeps its
    // coordinates.
    s.ratio_width = 1.0f;
    s.ratio_height = 1.0f;
    return s;
}

// Takes the median of each channel on its own, so the result can be a colour that no pixel has.
// With no samples it is white, which callers rely on for images they cannot read.
Rgb ColourMedian::median() const {
    if (count_ == 0) return {255, 255, 255};
    Rgb out{};
    for (size_t c = 0; c < 3; ++c) {
        // The running total grows inside the loop condition, and v stops at the first value that
        // reaches half of the samples. For 10, 10, 20, 30 the total is 2 at v = 10, and 2 * 2 < 4
        // fails, so the lower middle value 10 wins.
        uint64_t seen = 0;
        uint32_t v = 0;
        while (v < 255 && (seen += hist_[c][v]) * 2 < count_) ++v;
        out[c] = uint8_t(v);
    }
    return out;
}

Rgb border_colour(const RgbImage& image) {
    const uint32_t w = image.width, h = image.height;
    // An empty image or a pixel buffer too short for its size yields white instead of being
    // indexed.
    if (w == 0 || h == 0 || image.pixels.size() < size_t(w) * h * 3) return {255, 255, 255};
    ColourMedian border;
    auto add = [&](uint32_t x, uint32_t y) { border.add(&image.pixels[(size_t(y) * w + x) * 3]); };
    for (uint32_t x = 0; x < w; ++x) {
        add(x, 0);
        if (h > 1) add(x, h - 1);
    }
    // The corners were counted with the top and bottom rows, so the sides run from row 1 to h - 2.
    // With the h > 1 and w > 1 tests this counts each border pixel once, even in an image one
    // pixel wide or high.
    for (uint32_t y = 1; y + 1 < h; ++y) {
        add(0, y);
        if (w > 1) add(w - 1, y);
    }
    return border.median();
}

// Reads the fill colour back from the top-left pixel, which holds only while the border made by
// pad_image is untouched.
Rgb padding_colour(const RgbImage& padded) {
    if (padded.width == 0 || padded.height == 0 || padded.pixels.size() < 3) return {255, 255, 255};
    return {padded.pixels[0], padded.pixels[1], padded.pixels[2]};
}

// Precondition: the pixels hold width * height * 3 bytes, since whole rows are copied from them. A
// 100 x 50 image becomes 120 x 70 and its pixel (0, 0) lands at (10, 10); unpad takes the same
// shift off box corners later.
RgbImage pad_image(const RgbImage& image) {
    RgbImage out;
    out.width = image.width + 2 * OCR_PAD_PX;
    out.height = image.height + 2 * OCR_PAD_PX;
    const Rgb fill = border_colour(image);
    out.pixels.resize(size_t(out.width) * out.height * 3);
    for (size_t i = 0; i < size_t(out.width) * out.height; ++i) std::copy_n(fill.data(), 3, &out.pixels[i * 3]);
    const size_t row = size_t(image.width) * 3;
    for (uint32_t y = 0; y < image.height; ++y) {
        std::copy_n(image.pixels.data() + y * row, row,
                    out.pixels.data() + (size_t(y + OCR_PAD_PX) * out.width + OCR_PAD_PX) * 3);
    }
    return out;
}

int colour_distance(const uint8_t* a, const uint8_t* b) {
    // The bytes are promoted to int before the subtraction, so differences may be negative. The
    // sum runs from 0 for equal colours to 765 for black against white.
    return std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]);
}

// The median is the background only as long as background pixels outnumber the ink in each
// channel, as in an ordinary text line. A short buffer adds no samples and so gives white.
Rgb background_colour(const RgbImage& image) {
    const size_t n = size_t(image.width) * image.height;
    ColourMedian median;
    if (image.pixels.size() >= n * 3)
        for (size_t i = 0; i < n; ++i) median.add(image.pixels.data() + 3 * i);
    return median.median();
}

namespace {
// One pass of a symmetric kernel over packed RGB along the rows or down the columns; the
// edges repeat their outermost pixels. Bytes out are rounded and clamped.
template <class In, class Out>
void gaussian_pass(const In* in, Out* out, uint32_t w, uint32_t h, const std::vector<float>& k, bool along_rows) {
    // The kernel needs an odd length, with R taps on each side of the centre. Input and output
    // must be different buffers, because later pixels still read neighbours that an in-place pass
    // would have overwritten.
    const int64_t R = int64_t(k.size() / 2), n = along_rows ? w : h;
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            for (size_t c = 0; c < 3; ++c) {
                const int64_t at = along_rows ? x : y;
                float v = 0.0f;
                for (int64_t i = -R; i <= R; ++i) {
                    // Clamping the index repeats the edge pixel, so the weights still add up to 1
                    // at the border and the edges do not darken.
                    const uint32_t j = uint32_t(std::clamp<int64_t>(at + i, 0, n - 1));
                    v += k[size_t(i + R)] * float(in[((along_rows ? size_t(y) * w + j : size_t(j) * w + x)) * 3 + c]);
                }
                if constexpr (std::is_same_v<Out, uint8_t>)
                    out[(size_t(y) * w + x) * 3 + c] = uint8_t(std::clamp(std::lround(v), 0L, 255L));
                else
                    out[(size_t(y) * w + x) * 3 + c] = v;
            }
}
}  // namespace

// Tells hard-edged text from smoothed text by how few pixels lie between background and ink. The
// first pass finds the colour farthest from the background and takes it as ink; the second sorts
// each pixel as background, ink or in-between shade.
bool drawn_without_smoothing(const RgbImage& image) {
    const size_t n = size_t(image.width) * image.height;
    if (n == 0 || image.pixels.size() < n * 3) return false;
    const uint8_t* px = image.pixels.data();
    const Rgb background = background_colour(image);
    int contrast = 0;
    size_t farthest = 0;
    for (size_t i = 0; i < n; ++i)
        if (const int d = colour_distance(px + 3 * i, background.data()); d > contrast) {
            contrast = d;
            farthest = i;
        }
    // Below this a faint line would not tell shades from noise.
    if (contrast < 96) return false;
    const uint8_t* ink = px + 3 * farthest;
    // The tolerance follows the contrast: black on white gives 765 / 8 = 95, so a mid grey of 128,
    // which is 381 from white and 384 from black, counts as a shade.
    const int near = contrast / 8;
    size_t inked = 0, shades = 0;
    for (size_t i = 0; i < n; ++i) {
        if (colour_distance(px + 3 * i, background.data()) <= near) continue;
        if (colour_distance(px + 3 * i, ink) <= near)
            ++inked;
        else
            ++shades;
    }
    // Shades must be under a tenth of the non-background pixels: 950 inked and 100 shades pass
    // (1000 < 1050), 900 and 100 do not (1000 < 1000).
    return inked > 0 && shades * 10 < inked + shades;
}

RgbImage soften_aliased_text(const RgbImage& image, float sigma) {
    const uint32_t w = image.width, h = image.height;
    // Writing the test as !(sigma > 0) also catches NaN. In these cases the image comes back as an
    // unchanged copy.
    if (w == 0 || h == 0 || image.pixels.size() < size_t(w) * h * 3 || !(sigma > 0.0f)) return image;
    // Taps beyond 3 sigma weigh nothing.
    const int R = std::clamp(int(std::ceil(3.0f * sigma)), 1, 8);
    std::vector<float> k(size_t(2 * R + 1));
    float sum = 0.0f;
    for (int i = -R; i <= R; ++i) sum += k[size_t(i + R)] = std::exp(-float(i * i) / (2.0f * sigma * sigma));
    // Dividing by the sum keeps flat areas at their own brightness. For sigma 0.5, R is 2 and the
    // centre weight becomes about 0.787 with 0.106 on either side.
    for (float& v : k) v /= sum;
    // Rows first into floats, then columns.
    std::vector<float> across(size_t(w) * h * 3);
    // The intermediate stays in floats so that rounding to bytes happens once, after the second
    // pass.
    gaussian_pass(image.pixels.data(), across.data(), w, h, k, true);
    RgbImage out{w, h, std::vector<uint8_t>(size_t(w) * h * 3)};
    gaussian_pass(across.data(), out.pixels.data(), w, h, k, false);
    return out;
}

RgbImage resize_rgb_triangle(const RgbImage& image, uint32_t width, uint32_t height) {
    RgbImage out;
    out.width = width;
    out.height = height;
    out.pixels = resize_image(image.pixels.data(), image.width, image.height, 3, width, height,
                              ResizeFilter::Triangle);
    return out;
}

std::vector<float> normalize_to_tensor(const RgbImage& image, const std::array<float, 3>& mean,
                                       const std::array<float, 3>& scale) {
    const size_t plane = size_t(image.width) * image.height;
    std::vector<float> out(plane * 3);
    float offset[3];
    // (v - mean) * scale is worked out as v * scale - mean * scale, so the second product is
    // needed once per channel. The mean is therefore in byte units: with mean 127.5 and scale 1 /
    // 127.5, a byte of 255 becomes 1 and 0 becomes -1.
    for (int c = 0; c < 3; ++c) offset[c] = mean[c] * scale[c];
    const uint8_t* p = image.pixels.data();
    float* r = out.data();
    float* g = r + plane;
    float* b = g + plane;
    for (size_t i = 0; i < plane; ++i) {
        r[i] = static_cast<float>(p[3 * i]) * scale[0] - offset[0];
        g[i] = static_cast<float>(p[3 * i + 1]) * scale[1] - offset[1];
        b[i] = static_cast<float>(p[3 * i + 2]) * scale[2] - offset[2];
    }
    return out;
}

void normalize_rgb_row(const uint8_t* row, uint32_t width, const float scale[3], const float offset[3], float* r,
                       float* g, float* b) {
    for (uint32_t x = 0; x < width; ++x) {
        r[x] = static_cast<float>(row[3 * x]) * scale[0] - offset[0];
        g[x] = static_cast<float>(row[3 * x + 1]) * scale[1] - offset[1];
        b[x] = static_cast<float>(row[3 * x + 2]) * scale[2] - offset[2];
    }
}

void normalize_extended_row(const uint8_t* row, uint32_t image_width, uint32_t width, const float scale[3],
                            const float offset[3], const float fill[3], float* r, float* g, float* b) {
    // A null row counts as zero image pixels, so the whole row becomes fill; an image wider than
    // the target is cut at the right. The fill values must already be normalised.
    const uint32_t n = row ? std::min(image_width, width) : 0;
    normalize_rgb_row(row, n, scale, offset, r, g, b);
    std::fill(r + n, r + width, fill[0]);
    std::fill(g + n, g + width, fill[1]);
    std::fill(b + n, b + width, fill[2]);
}

void extend_to_tensor(const RgbImage& image, uint32_t width, uint32_t height, Rgb colour,
                      const std::array<float, 3>& mean, const std::array<float, 3>& scale, FloatBuffer& tensor) {
    const size_t plane = size_t(width) * height;
    // New elements of a FloatBuffer are left unset, so the loop below has to write each row in
    // full in all three planes. It does: image pixels first, then fill up to the width.
    tensor.resize(plane * 3);
    float s[3], offset[3], fill[3];
    for (int c = 0; c < 3; ++c) {
        s[c] = scale[size_t(c)];
        offset[c] = mean[size_t(c)] * scale[size_t(c)];
        // The fill colour goes through the same formula as the pixels, so a fill equal to the
        // image's border colour leaves no visible seam in the tensor.
        fill[c] = static_cast<float>(colour[size_t(c)]) * s[c] - offset[c];
    }
    for (uint32_t y = 0; y < height; ++y) {
        // Rows below the image have no source and are passed as null. The image sits at the top
        // left, so 660 columns in a 672 wide tensor leave 12 columns of fill on the right.
        const uint8_t* row = y < image.height ? image.pixels.data() + size_t(y) * image.width * 3 : nullptr;
        const size_t at = size_t(y) * width;
        normalize_extended_row(row, image.width, width, s, offset, fill, tensor.data() + at, tensor.data() + plane + at,
                               tensor.data() + 2 * plane + at);
    }
}

void resize_to_tensor(const RgbImage& image, uint32_t width, uint32_t height, const std::array<float, 3>& mean,
                      const std::array<float, 3>& scale, FloatBuffer& tensor, bool sharp) {
    const size_t plane = size_t(width) * height;
    tensor.resize(plane * 3);
    // The row callback is a plain function pointer and can capture nothing, so all it needs
    // travels in this record. It lives on the stack and must not be used after resize_rows
    // returns.
    struct Ctx {
        float* planes[3];
        uint32_t width;
        float scale[3];
        float offset[3];
    } ctx{{tensor.data(), tensor.data() + plane, tensor.data() + 2 * plane}, width, {}, {}};
    for (int c = 0; c < 3; ++c) {
        ctx.scale[c] = scale[c];
        ctx.offset[c] = mean[c] * scale[c];
    }
    resize_rows(image.pixels.data(), image.width, image.height, 3, width, height,
                sharp ? ResizeFilter::CatmullRom : ResizeFilter::Triangle,
                [](void* p, uint32_t y, const uint8_t* row) {
                    const auto* c = static_cast<const Ctx*>(p);
                    // Each callback writes only row y of the three planes, which makes its result
                    // independent of the order in which rows arrive.
                    const size_t at = size_t(y) * c->width;
                    normalize_rgb_row(row, c->width, c->scale, c->offset, c->planes[0] + at, c->planes[1] + at,
                                      c->planes[2] + at);
                }, &ctx);
}

namespace {

// Clockwise on the screen: W, NW, N, NE, E, SE, S, SW.
constexpr int DIR_DX[8] = {-1, -1, 0, 1, 1, 1, 0, -1};
constexpr int DIR_DY[8] = {0, -1, -1, -1, 0, 1, 1, 1};
constexpr int DIR_EAST = 4;

int direction_of(IPoint from, IPoint to) {
    for (int d = 0; d < 8; ++d)
        if (from.x + DIR_DX[d] == to.x && from.y + DIR_DY[d] == to.y) return d;
    // Reached only for points that are not neighbours; trace_borders passes pairs it found through
    // the same direction tables.
    return 0;
}

}  // namespace

// Follows the borders of the non-zero areas, both outer edges and edges of holes, in scan order.
// Labels steer it: 0 is empty, 1 is not yet traced, n marks a pixel on border n, and -n one whose
// east side has been dealt with as well. Thin strokes are walked there and back, so a pixel may
// occur twice: three in a row, A B C, give A, B, C, B.
std::vector<Contour> trace_borders(const uint8_t* map, uint32_t width, uint32_t height) {
    std::vector<Contour> contours;
    if (width == 0 || height == 0) return contours;
    const int32_t w = static_cast<int32_t>(width), h = static_cast<int32_t>(height);
    WorkBuffer<int32_t> label(size_t(width) * height);
    for (size_t i = 0; i < label.size(); ++i) label[i] = map[i] ? 1 : 0;
    auto at = [&](int32_t x, int32_t y) -> int32_t {
        if (x < 0 || y < 0 || x >= w || y >= h) return 0;
        return label[size_t(y) * width + x];
    };
    auto set = [&](IPoint p, int32_t v) { label[size_t(p.y) * width + p.x] = v; };
    int32_t n = 1;
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            // Read afresh for each pixel, because tracing an earlier border may have relabelled
            // pixels still ahead of the scan.
            int32_t f = at(x, y);
            if (f == 0) continue;
            int entry;
            // Only an untraced pixel may start from the west, so an outer border is not traced
            // again. The east test below accepts any positive label, since a pixel on an outer
            // border can also edge a hole, but a negative label shows that its east side is done.
            if (f == 1 && x > 0 && at(x - 1, y) == 0) {
                entry = 0;  // west
            } else if (f > 0 && x < w - 1 && at(x + 1, y) == 0) {
                entry = DIR_EAST;
            } else {
                continue;
            }
            // The first border gets label 2, because 1 already means untraced.
            ++n;
            const IPoint start{x, y};
            IPoint first{};
            bool found = false;
            // Looks clockwise from the empty side for the neighbour that closes the border; the
            // walk later has to come back through it.
            for (int k = 0; k < 8; ++k) {
                int d = (entry + k) % 8;
                if (at(x + DIR_DX[d], y + DIR_DY[d]) != 0) {
                    first = {x + DIR_DX[d], y + DIR_DY[d]};
                    found = true;
                    break;
                }
            }
            Contour contour;
            // A lone pixel has no border to walk, so it becomes a contour of one point and its
            // negative label stops it from starting again.
            if (!found) {
                contour.push_back(start);
                set(start, -n);
                contours.push_back(std::move(contour));
                continue;
            }
            IPoint prev = first, cur = start;
            for (;;) {
                contour.push_back(cur);
                int dprev = direction_of(cur, prev);
                bool east_passed = false;
                IPoint next = prev;
                // The search starts just past the previous pixel and turns counter-clockwise. At k
                // = 8 it is back at the previous pixel, which is not empty, so a next pixel is
                // always found; that is how the walk turns round at the tip of a stroke.
                for (int k = 1; k <= 8; ++k) {
                    int d = ((dprev - k) % 8 + 8) % 8;  // counter-clockwise
                    IPoint q{cur.x + DIR_DX[d], cur.y + DIR_DY[d]};
                    if (at(q.x, q.y) != 0) {
                        next = q;
                        break;
                    }
                    if (d == DIR_EAST) east_passed = true;
                }
                // The negative label may replace a positive one, but a plain n is written only
                // over 1, so a later visit cannot erase the mark for the east side.
                if (cur.x == w - 1 || east_passed) {
                    set(cur, -n);
                } else if (at(cur.x, cur.y) == 1) {
                    set(cur, n);
                }
                // Both conditions are needed: the walk may cross the start pixel midway where
                // strokes meet there, and it is complete only when it re-enters the start from the
                // first neighbour.
                if (next == start && cur == first) break;
                prev = cur;
                cur = next;
            }
            contours.push_back(std::move(contour));
        }
    }
    return contours;
}

// Sets pixels inside and on the outline to 1 and clears none, so several polygons can be gathered
// in one mask. The polygon closes itself from last point to first, and parts outside the mask are
// clipped.
void fill_polygon(uint8_t* mask, uint32_t width, uint32_t height, const std::vector<IPoint>& poly) {
    if (poly.empty() || width == 0 || height == 0) return;
    const int32_t w = static_cast<int32_t>(width), h = static_cast<int32_t>(height);
    int32_t lo = poly[0].y, hi = poly[0].y;
    for (const IPoint& p : poly) {
        lo = std::min(lo, p.y);
        hi = std::max(hi, p.y);
    }
    // A polygon wholly above or below the mask is clamped to one edge row, where no edge crosses
    // and nothing is filled.
    const int32_t y_begin = std::max(0, std::min(lo, h - 1));
    const int32_t y_end = std::max(0, std::min(hi, h - 1));
    const size_t k = poly.size();
    std::vector<int32_t> xs;
    for (int32_t y = y_begin; y <= y_end; ++y) {
        xs.clear();
        for (size_t i = 0; i < k; ++i) {
            const IPoint a = poly[i], b = poly[(i + 1) % k];
            if (y < std::min(a.y, b.y) || y > std::max(a.y, b.y)) continue;
            // A corner counts only for the edge that goes down from it, so passing through a
            // corner gives one crossing, not two. In the diamond (2,0), (4,2), (2,4), (0,2), row 2
            // collects 4 and 0 and fills 0 to 4. Horizontal edges add both ends.
            if (a.y == b.y) {
                xs.push_back(a.x);
                xs.push_back(b.x);
            } else if (y == a.y) {
                if (b.y > y) xs.push_back(a.x);
            } else if (y == b.y) {
                if (a.y > y) xs.push_back(b.x);
            } else {
                float t = static_cast<float>(y - a.y) / static_cast<float>(b.y - a.y);
                xs.push_back(static_cast<int32_t>(std::round(static_cast<float>(b.x - a.x) * t + static_cast<float>(a.x))));
            }
        }
        std::sort(xs.begin(), xs.end());
        for (size_t i = 0; i + 1 < xs.size(); i += 2) {
            // A span that starts right of the mask gets l == w and is dropped by the next test;
            // one that starts left of it is cut to column 0 in the loop.
            int32_t l = std::min(xs[i], w), r = std::min(xs[i + 1], w - 1);
            if (l < w && r >= 0) {
                for (int32_t x = std::max(0, l); x <= std::max(0, r); ++x) mask[size_t(y) * width + x] = 1;
            }
        }
    }
    auto mark = [&](int32_t x, int32_t y) {
        if (x >= 0 && y >= 0 && x < w && y < h) mask[size_t(y) * width + x] = 1;
    };
    // The outline is drawn as well because pairing crossings can leave edge rows open. For the
    // square (0,0) to (4,4), row 0 collects 0, 0, 4, 4 and fills only its two corners; the line
    // between them comes from here.
    for (size_t i = 0; i < k; ++i) {
        IPoint a = poly[i], b = poly[(i + 1) % k];
        const bool steep = std::abs(b.y - a.y) > std::abs(b.x - a.x);
        // Walk along the major axis from the end with the smaller major coordinate.
        int32_t a_major = steep ? a.y : a.x, b_major = steep ? b.y : b.x;
        if (b_major < a_major) std::swap(a, b);
        int32_t major0 = steep ? a.y : a.x, major1 = steep ? b.y : b.x;
        int32_t minor = steep ? a.x : a.y, minor1 = steep ? b.x : b.y;
        const int32_t dx = major1 - major0;
        const int32_t dy = std::abs(minor1 - minor);
        const int32_t step = minor1 > minor ? 1 : -1;
        // Starting at half the length centres the steps. From (0,0) to (4,2) the error begins at 2
        // and drops by 2 each column, which marks (0,0), (1,0), (2,1), (3,1), (4,2).
        float err = static_cast<float>(dx) / 2.0f;
        for (int32_t m = major0; m <= major1; ++m) {
            if (steep) mark(minor, m); else mark(m, minor);
            err -= static_cast<float>(dy);
            if (err < 0.0f) {
                minor += step;
                err += static_cast<float>(dx);
            }
        }
    }
}

// Splits the rows into separate ranges and returns only when all are done, so ctx may live on the
// caller's stack. fn may run on several threads at once: it must write only within its own rows
// and must not throw.
void parallel_rows(uint32_t rows, size_t work_per_row, void (*fn)(void*, uint32_t, uint32_t), void* ctx) {
    const size_t total = size_t(rows) * work_per_row;
    // hardware_concurrency may answer 0 when the number is unknown.
    unsigned hw = std::max(1u, std::thread::hardware_concurrency());
    // A thread start costs far more than a small share of work (most of all under Wine):
    // a worker is worth it only for about a quarter of a million units.
    unsigned workers = static_cast<unsigned>(std::min<size_t>({hw, 8, rows, total / 262144 + 1}));
    if (workers <= 1) {
        fn(ctx, 0, rows);
        return;
    }
    std::vector<std::thread> pool;
    // With the room reserved up front, adding a thread never has to move the ones already running.
    pool.reserve(workers - 1);
    // Rounded up so that no row is left over: 1024 rows for 5 workers give shares of 205, the last
    // one 204. With few rows the shares can run out early, as 9 rows for 8 workers make five
    // shares, hence the break below.
    uint32_t chunk = (rows + workers - 1) / workers;
    for (unsigned i = 1; i < workers; ++i) {
        uint32_t b = std::min(rows, i * chunk), e = std::min(rows, b + chunk);
        if (b >= e) break;
        try {
            pool.emplace_back(fn, ctx, b, e);
        } catch (...) {
            fn(ctx, b, e);  // no thread to be had: do the share here
        }
    }
    // The calling thread does the first share itself, then waits for the rest.
    fn(ctx, 0, std::min(rows, chunk));
    for (auto& t : pool) t.join();
}

namespace {

uint32_t edge_length(Point a, Point b) {
    // The subtraction is signed because either corner may be the one farther right or down.
    int32_t dx = static_cast<int32_t>(b.x) - static_cast<int32_t>(a.x);
    int32_t dy = static_cast<int32_t>(b.y) - static_cast<int32_t>(a.y);
    // Squares in 32-bit integers as the reference computes them (wrapping is harmless for image sizes).
    int32_t sx = static_cast<int32_t>(static_cast<uint32_t>(dx) * static_cast<uint32_t>(dx));
    int32_t sy = static_cast<int32_t>(static_cast<uint32_t>(dy) * static_cast<uint32_t>(dy));
    float len = std::sqrt(static_cast<float>(sx) + static_cast<float>(sy));
    // Catches NaN too, which the root gives if the wrapped squares add up to a negative number.
    // Other lengths lose their fraction: sides 10 and 3 give 10.44 and thus 10.
    if (!(len > 0.0f)) return 0;
    if (len >= 4294967295.0f) return std::numeric_limits<uint32_t>::max();
    return static_cast<uint32_t>(len);
}

// Solves the 8 x 8 system of a projective transform from four point pairs.
bool solve_perspective(const float src[4][2], const float dst[4][2], double m[9]) {
    double a[8][9] = {};
    for (int i = 0; i < 4; ++i) {
        double x = src[i][0], y = src[i][1], u = dst[i][0], v = dst[i][1];
        double* r0 = a[2 * i];
        double* r1 = a[2 * i + 1];
        // Each point pair gives two equations, from u = (m0 x + m1 y + m2) / (m6 x + m7 y + 1)
        // multiplied out, and the same for v with m3 to m5.
        r0[0] = x; r0[1] = y; r0[2] = 1; r0[6] = -x * u; r0[7] = -y * u; r0[8] = u;
        r1[3] = x; r1[4] = y; r1[5] = 1; r1[6] = -x * v; r1[7] = -y * v; r1[8] = v;
    }
    double scale = 0;
    for (auto& row : a) for (int j = 0; j < 8; ++j) scale = std::max(scale, std::fabs(row[j]));
    if (scale == 0) return false;
    for (int col = 0; col < 8; ++col) {
        int piv = col;
        for (int r = col + 1; r < 8; ++r)
            if (std::fabs(a[r][col]) > std::fabs(a[piv][col])) piv = r;
        // The limit is relative to the largest coefficient, so it works for small and large quads
        // alike. Coinciding corners leave the system without a unique solution and end here.
        if (std::fabs(a[piv][col]) <= 1e-12 * scale) return false;
        if (piv != col) std::swap(a[piv], a[col]);
        // Rows above the pivot are cleared as well as those below, so each unknown can be read off
        // directly at the end without substituting back.
        for (int r = 0; r < 8; ++r) {
            if (r == col) continue;
            double f = a[r][col] / a[col][col];
            if (f == 0) continue;
            for (int j = col; j < 9; ++j) a[r][j] -= f * a[col][j];
        }
    }
    for (int i = 0; i < 8; ++i) m[i] = a[i][8] / a[i][i];
    m[8] = 1.0;
    for (int i = 0; i < 9; ++i)
        if (!std::isfinite(m[i])) return false;
    return true;
}

bool invert3(const double m[9], double inv[9]) {
    double det = m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
                 m[2] * (m[3] * m[7] - m[4] * m[6]);
    // Dividing the transposed cofactors by the determinant gives the inverse, so a zero or
    // non-finite determinant means there is none.
    if (det == 0 || !std::isfinite(det)) return false;
    double id = 1.0 / det;
    inv[0] = (m[4] * m[8] - m[5] * m[7]) * id;
    inv[1] = (m[2] * m[7] - m[1] * m[8]) * id;
    inv[2] = (m[1] * m[5] - m[2] * m[4]) * id;
    inv[3] = (m[5] * m[6] - m[3] * m[8]) * id;
    inv[4] = (m[0] * m[8] - m[2] * m[6]) * id;
    inv[5] = (m[2] * m[3] - m[0] * m[5]) * id;
    inv[6] = (m[3] * m[7] - m[4] * m[6]) * id;
    inv[7] = (m[1] * m[6] - m[0] * m[7]) * id;
    inv[8] = (m[0] * m[4] - m[1] * m[3]) * id;
    for (int i = 0; i < 9; ++i)
        if (!std::isfinite(inv[i])) return false;
    return true;
}

// Shared by all workers of one warp: they read the source and the matrix, and each writes only its
// own rows of out.
struct WarpJob {
    const uint8_t* sub;  // top-left of the crop's bounding box in the image
    size_t stride;       // bytes per image row
    uint32_t sub_w, sub_h;
    float inv[9];
    RgbImage* out;
};

uint32_t to_u32_sat(float v) {
    // Converting a float outside the target's range is undefined in C++, so negatives and NaN
    // become 0 here and huge values the maximum.
    if (!(v > 0.0f)) return 0;
    if (v >= 4294967295.0f) return std::numeric_limits<uint32_t>::max();
    return static_cast<uint32_t>(v);
}

void warp_rows(void* ctx, uint32_t begin, uint32_t end) {
    auto* job = static_cast<WarpJob*>(ctx);
    const float* t = job->inv;
    RgbImage& o = *job->out;
    for (uint32_t y = begin; y < end; ++y) {
        uint8_t* dst = o.pixels.data() + size_t(y) * o.width * 3;
        // dst advances in the loop header, so a skipped pixel still moves on and keeps the white
        // it was created with.
        for (uint32_t x = 0; x < o.width; ++x, dst += 3) {
            float fx = static_cast<float>(x), fy = static_cast<float>(y);
            float z = t[6] * fx + t[7] * fy + t[8];
            // Output positions are mapped back into the source, which leaves no gaps in the crop.
            // A z of zero gives infinity or NaN, and the range tests drop both.
            float sx = (t[0] * fx + t[1] * fy + t[2]) / z;
            float sy = (t[3] * fx + t[4] * fy + t[5]) / z;
            if (sx < -0.5f || sy < -0.5f || std::isnan(sx) || std::isnan(sy)) continue;  // stays white
            // Adding a half before cutting the fraction picks the nearest pixel: 3.6 becomes 4,
            // and -0.5 still counts as column 0.
            uint32_t cx = to_u32_sat(sx + 0.5f), cy = to_u32_sat(sy + 0.5f);
            if (cx >= job->sub_w || cy >= job->sub_h) continue;
            const uint8_t* s = job->sub + size_t(cy) * job->stride + size_t(cx) * 3;
            dst[0] = s[0];
            dst[1] = s[1];
            dst[2] = s[2];
        }
    }
}

}  // namespace

// Predicts the size crop_quad would give without touching pixels, so recognize_boxes can sort
// lines by width beforehand. The turning rule must stay the same in both. A size may be given even
// for a quad that crop_quad then cannot straighten.
CropSize crop_quad_size(const std::vector<Point>& corners) {
    if (corners.size() < 4) return {};
    // The edges' lengths do not depend on the shift to the bounding box that crop_quad makes.
    const uint32_t w = edge_length(corners[0], corners[1]), h = edge_length(corners[0], corners[3]);
    // Turns quads at least one and a half times as high as wide, in whole numbers: w = 20 gives 60
    // >> 1 = 30, so 20 x 30 is turned and 20 x 29 is not.
    if (h >= (3u * w) >> 1) return {h, w};
    return {w, h};
}

std::optional<RgbImage> crop_quad(const RgbImage& image, const std::vector<Point>& corners_in) {
    if (corners_in.size() < 4) return std::nullopt;
    std::vector<Point> c(corners_in.begin(), corners_in.begin() + 4);
    uint32_t minx = c[0].x, maxx = c[0].x, miny = c[0].y, maxy = c[0].y;
    for (const Point& p : c) {
        minx = std::min(minx, p.x); maxx = std::max(maxx, p.x);
        miny = std::min(miny, p.y); maxy = std::max(maxy, p.y);
    }
    // Limiting the origin to the image keeps the subtractions below from wrapping. A box wholly
    // outside gets a zero width or height, so its samples are all refused and the crop stays
    // white.
    const uint32_t x0 = std::min(minx, image.width), y0 = std::min(miny, image.height);
    const uint32_t sub_w = std::min(image.width - x0, maxx - minx);
    const uint32_t sub_h = std::min(image.height - y0, maxy - miny);
    // The corners become relative to the bounding box, because the warp samples from that box's
    // top-left pixel.
    for (Point& p : c) {
        p.x -= minx;
        p.y -= miny;
    }
    const uint32_t w = edge_length(c[0], c[1]);
    const uint32_t h = edge_length(c[0], c[3]);

    const float src[4][2] = {{float(c[0].x), float(c[0].y)}, {float(c[1].x), float(c[1].y)},
                             {float(c[2].x), float(c[2].y)}, {float(c[3].x), float(c[3].y)}};
    const float dst[4][2] = {{0, 0}, {float(w), 0}, {float(w), float(h)}, {0, float(h)}};
    double m[9], inv[9];
    // The transform is solved from quad to rectangle, but the warp asks where each output pixel
    // came from, so it needs the inverse.
    if (!solve_perspective(src, dst, m) || !invert3(m, inv)) return std::nullopt;

    RgbImage out;
    out.width = w;
    out.height = h;
    out.pixels.assign(size_t(w) * h * 3, 255);
    // Samples come straight from the image, limited to the bounding box.
    const uint8_t* base = sub_w && sub_h ? image.pixels.data() + (size_t(y0) * image.width + x0) * 3 : image.pixels.data();
    WarpJob job{base, size_t(image.width) * 3, sub_w, sub_h, {}, &out};
    for (int i = 0; i < 9; ++i) job.inv[i] = static_cast<float>(inv[i]);
    parallel_rows(h, w, warp_rows, &job);

    if (h >= (3u * w) >> 1) {
        RgbImage turned;
        turned.width = h;
        turned.height = w;
        turned.pixels.resize(out.pixels.size());
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) {
                const uint8_t* s = out.pixels.data() + (size_t(y) * w + x) * 3;
                // A quarter turn counter-clockwise: the right edge becomes the top. In a 20 x 30
                // crop, pixel (19, 0) goes to row 0, column 0, and pixel (0, 0) to row 19, column
                // 0.
                uint8_t* d = turned.pixels.data() + (size_t(w - 1 - x) * h + y) * 3;
                d[0] = s[0]; d[1] = s[1]; d[2] = s[2];
            }
        return turned;
    }
    return out;
}

}  // namespace zorvek
