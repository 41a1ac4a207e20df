/*
 * Runs one text being typed, from the click that opens it to its commit into the annotation list.
 * The open text lives in state.text_edit as UTF-8 with a caret counted in code points; on_char and
 * edit_typed_text change it through TypedChars, which decodes it, edits it and writes it back.
 * Reopening an existing annotation takes it out of the list but keeps the original and its index,
 * so that commit_text can put it back, replace it or delete it. Both functions that open a text
 * commit the previous one first, because the state holds only one.
 */
#include "editor/text_edit.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "editor/model/history.hpp"
#include "editor/popover.hpp"
#include "editor/textsel/text_layer.hpp"
#include "base/text.hpp"

namespace zorvek {

namespace {

// An empty text counts as blank too, since the loop then finds nothing to object to.
bool is_blank(std::string_view text) {
    for (const std::uint32_t cp : utf8_code_points(text))
        if (!is_unicode_white_space(cp)) return false;
    return true;
}

std::u32string decode(std::string_view text) {
    const std::vector<std::uint32_t> cps = utf8_code_points(text);
    return {cps.begin(), cps.end()};
}

std::string encode(std::u32string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char32_t c : text) append_utf8(out, c);
    return out;
}

bool white(char32_t c) { return is_unicode_white_space(c); }

// The typed text as characters, edited in place and written back.
class TypedChars {
public:
    explicit TypedChars(TextEdit& edit) : edit_(edit), chars_(decode(edit.text)) {
        // The caret may lie past the end of the decoded text; clamping it here lets the methods
        // below use it as a valid index.
        edit_.caret = std::min(edit_.caret, chars_.size());
    }
    std::u32string_view chars() const { return chars_; }
    std::size_t caret() const { return edit_.caret; }
    void move_to(std::size_t position) { edit_.caret = std::min(position, chars_.size()); }
    // Needs from <= to, because the length is an unsigned difference. The caret ends up where the
    // removed characters began.
    void erase(std::size_t from, std::size_t to) {
        chars_.erase(from, to - from);
        edit_.caret = from;
        edit_.text = encode(chars_);
    }
    void insert(std::u32string_view text) {
        chars_.insert(edit_.caret, text);
        edit_.caret += text.size();
        edit_.text = encode(chars_);
    }

private:
    // A reference to the caller's TextEdit, which must outlive this object; chars_ is a decoded
    // copy that each change encodes back in full.
    TextEdit& edit_;
    std::u32string chars_;
};

}  // namespace

std::uint8_t count_clicks(EditorState& state, IPoint client, EditorClock::time_point now) {
    std::uint8_t count = 1;
    if (state.last_click) {
        // A time before the last click counts as no time passed.
        const auto elapsed = std::max(now - state.last_click->at, EditorClock::duration::zero());
        const bool in_time = elapsed <= std::chrono::milliseconds(state.double_click.time_ms);
        // Widening to 64 bits keeps the coordinate difference from overflowing. The distance is
        // taken from the previous click, not from the first one of the run.
        const bool near = std::abs(std::int64_t{client.x} - state.last_click->point.x) <= state.double_click.cx &&
                          std::abs(std::int64_t{client.y} - state.last_click->point.y) <= state.double_click.cy;
        // A fourth quick click stays at 3 and does not start again at 1.
        if (in_time && near) count = static_cast<std::uint8_t>(std::min(state.click_count + 1, 3));
    }
    state.last_click = ClickRecord{now, client};
    state.click_count = count;
    return count;
}

void new_text_at(EditorState& state, FPoint p) {
    commit_text(state);
    TextEdit edit;
    // The position is the top of the line, so half the font size is taken off: with size 20, a
    // click at y = 100 gives a top of 90.
    edit.position = {p.x, p.y - state.font_size / 2};
    edit.color = state.color;
    edit.size = state.font_size;
    edit.bold = state.bold ? 1 : 0;
    edit.font_index = state.font_index;
    state.text_edit = std::move(edit);
    state.selection.reset();
    state.caret_visible = true;
}

bool begin_text_edit(EditorState& state, const TextMeasurer& measurer, std::size_t index,
                     std::optional<FPoint> image_point) {
    commit_text(state);
    // Tested only after the commit above, which can itself add to the list or put an annotation
    // back into it.
    if (index >= state.annotations.size() || !std::holds_alternative<ann::Text>(state.annotations[index])) return false;
    ann::Text text = std::get<ann::Text>(std::move(state.annotations[index]));
    state.annotations.erase(state.annotations.begin() + static_cast<std::ptrdiff_t>(index));
    TextEdit edit;
    // The caret and the fields below are taken from the annotation before it is moved into
    // edit.edited, which leaves it without its text.
    edit.caret = image_point ? caret_from_point(measurer, text.text, text.size, text.font_index, text.bold != 0,
                                                text.position, *image_point)
                             : utf8_code_points(text.text).size();
    edit.text = text.text;
    edit.position = text.position;
    edit.color = text.color;
    edit.size = text.size;
    edit.bold = text.bold;
    edit.font_index = text.font_index;
    edit.edited = EditedText{index, std::move(text)};
    state.text_edit = std::move(edit);
    state.selection.reset();
    state.hover.reset();
    ++state.change_counter;
    state.caret_visible = true;
    return true;
}

