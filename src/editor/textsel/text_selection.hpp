// Selecting recognised text like text in a document: the boundary nearest a
// point, the range between two boundaries (which keeps to one column when it
// crosses lines), word, line and drag selection, the highlight rectangles of
// a selection, and the text a copy puts on the clipboard.
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "editor/editor_state.hpp"
#include "editor/textsel/text_layer.hpp"

namespace zorvek {

// A character that can be selected and is not white space.
bool is_word_char(const TextLayer& layer, std::size_t index);

// The character boundary nearest an image point: in the nearest line with a
// visible character, the first visible character whose centre lies right of
// x, or the line's end.
std::optional<std::size_t> nearest_boundary(const TextLayer& layer, float x, float y);

// The visible characters between two boundaries. Within one line that is all
// of them; across lines only the blocks standing under or over the blocks at
// the two ends, so a neighbouring column is not swept in.
std::vector<std::size_t> selection_range(const TextLayer& layer, std::size_t a, std::size_t b);

// The word character whose box, grown by `grow` image pixels, holds the
// point (the smallest such box); else the character at the nearest boundary.
std::optional<std::size_t> char_under_point(const TextLayer& layer, FPoint image_point, float grow);

// A press of the Select tool on text: counts the click; a double click on
// text selects a word, a triple click a line; Shift extends from the anchor;
// otherwise a drag selection starts at the nearest boundary. True when the
// SelectText gesture started (the window captures the mouse).
bool begin_text_selection(EditorState& state, IPoint client, FPoint image_point, bool shift, bool on_text,
                          EditorClock::time_point now);
// A move of the SelectText gesture; true when the selection was recomputed
// (the canvas and the status strip repaint).
bool drag_text_selection(EditorState& state, IPoint client, FPoint image_point);
// Its release (or lost capture): the selection is finished.
void end_text_selection(EditorState& state);

// One rectangle (image pixels) per run of selected text: a run breaks at a
// new line or block, at an unselected word character, and at a wide gap.
std::vector<FRect> selection_rects(const TextLayer& layer, const std::vector<std::size_t>& selected);

// The selected text as a copy gives it: one line of text per OCR line, one
// blank between words and between separately detected pieces, trimmed; none
// when nothing but blanks is selected (the image is copied instead).
std::optional<std::string> selected_text_for_copy(const TextLayer& layer);

// "Text copied", or "Copied {n} lines of text".
std::string copied_text_status(std::string_view copied);

}  // namespace zorvek
