// Text annotations being typed: counting single, double and triple clicks,
// opening a new or an existing text, placing the caret, typed characters,
// the editing keys and paste, and the commit that turns the typed text into
// an undoable change (or into nothing, for a blank text).
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "editor/editor_state.hpp"
#include "editor/model/text_metrics.hpp"

namespace zorvek {

// Editing operations on the text being typed, bound to keys by the keyboard
// handler; `Insert` puts text at the caret and moves the caret past it.
enum class TextEditOp : std::uint8_t {
    Left,
    Right,
    WordLeft,
    WordRight,
    Up,
    Down,
    LineStart,
    LineEnd,
    TextStart,
    TextEnd,
    DeleteBack,
    DeleteWordBack,
    DeleteForward,
    DeleteWordForward,
    Insert,
};

// Counts a press at a client point as the 1st, 2nd or 3rd click of a run
// (by the state's double-click rule) and records it.
std::uint8_t count_clicks(EditorState& state, IPoint client, EditorClock::time_point now);

// Commits any text being typed, then opens a new empty one whose first line
// is vertically centred on the image point.
void new_text_at(EditorState& state, FPoint image_point);

// Commits any text being typed, then reopens the Text annotation at `index`
// (taken out of the list) with the caret at the point, or at the end without
// one. False when `index` names no Text annotation.
bool begin_text_edit(EditorState& state, const TextMeasurer& measurer, std::size_t index,
                     std::optional<FPoint> image_point);

// The character index nearest to an image point in a text laid out at
// `position` with line height `size`.
std::size_t caret_from_point(const TextMeasurer& measurer, std::string_view text, float size,
                             std::uint8_t font_index, bool bold, FPoint position, FPoint image_point);

// Positions in a text as character indices ("\n" counts one).
std::size_t word_start_before(std::u32string_view text, std::size_t position);
std::size_t word_end_after(std::u32string_view text, std::size_t position);
std::size_t line_start(std::u32string_view text, std::size_t position);
std::size_t line_end(std::u32string_view text, std::size_t position);
// The same column on the previous (next) line, at most that line's end; the
// start (end) of the text from the first (last) line.
std::size_t caret_up(std::u32string_view text, std::size_t position);
std::size_t caret_down(std::u32string_view text, std::size_t position);

// Pasted text: CR LF and lone CRs become LF, each tab four blanks.
std::string normalize_pasted_text(std::string_view text);

// WM_CHAR while a text is typed or the hex colour field is active: one UTF-16
// unit. True when something changed (the window then repaints: the whole
// client area for the hex field, else the canvas).
bool on_char(EditorState& state, char16_t unit);

// One editing operation on the text being typed (nothing when none is);
// the caret shows at once.
void edit_typed_text(EditorState& state, TextEditOp op, std::string_view inserted = {});

// Whether the caret blinks: a text or the hex field is being typed. The window
// keeps its caret timer running exactly while this holds.
inline bool caret_needed(const EditorState& state) { return state.text_edit.has_value() || state.hex_input.has_value(); }

// Commits `text_edit` when a text is being typed; true when one was (the
// window then stops the caret blink).
bool commit_text(EditorState& state);

}  // namespace zorvek