std::size_t caret_from_point(const TextMeasurer& measurer, std::string_view text, float size,
                             std::uint8_t font_index, bool bold, FPoint position, FPoint p) {
    std::vector<std::string_view> lines;
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    // Each line is `size` high: with size 20 and the text at y = 100, a point at y = 145 gives
    // floor(2.25) = 2, the third line.
    const float row = std::floor((p.y - position.y) / size);
    const std::size_t last = lines.size() - 1;
    const std::size_t l = !(row > 0) ? 0 : row >= static_cast<float>(last) ? last : static_cast<std::size_t>(row);
    std::size_t base = 0;
    // The extra 1 stands for the newline that the split removed: in "ab\ncd" the second line
    // starts at 2 + 1 = 3.
    for (std::size_t i = 0; i < l; ++i) base += utf8_code_points(lines[i]).size() + 1;

    const std::string_view line = lines[l];
    const std::vector<std::uint32_t> cps = utf8_code_points(line);
    const float target = p.x - position.x;
    std::size_t best = 0;
    float best_distance = INFINITY;
    bool have_font = true;
    std::string prefix;
    // Tries each caret place from before the first character to after the last, measuring the
    // whole prefix up to it.
    for (std::size_t j = 0; j <= cps.size(); ++j) {
        if (j > 0) append_utf8(prefix, cps[j - 1]);
        std::optional<float> width;
        if (have_font) width = measurer.measure_line(font_index, bold, prefix, size);
        if (!width) {
            // After one failed measurement the remaining widths are estimated at half the size per
            // character, so 3 characters at size 20 count as 30.
            have_font = false;
            width = static_cast<float>(j) * size * 0.5f;
        }
        const float distance = std::abs(*width - target);
        // The strict comparison keeps the leftmost place when two are equally near.
        if (distance < best_distance) {
            best_distance = distance;
            best = j;
        }
    }
    return base + best;
}

// Goes back over white space first and then over the word: in "ab cd " position 6 moves to 5 and
// then to 3.
std::size_t word_start_before(std::u32string_view text, std::size_t p) {
    p = std::min(p, text.size());
    while (p > 0 && white(text[p - 1])) --p;
    while (p > 0 && !white(text[p - 1])) --p;
    return p;
}

// Leaves the current word and the blanks after it, but stops before a newline, so the result stays
// on the same line. In "ab  cd" position 0 gives 4.
std::size_t word_end_after(std::u32string_view text, std::size_t p) {
    p = std::min(p, text.size());
    while (p < text.size() && !white(text[p])) ++p;
    while (p < text.size() && white(text[p]) && text[p] != U'\n') ++p;
    return p;
}

std::size_t line_start(std::u32string_view text, std::size_t p) {
    p = std::min(p, text.size());
    // The search begins one before p, so a caret standing right before a newline still belongs to
    // the line which that newline ends. For p = 0 the subtraction would wrap around and search the
    // whole text.
    const std::size_t newline = p == 0 ? std::u32string_view::npos : text.rfind(U'\n', p - 1);
    return newline == std::u32string_view::npos ? 0 : newline + 1;
}

std::size_t line_end(std::u32string_view text, std::size_t p) {
    const std::size_t newline = text.find(U'\n', std::min(p, text.size()));
    return newline == std::u32string_view::npos ? text.size() : newline;
}

std::size_t caret_up(std::u32string_view text, std::size_t p) {
    const std::size_t start = line_start(text, p);
    if (start == 0) return 0;
    const std::size_t column = std::min(p, text.size()) - start;
    const std::size_t previous_start = line_start(text, start - 1);
    // start - 1 is the newline that ends the previous line, hence the furthest place on it. In
    // "ab\ncdef" position 6 is column 3, and min(2, 0 + 3) gives 2.
    return std::min(start - 1, previous_start + column);
}

std::size_t caret_down(std::u32string_view text, std::size_t p) {
    const std::size_t end = line_end(text, p);
    if (end == text.size()) return text.size();
    const std::size_t column = std::min(p, text.size()) - line_start(text, p);
    // end + 1 is the first place of the next line. In "abcd\nef" position 4 is column 4, and
    // min(7, 5 + 4) gives 7.
    return std::min(line_end(text, end + 1), end + 1 + column);
}

std::string normalize_pasted_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // Working byte by byte is fine for UTF-8, because CR, LF and tab never occur inside a
    // multi-byte character.
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r') {
            out.push_back('\n');
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else if (c == '\t') {
            out.append(4, ' ');
        } else {
            out.push_back(c);
        }
    }
    return out;
}

