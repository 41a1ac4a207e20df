/*
 * Keeps the document's history as two bounded stacks of snapshots, each holding the annotation
 * list and the image. A change pushes its snapshot before touching the annotations, because the
 * snapshot copies whatever the state holds at that moment. undo_redo takes the top of one stack as
 * the new state and puts the replaced state on the other stack.
 */
#include "editor/model/history.hpp"

#include <algorithm>
#include <utility>

#include "editor/chrome/color.hpp"
#include "editor/editor_state.hpp"
#include "editor/text_edit.hpp"
#include "editor/textsel/text_layer.hpp"

namespace zorvek {

namespace {

void push_bounded(std::vector<UndoSnapshot>& stack, UndoSnapshot snapshot) {
    // With 64 entries the erase count is 64 - 64 + 1 = 1, leaving 63 before the push.
    if (stack.size() >= UNDO_LIMIT) stack.erase(stack.begin(), stack.begin() + (stack.size() - UNDO_LIMIT + 1));
    stack.push_back(std::move(snapshot));
}

}  // namespace

void push_undo_snapshot(EditorState& state) {
    push_bounded(state.undo_stack, {state.annotations, state.image});
    state.redo_stack.clear();
}

void add_annotation(EditorState& state, Annotation annotation) {
    push_undo_snapshot(state);
    if (const auto color = annotation_color(annotation)) add_recent_color(state.recent_colors, *color);
    state.annotations.push_back(std::move(annotation));
    state.selection = state.annotations.size() - 1;
    ++state.change_counter;
    refresh_text_layer(state);
}

void insert_annotation(EditorState& state, std::size_t index, Annotation annotation) {
    index = std::min(index, state.annotations.size());
    state.annotations.insert(state.annotations.begin() + static_cast<std::ptrdiff_t>(index), std::move(annotation));
}

UndoRedoResult undo_redo(EditorState& state, bool redo) {
    // Comes before the empty test, so a snapshot recorded by the commit already counts for this
    // step.
    commit_text(state);
    std::vector<UndoSnapshot>& source = redo ? state.redo_stack : state.undo_stack;
    std::vector<UndoSnapshot>& other = redo ? state.undo_stack : state.redo_stack;
    if (source.empty()) return {};
    UndoSnapshot snapshot = std::move(source.back());
    source.pop_back();
    // The annotations can be moved out because they are replaced below; the image is still needed
    // for the comparison.
    push_bounded(other, {std::move(state.annotations), state.image});

    UndoRedoResult result;
    result.stepped = true;
    result.image_changed = snapshot.image != state.image;
    state.image = std::move(snapshot.image);
    state.annotations = std::move(snapshot.annotations);
    // The selection is an index into the replaced list and could now name another annotation or
    // none.
    state.selection.reset();
    state.hover.reset();
    result.gesture_dropped = !gesture_is_idle(state.gesture);
    state.gesture = gestures::Idle{};
    state.crop_rect.reset();
    state.text_layer.selected.clear();
    state.text_layer.anchor.reset();
    state.text_layer.has_selection = false;
    ++state.change_counter;
    refresh_text_layer(state);
    return result;
}

}  // namespace zorvek
