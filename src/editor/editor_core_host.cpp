/*
 * Joins the editor's free functions to the window that hosts them. Most methods let the function
 * of the same name change the state, then do the window's part: redraw, capture the mouse, run or
 * stop the caret blink, or show a status. The return values of those functions decide which of
 * these follow. The popover methods also report whether the mouse event was used up, and an armed
 * eyedropper takes events before the popover does.
 */
#include "editor/editor_core_host.hpp"

#include <variant>

#include "editor/model/blur.hpp"
#include "editor/popover.hpp"
#include "editor/save_copy.hpp"
#include "editor/text_edit.hpp"
#include "editor/textsel/text_selection.hpp"

namespace zorvek {

std::uint8_t CoreEditorHost::count_clicks(EditorState& state, IPoint client) {
    // The qualifier is needed: inside the class the plain name finds this method, not the free
    // function. The same holds for the other calls written this way.
    return zorvek::count_clicks(state, client, now());
}

void CoreEditorHost::begin_text_edit(EditorState& state, std::size_t index, std::optional<FPoint> at) {
    // The caret restarts only when editing really began.
    if (zorvek::begin_text_edit(state, measurer(), index, at)) restart_caret(state, *this);
}

void CoreEditorHost::new_text_at(EditorState& state, FPoint at) {
    zorvek::new_text_at(state, at);
    restart_caret(state, *this);
}

void CoreEditorHost::move_caret_to(EditorState& state, FPoint at) {
    if (!state.text_edit) return;
    TextEdit& t = *state.text_edit;
    t.caret = caret_from_point(measurer(), t.text, t.size, t.font_index, t.bold != 0, t.position, at);
}

void CoreEditorHost::edit_typed_text(EditorState& state, TextEditOp op, std::string_view inserted) {
    zorvek::edit_typed_text(state, op, inserted);
}

void CoreEditorHost::begin_text_selection(EditorState& state, IPoint client, FPoint image, bool shift, bool on_text) {
    // The mouse is captured only when a selection began, but the canvas is redrawn in both cases.
    if (zorvek::begin_text_selection(state, client, image, shift, on_text, now())) set_capture();
    invalidate_canvas();
}

void CoreEditorHost::drag_text_selection(EditorState& state, const gestures::SelectText&, IPoint client,
                                         FPoint image) {
    if (zorvek::drag_text_selection(state, client, image)) invalidate_canvas();
}

void CoreEditorHost::end_text_selection(EditorState& state) {
    zorvek::end_text_selection(state);
    invalidate_canvas();
}

bool CoreEditorHost::copy_selected_text(EditorState& state) {
    const TextLayer& layer = state.text_layer;
    if (!layer.chars || layer.lines.empty()) return false;
    const std::optional<std::string> text = selected_text_for_copy(layer);
    if (!text) return false;
    // A failed write still returns true, because there was a text to copy and the user has been
    // told; false is kept for having nothing to copy.
    if (const auto error = set_clipboard_text(*text)) {
        show_error_box("Clipboard write failed: " + *error);
        return true;
    }
    show_status(state, *this, copied_text_status(*text));
    return true;
}

void CoreEditorHost::blur_selected_text(EditorState& state) {
    // Without a blurred text there is neither a status nor a redraw.
    if (!zorvek::blur_selected_text(state)) return;
    show_status(state, *this, TEXT_BLURRED_STATUS);
    invalidate();
}

void CoreEditorHost::rebuild_blur_patch(EditorState& state, std::size_t index) { zorvek::rebuild_blur_patch(state, index); }

bool CoreEditorHost::popover_press(EditorState& state, IPoint client) {
    // Taken once, so that all the steps below test the press against the same layout even if one
    // of them closes the popover.
    const ChromeLayout chrome = layout();
    if (state.eyedropper_armed) {
        eyedropper_press(state, chrome, client);
        invalidate();
        return true;
    }
    // Remembered up front because the calls below can open or close the field; the caret then
    // restarts only for a field this press opened.
    const bool was_typing_hex = state.hex_input.has_value();
    if (was_typing_hex) hex_input_before_press(state, chrome, client);
    const PopoverPress press = zorvek::popover_press(state, chrome, client);
    if (state.hex_input && !was_typing_hex) restart_caret(state, *this);
    // Checked after both calls, when it is settled whether a field or a typed text still needs the
    // caret.
    if (!caret_needed(state)) stop_caret_blink();
    switch (press) {
        case PopoverPress::NotOpen: return false;
        // Closing by a press outside returns false, which leaves that press to the caller, while
        // closing on the button uses it up.
        case PopoverPress::ClosedOutside: invalidate(); return false;
        case PopoverPress::ClosedOnButton: invalidate(); return true;
        case PopoverPress::Inside: break;
    }
    // Only a press that began a drag needs the mouse beyond the window's edge; other presses
    // inside are just redrawn.
    if (std::holds_alternative<gestures::PopoverDrag>(state.gesture)) set_capture();
    invalidate();
    return true;
}

bool CoreEditorHost::popover_mouse_move(EditorState& state, IPoint client) {
    if (state.eyedropper_armed) {
        eyedropper_move(state, client);
        invalidate();
        return true;
    }
    // Hovering never uses up the move, so the result stays false even when the highlight changed.
    if (state.popover_open && update_popover_hover(state, layout(), client)) invalidate();
    return false;
}

void CoreEditorHost::popover_drag(EditorState& state, const gestures::PopoverDrag&, IPoint client) {
    popover_drag_move(state, layout(), client);
    invalidate();
}

void CoreEditorHost::end_popover_drag(EditorState& state, const gestures::PopoverDrag& drag) {
    zorvek::end_popover_drag(state, drag.item);
}

void CoreEditorHost::end_hex_input(EditorState& state, bool apply) {
    // The caret is touched only when the call reports true, while the redraw below happens in any
    // case.
    if (zorvek::end_hex_input(state, apply)) {
        // A text typed before the field took the keyboard keeps its caret.
        if (caret_needed(state)) restart_caret(state, *this);
        else stop_caret_blink();
    }
    invalidate();
}

}  // namespace zorvek