bool on_char(EditorState& state, char16_t unit) {
    if (state.hex_input) return hex_input_on_char(state, unit);
    if (!state.text_edit) return false;
    if (unit < 32 || unit == 127) return false;
    char32_t c = unit;
    if (unit >= 0xD800 && unit <= 0xDBFF) {
        // Nothing is inserted for the first half of a pair, so the call reports no change and
        // waits for the second.
        state.pending_high_surrogate = unit;
        return false;
    }
    // A high surrogate is only kept for the very next unit: any other unit
    // drops it, so a stray half can never pair with a later low surrogate.
    const std::optional<char16_t> high = std::exchange(state.pending_high_surrogate, std::nullopt);
    if (unit >= 0xDC00 && unit <= 0xDFFF) {
        if (!high) return false;
        // Each half carries ten bits: D83D and DE00 give 0x10000 + 0x3D * 1024 + 0x200 = 0x1F600.
        c = 0x10000 + (char32_t{*high} - 0xD800) * 1024 + (char32_t{unit} - 0xDC00);
    }
    TypedChars(*state.text_edit).insert(std::u32string_view(&c, 1));
    state.caret_visible = true;
    return true;
}

void edit_typed_text(EditorState& state, TextEditOp op, std::string_view inserted) {
    if (!state.text_edit) return;
    TypedChars typed(*state.text_edit);
    // This view points into the characters held by `typed`, so it must not be used after an erase
    // or insert.
    const std::u32string_view text = typed.chars();
    const std::size_t caret = typed.caret(), end = text.size();
    switch (op) {
        // The subtraction is skipped at 0, where the unsigned caret would wrap to a huge value and
        // be clamped to the end. Right needs no such test, as move_to clamps it.
        case TextEditOp::Left: typed.move_to(caret - (caret > 0)); break;
        case TextEditOp::Right: typed.move_to(caret + 1); break;
        case TextEditOp::WordLeft: typed.move_to(word_start_before(text, caret)); break;
        case TextEditOp::WordRight: typed.move_to(word_end_after(text, caret)); break;
        case TextEditOp::Up: typed.move_to(caret_up(text, caret)); break;
        case TextEditOp::Down: typed.move_to(caret_down(text, caret)); break;
        case TextEditOp::LineStart: typed.move_to(line_start(text, caret)); break;
        case TextEditOp::LineEnd: typed.move_to(line_end(text, caret)); break;
        case TextEditOp::TextStart: typed.move_to(0); break;
        case TextEditOp::TextEnd: typed.move_to(end); break;
        case TextEditOp::DeleteBack:
            if (caret > 0) typed.erase(caret - 1, caret);
            break;
        case TextEditOp::DeleteWordBack:
            if (caret > 0) typed.erase(word_start_before(text, caret), caret);
            break;
        case TextEditOp::DeleteForward:
            if (caret < end) typed.erase(caret, caret + 1);
            break;
        case TextEditOp::DeleteWordForward:
            if (caret < end) typed.erase(caret, word_end_after(text, caret));
            break;
        case TextEditOp::Insert: typed.insert(decode(inserted)); break;
    }
    state.caret_visible = true;
}

bool commit_text(EditorState& state) {
    if (!state.text_edit) return false;
    // The text is moved out and the editor closed before the list is touched, so the functions
    // called below see a state without an open text.
    TextEdit edit = std::move(*state.text_edit);
    state.text_edit.reset();
    state.pending_high_surrogate.reset();
    while (!edit.text.empty() && edit.text.back() == '\n') edit.text.pop_back();

    const bool blank = is_blank(edit.text);
    ann::Text typed{edit.text, edit.position, edit.color, edit.size, edit.bold, edit.font_index};
    if (!blank && !edit.edited) {
        add_annotation(state, std::move(typed));
        return true;
    }
    if (edit.edited) {
        // The list may have become shorter since the annotation was taken out, so the index is
        // limited to its end.
        const std::size_t k = std::min(edit.edited->index, state.annotations.size());
        // An unchanged text goes back to its place without an undo step.
        if (!blank && edit.edited->original == typed) {
            insert_annotation(state, k, std::move(typed));
            state.selection = k;
        } else {
            // The original goes back first so that the undo snapshot is taken of the list as it
            // was before the edit. Replacing or erasing it earlier would leave undo without the
            // old text.
            insert_annotation(state, k, std::move(edit.edited->original));
            push_undo_snapshot(state);
            if (blank) {
                state.annotations.erase(state.annotations.begin() + static_cast<std::ptrdiff_t>(k));
                state.selection.reset();
            } else {
                state.annotations[k] = std::move(typed);
                state.selection = k;
            }
        }
    }
    ++state.change_counter;
    refresh_text_layer(state);
    return true;
}

}  // namespace zorvek
