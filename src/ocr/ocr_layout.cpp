/*
 * Turns recognised boxes into words and characters with pixel boxes, in reading order. Boxes are
 * first cleaned into blocks, which are sorted from the top and grouped into lines by their
 * vertical centres. Each line's blocks are then cut into character boxes, scaled back and split
 * into words at white space. Lines refer to blocks by index, so the block vector must keep its
 * order once grouping has begun.
 */
#include "ocr_layout.hpp"

#include "base/text.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string_view>
#include <utility>

namespace zorvek {

// Relative widths, of which only the ratios matter, since character_boxes divides by their sum.
// The first matching set wins, so the order counts: '1' gets 0.5 rather than the digits' 0.95, and
// 'M' 1.35 rather than 1.1.
float glyph_weight(uint32_t c) {
    if (c == 0x20) return 0.55f;
    // Without the range test the cast would cut U+0121 down to 0x21 and take it for '!'.
    auto in = [c](std::string_view set) { return c < 0x80 && set.find(char(c)) != std::string_view::npos; };
    if (in("!\"',.:;`|")) return 0.42f;
    if (in("#%&@GMOQWmw")) return 1.35f;
    if (in("()1I[]il")) return 0.5f;
    if (in("+-=_~")) return 0.75f;
    if (in("/\\fjrt")) return 0.7f;
    if (c >= 'A' && c <= 'Z') return 1.1f;
    if (c >= '0' && c <= '9') return 0.95f;
    return 1.0f;
}

namespace {

// Converting a float outside the target's range is undefined, so the ends are clamped and NaN
// becomes 0.
int32_t to_i32(float v) {
    if (std::isnan(v)) return 0;
    if (v <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
    if (v >= 2147483647.0f) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(v);
}

int32_t round_i32(float v) { return to_i32(std::round(v)); }

bool is_control(uint32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

struct Line {
    int32_t centre = 0;
    int32_t height = 0;
    std::vector<size_t> blocks;
    int32_t top = 0, bottom = 0;  // the ink rows of the block that started the line
};

// Blocks at least this high share a line only when they share most of their rows: a row
// of tight small lines or of a column beside another is offset from its neighbours by
// less than the centre rule allows, yet overlaps them only in part. Lower blocks (marks,
// dashes) are placed by the centre rule alone.
constexpr int32_t LINE_OVERLAP_MIN_HEIGHT = 8;

// Whether rows [top, bottom) overlap the line's first block in at least half of the lower one.
bool overlaps_enough(const Line& line, int32_t top, int32_t bottom) {
    // Rows 10 to 30 against a line of 18 to 40: the lower is 20 high and 12 rows are shared, so 24
    // >= 20 passes. Disjoint rows give a negative share and fail.
    const int32_t lower = std::min(bottom - top, line.bottom - line.top);
    if (lower < LINE_OVERLAP_MIN_HEIGHT) return true;
    const int32_t shared = std::min(bottom, line.bottom) - std::max(top, line.top);
    return 2 * shared >= lower;
}

struct Piece {
    int32_t left, right;
    uint32_t cp;
};

// Prefers the engine's positions, read as character centres in fractions of the box width. When
// they are missing, not finite or run backwards, the ink width is shared out by glyph weight
// instead.
std::vector<Piece> character_boxes(const OcrBlock& b) {
    std::vector<Piece> out;
    const std::vector<uint32_t> cps = utf8_code_points(b.text);
    const size_t n = cps.size();
    const IRect& ink = b.ink_box;
    bool use_positions = n >= 1 && b.char_positions.size() == n && b.box.right - b.box.left >= 2;
    std::vector<float> xs;
    if (use_positions) {
        const float w = static_cast<float>(b.box.right - b.box.left);
        xs.reserve(n);
        for (size_t k = 0; k < n && use_positions; ++k) {
            const float p = b.char_positions[k];
            if (!std::isfinite(p)) use_positions = false;
            const float x = p * w + static_cast<float>(b.box.left);
            if (!xs.empty() && x < xs.back()) use_positions = false;
            xs.push_back(x);
        }
    }
    if (use_positions) {
        for (size_t k = 0; k < n; ++k) {
            // Neighbours meet halfway between their centres: with centres 10, 20 and 32 the middle
            // character spans 15 to 26. The outer edges reach the ink's edge, or a pixel past the
            // centre if that is further out.
            float l = k == 0 ? std::min(xs[0] - 1.0f, static_cast<float>(ink.left)) : (xs[k - 1] + xs[k]) * 0.5f;
            float r = k == n - 1 ? std::max(xs[n - 1] + 1.0f, static_cast<float>(ink.right)) : (xs[k] + xs[k + 1]) * 0.5f;
            int32_t L = round_i32(l), R = round_i32(r);
            // Keeps each box at least a pixel wide even where two centres coincide; such boxes may
            // overlap.
            R = std::max(R, L + 1);
            out.push_back({L, R, cps[k]});
        }
        return out;
    }
    std::vector<uint32_t> chars;
    for (uint32_t c : cps)
        if (!is_control(c)) chars.push_back(c);
    if (chars.empty()) return out;
    float total = 0.0f;
    for (uint32_t c : chars) total += glyph_weight(c);
    total = std::max(total, 0.001f);
    // Allows at least one pixel a character when the ink is narrower than the text is long.
    const float span = static_cast<float>(std::max<int64_t>(int64_t(ink.right) - ink.left, int64_t(chars.size())));
    float cum = 0.0f;
    for (size_t k = 0; k < chars.size(); ++k) {
        // Edges come from the running sum, so rounding errors do not add up. For "iM" over ink 0
        // to 37, i takes 0.5 / 1.85 of the width and ends at 10, where M begins.
        int32_t L = k == 0 ? ink.left : ink.left + round_i32(cum / total * span);
        cum += glyph_weight(chars[k]);
        int32_t R = k == chars.size() - 1 ? ink.right : ink.left + round_i32(cum / total * span);
        R = std::max(R, L + 1);
        out.push_back({L, R, chars[k]});
    }
    return out;
}

}  // namespace

OcrResult layout_ocr_result(const std::vector<BoxResult>& results, const PixelView& pixels, float scale) {
    std::vector<OcrBlock> blocks;
    blocks.reserve(results.size());
    for (const BoxResult& r : results)
        if (auto b = make_ocr_block(r, pixels)) blocks.push_back(std::move(*b));
    return layout_blocks(std::move(blocks), scale);
}

OcrResult layout_blocks(std::vector<OcrBlock> blocks, float scale) {
    OcrResult result;
    // Topmost blocks come first, so each line is started by its highest block.
    std::stable_sort(blocks.begin(), blocks.end(), [](const OcrBlock& a, const OcrBlock& b) {
        return std::pair(a.ink_box.top, a.ink_box.left) < std::pair(b.ink_box.top, b.ink_box.left);
    });
    std::vector<Line> lines;
    for (size_t i = 0; i < blocks.size(); ++i) {
        const IRect& ink = blocks[i].ink_box;
        const int32_t c = ink.top + (ink.bottom - ink.top) / 2;
        const int32_t h = ink.bottom - ink.top < 2 ? 1 : ink.bottom - ink.top;
        Line* best = nullptr;
        int64_t best_d = 0;
        for (Line& line : lines) {
            const int64_t d = std::llabs(int64_t(c) - line.centre);
            // The centres may differ by two thirds of the greater height, and by 4 pixels at
            // least: heights 20 and 12 allow 13.
            const int64_t limit = std::max<int64_t>((2 * int64_t(std::max(line.height, h))) / 3, 4);
            if (d <= limit && overlaps_enough(line, ink.top, ink.bottom) && (!best || d < best_d)) {
                best = &line;
                best_d = d;
            }
        }
        if (best) {
            // The centre follows the newest block, which weighs as much as all earlier ones
            // together: 100, then 104, gives 102. The rows used for the overlap test stay those of
            // the first block.
            best->centre = int32_t((int64_t(best->centre) + c) / 2);
            best->height = std::max(best->height, h);
            best->blocks.push_back(i);
        } else {
            lines.push_back({c, h, {i}, ink.top, ink.bottom});
        }
    }
    for (Line& line : lines)
        std::stable_sort(line.blocks.begin(), line.blocks.end(),
                         [&](size_t a, size_t b) { return blocks[a].ink_box.left < blocks[b].ink_box.left; });
    auto key = [&](const Line& line) {
        std::pair<int32_t, int32_t> k{std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::max()};
        // The minimum is searched for because the blocks now run left to right, so the first need
        // not be the highest.
        for (size_t b : line.blocks) k = std::min(k, std::pair(blocks[b].ink_box.top, blocks[b].ink_box.left));
        return k;
    };
    std::stable_sort(lines.begin(), lines.end(), [&](const Line& a, const Line& b) { return key(a) < key(b); });

    const bool rescale = std::fabs(scale - 1.0f) >= 1.1920929e-7f;
    uint64_t block_no = 0;
    for (size_t line_no = 0; line_no < lines.size(); ++line_no) {
        std::vector<OcrChar> chars;
        uint64_t counter = 0;
        const OcrBlock* prev = nullptr;
        for (size_t bi : lines[line_no].blocks) {
            const OcrBlock& b = blocks[bi];
            // A gap of two pixels or more becomes a space: after a right edge of 50, a block at 51
            // joins the same word and one at 52 starts another.
            if (prev && b.ink_box.left > int64_t(prev->ink_box.right) + 1) {
                chars.push_back({prev->ink_box.right, std::min(prev->ink_box.top, b.ink_box.top), b.ink_box.left,
                                 std::max(prev->ink_box.bottom, b.ink_box.bottom), line_no, counter++,
                                 GAP_SPACE_BLOCK, 0x20});
            }
            for (const Piece& p : character_boxes(b))
                chars.push_back({p.left, b.ink_box.top, p.right, b.ink_box.bottom, line_no, counter++, block_no, p.cp});
            prev = &b;
            ++block_no;
        }
        std::vector<OcrChar> kept;
        kept.reserve(chars.size());
        for (OcrChar ch : chars) {
            if (rescale) {
                // Rounds outwards so that no ink is lost: at scale 2, 13 to 17 becomes 6 to 9.
                ch.left = to_i32(std::floor(static_cast<float>(ch.left) / scale));
                ch.top = to_i32(std::floor(static_cast<float>(ch.top) / scale));
                ch.right = to_i32(std::ceil(static_cast<float>(ch.right) / scale));
                ch.bottom = to_i32(std::ceil(static_cast<float>(ch.bottom) / scale));
            }
            // Dropped characters leave holes in the numbering, as the counter was already
            // advanced.
            if (ch.right - ch.left <= 0 || ch.bottom - ch.top <= 0) continue;
            kept.push_back(ch);
        }
        std::vector<OcrWord> words;
        size_t first = 0;
        bool open = false;
        // Builds a word from first to last, both included.
        auto close = [&](size_t last) {
            OcrWord w;
            for (size_t k = first; k <= last; ++k) append_utf8(w.text, kept[k].ch);
            // The union of its characters' boxes: characters need not come left to right.
            w.left = kept[first].left;
            w.right = kept[first].right;
            w.top = kept[first].top;
            w.bottom = kept[first].bottom;
            for (size_t k = first + 1; k <= last; ++k) {
                w.left = std::min(w.left, kept[k].left);
                w.right = std::max(w.right, kept[k].right);
                w.top = std::min(w.top, kept[k].top);
                w.bottom = std::max(w.bottom, kept[k].bottom);
            }
            w.line = line_no;
            // Counts within the line, as words starts empty for each one.
            w.index = words.size();
            words.push_back(std::move(w));
        };
        for (size_t k = 0; k < kept.size(); ++k) {
            if (is_ocr_white_space(kept[k].ch)) {
                // A word can only be open after an earlier character, so k is at least 1 here.
                if (open) close(k - 1);
                open = false;
            } else if (!open) {
                open = true;
                first = k;
            }
        }
        if (open) close(kept.size() - 1);
        result.words.insert(result.words.end(), std::make_move_iterator(words.begin()),
                            std::make_move_iterator(words.end()));
        // White space stays among the characters although it belongs to no word.
        result.chars.insert(result.chars.end(), kept.begin(), kept.end());
    }
    return result;
}

}  // namespace zorvek
