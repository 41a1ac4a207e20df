#include "editor/text_edit.hpp"

#include <algorithm>
#include <utility>

#include "editor/editor_state.hpp"
#include "editor/model/history.hpp"
#include "text.hpp"

namespace zorvek {

namespace {

bool is_blank(std::string_view text) {
    for (const std::uint32_t cp : utf8_code_points(text))
        if (!is_unicode_white_space(cp)) return false;
    return true;
}

}  // namespace

bool commit_text(EditorState& state) {
    if (!state.text_edit) return false;
    TextEdit edit = std::move(*state.text_edit);
    state.text_edit.reset();
    while (!edit.text.empty() && edit.text.back() == '\n') edit.text.pop_back();

    const bool blank = is_blank(edit.text);
    ann::Text typed{edit.text, edit.position, edit.color, edit.size, edit.bold, edit.font_index};
    if (!blank && !edit.edited) {
        add_annotation(state, std::move(typed));
        return true;
    }
    if (edit.edited) {
        const std::size_t k = std::min(edit.edited->index, state.annotations.size());
        if (!blank && edit.edited->original == typed) {
            insert_annotation(state, k, std::move(typed));
            state.selection = k;
        } else {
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
