// The editor's keyboard and the commands behind its chrome buttons: key
// dispatch by what is being typed and by the modifiers, the Esc chain that
// works outward, deleting and nudging the selection, tool changes, undo and
// redo with their follow-ups, and the filters for pasted text.
#pragma once
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "editor/editor_host.hpp"
#include "vkey.hpp"

namespace zorvek {

// Quick arrow presses within this time of each other make one undo step.
inline constexpr auto NUDGE_SNAPSHOT_WINDOW = std::chrono::milliseconds(900);
inline constexpr float NUDGE_STEP = 1.0f;        // image pixels; 10 with Shift
inline constexpr float NUDGE_PAN_STEP = 12.0f;   // client pixels per step without a selection

// WM_KEYDOWN and WM_SYSKEYDOWN.
struct KeyDown {
    std::uint32_t vk = 0;
    Modifiers mods;
};

enum class KeyResult : std::uint8_t {
    PassOn,          // to DefWindowProcW (WM_CHAR, Alt+F4 and the like)
    Handled,         // the window has been invalidated
    HandledQuietly,  // nothing to repaint
};

// The one keyboard handler of the window. A key that changes the drawing
// while a pointer gesture runs ends that gesture first (as a lost capture
// would) and then acts.
KeyResult on_key_down(EditorState& state, EditorHost& host, const KeyDown& key);

// The command of a chrome button (the same ids as the buttons); the window
// is invalidated afterwards.
void run_chrome_command(EditorState& state, EditorHost& host, ChromeButton button);

// The tool of a letter key (V P R O L A T C), if any.
std::optional<Tool> tool_for_key(std::uint32_t vk);

// Changes the tool: typing ends; leaving Crop drops the crop rectangle,
// leaving Select drops the selections; the popover closes.
void select_tool(EditorState& state, EditorHost& host, Tool tool);

// Esc: cancels the running gesture, else closes the popover, leaves the crop
// tool, clears selected text, returns to Select, deselects, and only then
// closes the editor.
void handle_escape(EditorState& state, EditorHost& host);

// Removes the selected annotation as one undoable change; false when none was selected.
bool delete_selection(EditorState& state);

// One arrow step: moves the selected annotation (presses within 0.9 s share
// one undo step), else the crop rectangle in the Crop tool, else pans.
void nudge(EditorState& state, EditorHost& host, float dx, float dy);

// Undo or redo, then what a changed image needs: refit, a new scaled copy, OCR.
void run_undo_redo(EditorState& state, EditorHost& host, bool redo);

}  // namespace zorvek
