// Changes to the editor's document and their undo and redo: every change
// pushes a snapshot of the state before it, at most UNDO_LIMIT on each stack.
#pragma once
#include <cstddef>

#include "editor/model/annotation.hpp"

namespace zorvek {

struct EditorState;

inline constexpr std::size_t UNDO_LIMIT = 64;

// Records the annotations and image before a change; drops the oldest past the
// limit and empties the redo stack.
void push_undo_snapshot(EditorState& state);

// Adds a new annotation on top and selects it (one undoable change); its colour
// goes to the front of the recent colours, except for a Blur.
void add_annotation(EditorState& state, Annotation annotation);

// Inserts at `index` (clamped to the list length); no snapshot, no selection change.
void insert_annotation(EditorState& state, std::size_t index, Annotation annotation);

struct UndoRedoResult {
    bool stepped = false;        // a snapshot was taken off the source stack
    bool image_changed = false;  // the image is another one now
    bool gesture_dropped = false;  // a running gesture was cancelled: release the mouse capture
};

// One step back (or forward with `redo`). The text being typed is committed
// first. When the image changed, the caller drops the scaled-image cache,
// refits the view and starts OCR of the new image.
UndoRedoResult undo_redo(EditorState& state, bool redo);

}  // namespace zorvek
