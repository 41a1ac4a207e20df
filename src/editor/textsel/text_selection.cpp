/*
 * Turns points on the image into sets of character indices, and those sets into highlight
 * rectangles and text for a copy. A press resolves either to a character, for double and triple
 * clicks, or to a boundary, which is an index that may equal a line's end. A drag pairs the
 * boundary kept in the gesture with the one nearest the pointer and hands both to selection_range.
 * The outcome is kept in the layer's anchor, selected and has_selection; a drag updates selected,
 * and end_text_selection settles has_selection afterwards. The code indexes hidden by character,
 * so it must be as long as chars.
 */
#include "editor/textsel/text_selection.hpp"

#include <algorithm>
#include <cmath>

#include "editor/text_edit.hpp"
#include "editor/view.hpp"
#include "base/text.hpp"

namespace zorvek {

namespace {

FRect box_of(const OcrChar& c) {
    return {static_cast<float>(c.left), static_cast<float>(c.top), static_cast<float>(c.right),
            static_cast<float>(c.bottom)};
}

FRect unite(const FRect& a, const FRect& b) {
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

// False once the whole run is hidden, so nearest_boundary passes over a line that lies fully under
// a Blur.
bool line_has_visible(const TextLayer& layer, const LayerLine& line) {
    for (std::size_t i = line.start; i < line.end && i < layer.hidden.size(); ++i)
        if (!layer.hidden[i]) return true;
    return false;
}

// The range is half open: an index equal to a line's end is not in that line. The pointer refers
// into layer.lines and holds only while that vector is unchanged.
const LayerLine* line_of(const TextLayer& layer, std::size_t index) {
    for (const LayerLine& line : layer.lines)
        if (index >= line.start && index < line.end) return &line;
    return nullptr;
}

// None for the gap block, for a number past the vector and for an entry marked empty, so callers
// need just one test.
std::optional<FRect> block_box(const TextLayer& layer, std::uint64_t block) {
    if (block == GAP_SPACE_BLOCK || block >= layer.block_boxes.size()) return std::nullopt;
    const FRect& box = layer.block_boxes[block];
    if (box.left > box.right) return std::nullopt;
    return box;
}

bool white(const OcrChar& c) { return is_unicode_white_space(c.ch); }

// Distance from v to the span [lo, hi]; 0 inside it.
float span_distance(float v, float lo, float hi) { return v < lo ? lo - v : v > hi ? v - hi : 0; }

void select_word(TextLayer& layer, std::size_t k) {
    const std::vector<OcrChar>& chars = *layer.chars;
    layer.selected.clear();
    layer.anchor.reset();
    if (is_word_char(layer, k)) {
        const auto same_word = [&](std::size_t i) {
            return is_word_char(layer, i) && chars[i].line == chars[k].line && chars[i].block == chars[k].block;
        };
        std::size_t first = k, last = k;
        while (first > 0 && same_word(first - 1)) --first;
        while (last + 1 < chars.size() && same_word(last + 1)) ++last;
        for (std::size_t i = first; i <= last; ++i) layer.selected.push_back(i);
        layer.anchor = first;
    }
    layer.has_selection = !layer.selected.empty();
}

// Unlike select_word this keeps the visible blanks too. Clearing first means that a k outside
// every line leaves no old selection behind.
void select_line(TextLayer& layer, std::size_t k) {
    clear_text_selection(layer);
    const LayerLine* line = line_of(layer, k);
    if (!line) return;
    for (std::size_t i = line->start; i < line->end; ++i)
        if (!layer.hidden[i]) layer.selected.push_back(i);
    // The anchor is the first visible character, so a later Shift press extends from there.
    if (!layer.selected.empty()) layer.anchor = layer.selected.front();
    layer.has_selection = !layer.selected.empty();
}

}  // namespace

// An index past the end gives false, which lets callers probe without a range check of their own.
bool is_word_char(const TextLayer& layer, std::size_t index) {
    return layer.chars && index < layer.chars->size() && index < layer.hidden.size() && !layer.hidden[index] &&
           !white((*layer.chars)[index]);
}

// Vertical distance decides first; the score matters only between lines equally far away,
// typically columns side by side that both span y and so have distance 0.
std::optional<std::size_t> nearest_boundary(const TextLayer& layer, float x, float y) {
    if (!layer.chars) return std::nullopt;
    const LayerLine* best = nullptr;
    float best_vertical = 0, best_score = 0;
    for (const LayerLine& line : layer.lines) {
        if (!line_has_visible(layer, line)) continue;
        const FRect& b = line.box;
        const float vertical = span_distance(y, b.top, b.bottom);
        // Horizontal distance dominates: 10 px beside a line adds 0.01, while 20 px off its centre
        // adds only 0.00002. Past 4000 px the horizontal part is capped, and the centre offset
        // decides.
        const float score = std::min(span_distance(x, b.left, b.right), 4000.0f) * 0.001f +
                            std::abs(y - (b.top + b.bottom) / 2) * 1e-6f;
        if (!best || vertical < best_vertical || (vertical == best_vertical && score < best_score)) {
            best = &line;
            best_vertical = vertical;
            best_score = score;
        }
    }
    if (!best) return std::nullopt;
    const std::vector<OcrChar>& chars = *layer.chars;
    // A box from 10 to 20 has its centre at 15: x = 14 gives the boundary before it, x = 15 moves
    // on to the next character.
    for (std::size_t i = best->start; i < best->end; ++i)
        if (!layer.hidden[i] && static_cast<float>(chars[i].left + chars[i].right) / 2 > x) return i;
    // This may equal chars.size(), so a boundary must not be used as an index unchecked.
    return best->end;
}

std::vector<std::size_t> selection_range(const TextLayer& layer, std::size_t a, std::size_t b) {
    if (!layer.chars) return {};
    const std::vector<OcrChar>& chars = *layer.chars;
    // The boundaries may come in either order, as in a drag backwards; equal ones select nothing.
    const std::size_t lo = std::min(a, b), hi = std::min(std::max(a, b), chars.size());
    if (lo >= hi) return {};
    std::optional<std::size_t> first, last;
    // The ends are the outermost word characters, so a blank or hidden character at the rim does
    // not decide which columns count.
    for (std::size_t i = lo; i < hi; ++i) {
        if (!is_word_char(layer, i)) continue;
        if (!first) first = i;
        last = i;
    }
    if (!first) return {};
    const bool same_line = line_of(layer, *first) == line_of(layer, *last);
    const std::uint64_t first_block = chars[*first].block, last_block = chars[*last].block;
    std::optional<FRect> ends;
    for (const std::uint64_t block : {first_block, last_block})
        if (const auto box = block_box(layer, block)) ends = ends ? unite(*ends, *box) : *box;

    std::vector<std::size_t> out;
    for (std::size_t i = lo; i < hi; ++i) {
        if (layer.hidden[i]) continue;
        // If neither end block has a box there is nothing to compare columns with, and every
        // visible character stays.
        bool keep = same_line || !ends || chars[i].block == first_block || chars[i].block == last_block;
        if (!keep) {
            if (const auto box = block_box(layer, chars[i].block)) {
                // The overlap is negative for blocks side by side. At least half the narrower
                // width is needed: a block from 0 to 100 against ends from 60 to 300 overlaps by
                // 40, less than 50, and is dropped. The floor of 1 keeps a zero-width box from
                // passing without overlap.
                const float overlap = std::min(box->right, ends->right) - std::max(box->left, ends->left);
                keep = overlap >= 0.5f * std::max(std::min(box->width(), ends->width()), 1.0f);
            } else {
                keep = white(chars[i]);
            }
        }
        if (keep) out.push_back(i);
    }
    return out;
}

// Grown boxes of neighbours can overlap, so the smallest area wins, and the earlier character on a
// tie.
std::optional<std::size_t> char_under_point(const TextLayer& layer, FPoint p, float grow) {
    if (!layer.chars || layer.chars->empty()) return std::nullopt;
    const std::vector<OcrChar>& chars = *layer.chars;
    std::optional<std::size_t> best;
    std::int64_t best_area = 0;
    for (std::size_t i = 0; i < chars.size(); ++i) {
        if (!is_word_char(layer, i)) continue;
        const OcrChar& c = chars[i];
        if (p.x < static_cast<float>(c.left) - grow || p.x > static_cast<float>(c.right) + grow ||
            p.y < static_cast<float>(c.top) - grow || p.y > static_cast<float>(c.bottom) + grow)
            continue;
        const std::int64_t area = std::int64_t{c.right - c.left} * (c.bottom - c.top);
        if (!best || area < best_area) {
            best = i;
            best_area = area;
        }
    }
    if (best) return best;
    const auto boundary = nearest_boundary(layer, p.x, p.y);
    if (!boundary) return std::nullopt;
    // The boundary after the very last character is one past the end, so it is pulled back to a
    // real index.
    return std::min(*boundary, chars.size() - 1);
}

bool begin_text_selection(EditorState& state, IPoint client, FPoint p, bool shift, bool on_text,
                          EditorClock::time_point now) {
    // Counted before any early return, so a press that selects nothing still takes part in the
    // click count.
    const std::uint8_t clicks = count_clicks(state, client, now);
    TextLayer& layer = state.text_layer;
    if (!layer.chars || layer.lines.empty()) return false;
    if (on_text && (clicks == 2 || clicks == 3)) {
        // 4 screen pixels in image units: 2 image pixels at zoom 2.
        const auto k = char_under_point(layer, p, 4 / zoom_divisor(state));
        if (!k) return false;
        if (clicks == 2) select_word(layer, *k);
        else select_line(layer, *k);
        return false;
    }
    const auto b = nearest_boundary(layer, p.x, p.y);
    if (!b) return false;
    // The anchor stays put, so repeated Shift presses all extend from the same place. The
    // selection is finished at once and no gesture starts.
    if (shift && layer.anchor) {
        layer.selected = selection_range(layer, *layer.anchor, *b);
        layer.has_selection = !layer.selected.empty();
        return false;
    }
    // Must come before the new anchor is set, since clearing forgets the anchor.
    clear_text_selection(layer);
    layer.anchor = b;
    state.gesture = gestures::SelectText{*b, client};
    return true;
}

bool drag_text_selection(EditorState& state, IPoint client, FPoint p) {
    const auto* drag = std::get_if<gestures::SelectText>(&state.gesture);
    if (!drag) return false;
    const std::int64_t dx = std::int64_t{client.x} - drag->press.x, dy = std::int64_t{client.y} - drag->press.y;
    // Movement below 3 client pixels is ignored, so a slightly shaky click selects nothing: (2, 2)
    // gives 8 and is ignored, (3, 0) gives 9 and counts.
    if (dx * dx + dy * dy < 9) return false;
    const auto b = nearest_boundary(state.text_layer, p.x, p.y);
    if (!b) return false;
    // Recomputed in full from the pressed boundary, so the selection also shrinks when the pointer
    // comes back.
    state.text_layer.selected = selection_range(state.text_layer, drag->boundary, *b);
    return true;
}

void end_text_selection(EditorState& state) {
    state.text_layer.has_selection = !state.text_layer.selected.empty();
}

std::vector<FRect> selection_rects(const TextLayer& layer, const std::vector<std::size_t>& selected) {
    std::vector<FRect> rects;
    if (!layer.chars) return rects;
    const std::vector<OcrChar>& chars = *layer.chars;
    std::optional<FRect> open;
    std::size_t previous = 0;
    for (const std::size_t i : selected) {
        // Blanks are skipped, but uniting the boxes on either side covers the space between them.
        if (!is_word_char(layer, i)) continue;
        const FRect box = box_of(chars[i]);
        bool starts_new = !open;
        if (open) {
            const OcrChar& before = chars[previous];
            // With heights of 20 the limit is 18: a gap of 17 joins, 19 starts a new rectangle.
            starts_new = chars[i].line != before.line || chars[i].block != before.block ||
                         box.left - open->right > 0.9f * std::max(open->height(), box.height());
            // An unselected word character in between would otherwise be covered by the united
            // box. The binary search needs selected in ascending order.
            for (std::size_t j = previous + 1; j < i && !starts_new; ++j)
                starts_new = is_word_char(layer, j) && !std::binary_search(selected.begin(), selected.end(), j);
        }
        if (starts_new) {
            if (open) rects.push_back(*open);
            open = box;
        } else {
            open = unite(*open, box);
        }
        previous = i;
    }
    if (open) rects.push_back(*open);
    return rects;
}

std::optional<std::string> selected_text_for_copy(const TextLayer& layer) {
    if (!layer.chars || layer.lines.empty()) return std::nullopt;
    const std::vector<OcrChar>& chars = *layer.chars;
    std::vector<std::string> lines;
    std::string current;
    bool pending_blank = false;
    const OcrChar* previous = nullptr;
    // Trims by code point rather than byte, so white space encoded in several bytes is recognised.
    // A line of blanks alone adds nothing.
    const auto finish_line = [&] {
        const std::vector<std::uint32_t> cps = utf8_code_points(current);
        std::size_t begin = 0, end = cps.size();
        while (begin < end && is_unicode_white_space(cps[begin])) ++begin;
        while (end > begin && is_unicode_white_space(cps[end - 1])) --end;
        if (begin < end) {
            std::string trimmed;
            for (std::size_t i = begin; i < end; ++i) append_utf8(trimmed, cps[i]);
            lines.push_back(std::move(trimmed));
        }
        current.clear();
        pending_blank = false;
    };
    for (const std::size_t i : layer.selected) {
        if (i >= chars.size() || layer.hidden[i]) continue;
        const OcrChar& c = chars[i];
        if (previous && c.line != previous->line) finish_line();
        if (white(c)) {
            // The blank is only remembered, so a run of them becomes one space and leading ones
            // vanish.
            if (!current.empty()) pending_blank = true;
        } else {
            if (!current.empty() && (pending_blank || (previous && c.block != previous->block))) current.push_back(' ');
            pending_blank = false;
            append_utf8(current, c.ch);
        }
        previous = &c;
    }
    // No line change follows the last character, so its line is closed here.
    finish_line();
    if (lines.empty()) return std::nullopt;
    std::string text = lines.front();
    for (std::size_t i = 1; i < lines.size(); ++i) text += "\n" + lines[i];
    return text;
}

std::string copied_text_status(std::string_view copied) {
    // Counts separators plus one: "a\nb" gives 2.
    const std::size_t lines = static_cast<std::size_t>(std::count(copied.begin(), copied.end(), '\n')) + 1;
    return lines == 1 ? "Text copied" : "Copied " + std::to_string(lines) + " lines of text";
}

}  // namespace zorvek
