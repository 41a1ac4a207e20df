#include "ocr_blocks.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "ocr_result.hpp"
#include "base/text.hpp"

namespace zorvek {

bool is_ocr_white_space(uint32_t c) { return is_unicode_white_space(c); }

PixelView pixel_view(const Bitmap& bitmap) {
    return {bitmap.pixels.data(), bitmap.pixels.size(), bitmap.width, bitmap.height, 4};
}

namespace {

bool is_control(uint32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

// The detected quadrilateral: a box tilted by a degree or two (the smallest rectangle
// around a line's region need not be level) has a bounding rectangle that reaches into
// the lines above and below; their letters there are not this block's ink.
struct Quad {
    int64_t x[4] = {}, y[4] = {};
    bool level = true;  // all of the bounding rectangle counts

    explicit Quad(const std::vector<Point>& points) {
        if (points.size() != 4) return;
        for (int i = 0; i < 4; ++i) {
            x[i] = int32_t(points[size_t(i)].x);
            y[i] = int32_t(points[size_t(i)].y);
        }
        level = (y[0] == y[1] && y[2] == y[3] && x[0] == x[3] && x[1] == x[2]) || area2() == 0;
    }
    int64_t area2() const {
        int64_t a = 0;
        for (int i = 0; i < 4; ++i) a += x[i] * y[(i + 1) % 4] - x[(i + 1) % 4] * y[i];
        return a;
    }
    // Whether the pixel lies inside or on the quadrilateral (corners in either turning order).
    bool holds(int32_t px, int32_t py) const {
        if (level) return true;
        bool neg = false, pos = false;
        for (int i = 0; i < 4; ++i) {
            const int j = (i + 1) % 4;
            const int64_t c = (x[j] - x[i]) * (py - y[i]) - (y[j] - y[i]) * (px - x[i]);
            neg = neg || c < 0;
            pos = pos || c > 0;
        }
        return !(neg && pos);
    }
};

struct InkProbe {
    const PixelView& px;
    int32_t background[3];
    const Quad& quad;

    // Pixels outside the image or its buffer, or outside the detected box, never differ.
    bool differs(int32_t x, int32_t y) const {
        if (x < 0 || y < 0 || uint32_t(x) >= px.width || uint32_t(y) >= px.height) return false;
        if (!quad.holds(x, y)) return false;
        const size_t off = (size_t(y) * px.width + size_t(x)) * px.bytes_per_pixel;
        if (off + 3 > px.size) return false;
        const uint8_t* p = px.data + off;
        return std::abs(p[0] - background[0]) + std::abs(p[1] - background[1]) + std::abs(p[2] - background[2]) > 25;
    }
};

IRect tighten_to_ink(const IRect& box, const Quad& quad, const PixelView& px) {
    const int32_t w = box.right - box.left, h = box.bottom - box.top;
    // Background: the border's median colour, channel by channel. (A mean would be pulled
    // off by the text of a neighbouring line that crosses the border of a tilted box, and
    // then every pixel would count as ink.) Any border pixel beyond the buffer means no
    // tightening.
    std::vector<uint8_t> border[3];
    for (auto& b : border) b.reserve(size_t(2 * w + 2 * std::max(0, h - 2)));
    bool inside = true;
    auto add = [&](int32_t x, int32_t y) {
        const size_t off = (size_t(y) * px.width + size_t(x)) * px.bytes_per_pixel;
        if (off + 3 > px.size) {
            inside = false;
            return;
        }
        for (int c = 0; c < 3; ++c) border[c].push_back(px.data[off + c]);
    };
    for (int32_t x = box.left; x < box.right && inside; ++x) {
        add(x, box.top);
        add(x, box.bottom - 1);
    }
    for (int32_t y = box.top + 1; y <= box.bottom - 2 && inside; ++y) {
        add(box.left, y);
        add(box.right - 1, y);
    }
    if (!inside || border[0].empty()) return box;
    InkProbe probe{px, {}, quad};
    for (int c = 0; c < 3; ++c) {
        auto mid = border[c].begin() + border[c].size() / 2;
        std::nth_element(border[c].begin(), mid, border[c].end());
        probe.background[c] = *mid;
    }

    const int32_t row_need = std::max(1, w / 10);
    // Columns with ink over the rows [top, bottom); none gives ink_left -1.
    int32_t ink_left = -1, ink_right = -1;
    auto find_columns = [&](int32_t top, int32_t bottom) {
        const int32_t col_need = std::max(1, h / 8);
        auto column_has_ink = [&](int32_t x) {
            int32_t n = 0;
            for (int32_t y = top; y < bottom; ++y)
                if (probe.differs(x, y) && ++n >= col_need) return true;
            return false;
        };
        ink_left = -1;
        for (int32_t x = box.left; x < box.right; ++x)
            if (column_has_ink(x)) { ink_left = x; break; }
        if (ink_left < 0) return;
        ink_right = ink_left + 1;
        for (int32_t x = box.right - 1; x > ink_left; --x)
            if (column_has_ink(x)) { ink_right = x + 1; break; }
    };
    auto row_has_ink = [&](int32_t y) {
        int32_t n = 0;
        for (int32_t x = ink_left; x < ink_right; ++x)
            if (probe.differs(x, y) && ++n >= row_need) return true;
        return false;
    };
    find_columns(box.top, box.bottom);
    if (ink_left < 0) return box;
    int32_t ink_top = -1;
    for (int32_t y = box.top; y < box.bottom; ++y)
        if (row_has_ink(y)) { ink_top = y; break; }
    if (ink_top < 0) return box;
    int32_t ink_bottom = ink_top + 1;
    for (int32_t y = box.bottom - 1; y > ink_top; --y)
        if (row_has_ink(y)) { ink_bottom = y + 1; break; }

    // A detection box drawn over tightly spaced lines (or tilted across them) takes in a strip
    // of the neighbouring line at its top or bottom edge, apart from its own text by empty
    // rows and at most half as high as the rows of that text: leave it out. The text's
    // own rows may come in several runs (the sparse rows of capitals and ascenders above
    // its lower-case letters), so the strip is measured against all of them together.
    struct Run {
        int32_t top, bottom;
    };
    std::vector<Run> runs;
    for (int32_t y = ink_top; y < ink_bottom; ++y) {
        if (!row_has_ink(y)) continue;
        if (!runs.empty() && runs.back().bottom == y) runs.back().bottom = y + 1;
        else runs.push_back({y, y + 1});
    }
    if (runs.size() >= 2) {
        // Whether run k is at most half as high as the runs a..b together.
        auto strip = [&](size_t k, size_t a, size_t b) {
            return 2 * (runs[k].bottom - runs[k].top) <= runs[b].bottom - runs[a].top;
        };
        // Detection grows a box evenly around its line, so the run nearest its middle row is
        // the line's own text (a box the image's edge cut short is off by no more than the
        // growth). Where lines stand only a few pixels apart the grown box takes in most of
        // the neighbouring line, too high for a strip: a run cut by the box's edge that is not
        // the nearest to the middle is that neighbour's.
        const int32_t middle = box.top + h / 2;
        auto off_middle = [&](size_t k) {
            return middle < runs[k].top ? runs[k].top - middle : std::max(0, middle - (runs[k].bottom - 1));
        };
        size_t own = 0;
        for (size_t k = 1; k < runs.size(); ++k)
            if (off_middle(k) < off_middle(own)) own = k;
        auto neighbours = [&](size_t k, size_t a, size_t b) { return k != own || strip(k, a, b); };
        size_t first = 0, last = runs.size() - 1;
        if (runs[first].top <= box.top + 1 && neighbours(first, first + 1, last)) ++first;
        if (last > first && runs[last].bottom >= box.bottom - 1 && neighbours(last, first, last - 1)) --last;
        if (first != 0 || last != runs.size() - 1) {
            find_columns(runs[first].top, runs[last].bottom);
            if (ink_left < 0) return box;
            ink_top = -1;
            for (int32_t y = runs[first].top; y < runs[last].bottom; ++y)
                if (row_has_ink(y)) { ink_top = y; break; }
            if (ink_top < 0) return box;
            ink_bottom = ink_top + 1;
            for (int32_t y = runs[last].bottom - 1; y > ink_top; --y)
                if (row_has_ink(y)) { ink_bottom = y + 1; break; }
        }
    }

    return {std::max(0, ink_left - 1), std::max(0, ink_top - 1), std::min(int32_t(px.width), ink_right + 1),
            std::min(int32_t(px.height), ink_bottom + 1)};
}

int32_t clamp_i64(int64_t v, int64_t hi) { return int32_t(std::clamp<int64_t>(v, 0, hi)); }

}  // namespace

std::optional<OcrBlock> make_ocr_block(const BoxResult& result, const PixelView& px) {
    const std::vector<uint32_t> cps = utf8_code_points(result.text);
    const bool counts_match = result.char_positions.size() == cps.size();
    OcrBlock block;
    block.text.reserve(result.text.size());
    std::vector<float> positions;
    positions.reserve(cps.size());
    bool last_space = false;
    for (size_t k = 0; k < cps.size(); ++k) {
        const uint32_t c = cps[k];
        const float p = counts_match ? result.char_positions[k] : std::nanf("");
        if (is_ocr_white_space(c)) {
            if (block.text.empty() || last_space) continue;
            block.text += ' ';
            positions.push_back(p);
            last_space = true;
        } else if (is_control(c)) {
            continue;
        } else {
            append_utf8(block.text, c);
            positions.push_back(p);
            last_space = false;
        }
    }
    if (last_space) {
        block.text.pop_back();
        positions.pop_back();
    }
    if (block.text.empty()) return std::nullopt;
    if (std::isnan(result.text_score) || std::isnan(result.box_score)) return std::nullopt;
    size_t visible = 0;
    for (uint32_t c : utf8_code_points(block.text))
        if (!is_ocr_white_space(c)) ++visible;
    if (result.text_score < 0.3f && visible <= 2) return std::nullopt;
    if (result.points.empty()) return std::nullopt;

    int64_t minx = int32_t(result.points[0].x), maxx = minx, miny = int32_t(result.points[0].y), maxy = miny;
    for (const Point& p : result.points) {
        const int64_t x = int32_t(p.x), y = int32_t(p.y);
        minx = std::min(minx, x); maxx = std::max(maxx, x);
        miny = std::min(miny, y); maxy = std::max(maxy, y);
    }
    block.box = {clamp_i64(minx, px.width), clamp_i64(miny, px.height), clamp_i64(maxx + 1, px.width),
                 clamp_i64(maxy + 1, px.height)};
    if (block.box.right <= block.box.left || block.box.bottom <= block.box.top) return std::nullopt;
    const int32_t w = block.box.right - block.box.left, h = block.box.bottom - block.box.top;
    if (counts_match && int64_t(2) * h < int64_t(3) * w) block.char_positions = std::move(positions);

    block.ink_box = tighten_to_ink(block.box, Quad(result.points), px);
    if (block.ink_box.right - block.ink_box.left < 2 || block.ink_box.bottom - block.ink_box.top < 2)
        return std::nullopt;
    block.score = result.text_score + result.box_score;
    return block;
}

}  // namespace zorvek
