// The end of typing a text annotation: the typed text becomes an undoable
// change, goes back unchanged, or (when blank) adds or deletes nothing else.
#pragma once

namespace zorvek {

struct EditorState;

// Commits `text_edit` when a text is being typed; true when one was (the
// window then stops the caret blink).
bool commit_text(EditorState& state);

}  // namespace zorvek
