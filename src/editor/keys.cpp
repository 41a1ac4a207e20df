/*
 * Turns a key press into an editor action by offering it to one handler at a time: Esc for an
 * armed eyedropper first, then the hex field, then a text being typed, and last the Ctrl shortcuts
 * or the plain keys. The first handler that applies decides alone, and its result tells the window
 * whether the key was used or goes on to the system. Many shortcuts end in the same functions as
 * the toolbar buttons, so a key and its button behave alike. A gesture still held by the mouse is
 * ended before a key may alter the annotations under it.
 */
#include "editor/keys.hpp"

#include <utility>

#include "editor/crop.hpp"
#include "editor/gestures.hpp"
#include "editor/model/history.hpp"
#include "editor/popover.hpp"
#include "editor/save_copy.hpp"
#include "editor/text_edit.hpp"
#include "editor/view.hpp"
#include "base/text.hpp"

namespace zorvek {

namespace {

// An index past the end counts as no selection, so callers may index the annotations with the
// result unchecked. With 3 annotations, a selection of 3 gives none.
std::optional<std::size_t> valid_selection(const EditorState& state) {
    if (state.selection && *state.selection < state.annotations.size()) return state.selection;
    return std::nullopt;
}

KeyResult handled(EditorHost& host) {
    host.invalidate();
    return KeyResult::Handled;
}

// Ctrl held, nothing typed (or a Ctrl key the typed text does not use).
KeyResult ctrl_key(EditorState& state, EditorHost& host, const KeyDown& key) {
    switch (key.vk) {
        // Ctrl+Enter takes the path of the Done button, so the window closes only if the save
        // succeeds.
        case VKEY_RETURN: run_chrome_command(state, host, ChromeButton::Done); break;
        case '0':
        case VKEY_NUMPAD0: fit_to_window(state, host.layout()); break;
        case '1':
        case VKEY_NUMPAD1: actual_size(state, host.layout()); break;
        case 'A': select_all_text(state); break;
        case 'C':
            // Selected text wins; the whole image is copied only when the host reports that it
            // copied no text.
            if (!host.copy_selected_text(state)) copy_image(state, host);
            break;
        case 'S': run_chrome_command(state, host, ChromeButton::Save); break;
        case 'Y': run_undo_redo(state, host, true); break;
        // Shift turns undo into redo, so Ctrl+Shift+Z equals Ctrl+Y.
        case 'Z': run_undo_redo(state, host, key.mods.shift); break;
        case VKEY_ADD:
        case VKEY_OEM_PLUS: zoom_by(state, host.layout(), ZOOM_IN_STEP); break;
        case VKEY_SUBTRACT:
        case VKEY_OEM_MINUS: zoom_by(state, host.layout(), ZOOM_OUT_STEP); break;
        default: return KeyResult::PassOn;
    }
    return handled(host);
}

// Nothing typed, Ctrl up.
KeyResult plain_key(EditorState& state, EditorHost& host, const KeyDown& key) {
    const float step = key.mods.shift ? 10 * NUDGE_STEP : NUDGE_STEP;
    switch (key.vk) {
        case VKEY_BACK:
        case VKEY_DELETE:
            // One press removes one thing: the selected annotation if there is one, otherwise the
            // text selection. With neither, the key is passed on.
            if (delete_selection(state)) return handled(host);
            if (!state.text_layer.selected.empty()) {
                clear_text_selection(state.text_layer);
                return handled(host);
            }
            return KeyResult::PassOn;
        case VKEY_RETURN:
            // A pending crop rectangle takes Enter first. With the Crop tool but no rectangle, the
            // test fails and a selected Text annotation may still open for editing.
            if (state.tool == Tool::Crop && state.crop_rect) {
                apply_crop(state, host);
                return handled(host);
            }
            if (const auto index = valid_selection(state);
                index && std::holds_alternative<ann::Text>(state.annotations[*index])) {
                host.begin_text_edit(state, *index, std::nullopt);
                return handled(host);
            }
            return KeyResult::PassOn;
        case VKEY_ESCAPE: handle_escape(state, host); return handled(host);
        case VKEY_SPACE:
            // Windows repeats the key-down while Space is held, so the flag makes the cursor
            // change happen once. Nothing drawn changes, hence the result that asks for no
            // repaint.
            if (!state.space_pan) {
                state.space_pan = true;
                host.show_size_all_cursor();
            }
            return KeyResult::HandledQuietly;
        case VKEY_LEFT: nudge(state, host, -step, 0); return handled(host);
        case VKEY_UP: nudge(state, host, 0, -step); return handled(host);
        case VKEY_RIGHT: nudge(state, host, step, 0); return handled(host);
        case VKEY_DOWN: nudge(state, host, 0, step); return handled(host);
        default:
            if (const auto tool = tool_for_key(key.vk)) {
                select_tool(state, host, *tool);
                return handled(host);
            }
            return KeyResult::PassOn;
    }
}

// Ctrl with Alt is AltGr on many keyboard layouts: while a text or the hex
// field has the keyboard such a key types a character (its WM_CHAR follows)
// and is never a Ctrl shortcut.
bool alt_gr(const KeyDown& key) { return key.mods.ctrl && key.mods.alt; }

// The hex colour field of the popover is being typed: it takes Backspace,
// Enter, Esc and Ctrl+V (its digits arrive through WM_CHAR). Every other key
// goes on to the system, so Alt+F4, Alt+Space and F10 work while it types,
// and none reaches the editor's shortcuts.
KeyResult hex_key(EditorState& state, EditorHost& host, const KeyDown& key) {
    const bool system_key = key.mods.alt && !key.mods.ctrl;
    if (system_key) return KeyResult::PassOn;
    switch (key.vk) {
        case VKEY_BACK:
            // Popping from an empty string is undefined behaviour, so Backspace in an empty field
            // only restarts the caret.
            if (!state.hex_input->empty()) state.hex_input->pop_back();
            break;
        // Ending the field also ends or hands back the caret blink.
        case VKEY_RETURN: host.end_hex_input(state, true); return handled(host);
        case VKEY_ESCAPE: host.end_hex_input(state, false); return handled(host);
        case 'V':
            if (!key.mods.ctrl || alt_gr(key)) return KeyResult::PassOn;
            // A paste replaces what the field held instead of adding to it. Without clipboard text
            // the field stays as it was, and the key still counts as handled.
            if (auto text = host.read_clipboard_text()) state.hex_input = hex_digits_from_paste(*text);
            break;
        default: return KeyResult::PassOn;
    }
    // Only keys that leave the field open get here; Enter and Esc returned earlier because the
    // field has ended by then.
    restart_caret(state, host);
    return handled(host);
}

// Ctrl widens a step from character to word, or from line to whole text. Shift is not looked at,
// so Shift+Left moves the caret just like Left.
std::optional<TextEditOp> caret_op(const KeyDown& key) {
    const bool ctrl = key.mods.ctrl;
    switch (key.vk) {
        case VKEY_LEFT: return ctrl ? TextEditOp::WordLeft : TextEditOp::Left;
        case VKEY_RIGHT: return ctrl ? TextEditOp::WordRight : TextEditOp::Right;
        case VKEY_UP: return TextEditOp::Up;
        case VKEY_DOWN: return TextEditOp::Down;
        case VKEY_HOME: return ctrl ? TextEditOp::TextStart : TextEditOp::LineStart;
        case VKEY_END: return ctrl ? TextEditOp::TextEnd : TextEditOp::LineEnd;
        case VKEY_BACK: return ctrl ? TextEditOp::DeleteWordBack : TextEditOp::DeleteBack;
        case VKEY_DELETE: return ctrl ? TextEditOp::DeleteWordForward : TextEditOp::DeleteForward;
        default: return std::nullopt;
    }
}

// A text annotation is being typed.
KeyResult typed_text_key(EditorState& state, EditorHost& host, const KeyDown& key) {
    const bool ctrl = key.mods.ctrl;
    const auto typing_key_done = [&] {
        // The caret is restarted only if a text is still being typed once the edit has run.
        if (state.text_edit) restart_caret(state, host);
        return handled(host);
    };
    if (const auto op = caret_op(key)) {
        host.edit_typed_text(state, *op, {});
        return typing_key_done();
    }
    switch (key.vk) {
        case VKEY_RETURN:
            // Shift is tested before Ctrl, so Ctrl+Shift+Enter also inserts a line break.
            // Ctrl+Enter saves and closes, and Enter alone finishes the text.
            if (key.mods.shift) {
                host.edit_typed_text(state, TextEditOp::Insert, "\n");
                return typing_key_done();
            }
            if (ctrl) return key.mods.alt ? KeyResult::PassOn : ctrl_key(state, host, key);
            end_typing(state, host);
            return handled(host);
        case VKEY_ESCAPE: end_typing(state, host); return handled(host);
        default: break;
    }
    if (!ctrl || alt_gr(key)) return KeyResult::PassOn;  // letters arrive through WM_CHAR
    // From here on Ctrl is held without Alt, so no case below can swallow a character typed with
    // AltGr.
    switch (key.vk) {
        // Ctrl+A moves the caret to the end of the typed text and does not reach select_all_text,
        // which ctrl_key would run.
        case 'A': host.edit_typed_text(state, TextEditOp::TextEnd, {}); return typing_key_done();
        case 'V':
            if (auto text = host.read_clipboard_text())
                host.edit_typed_text(state, TextEditOp::Insert, normalize_pasted_text(*text));
            return typing_key_done();
        case 'Z':
            // Undo works on the editor's history, so the typing is closed before the history is
            // touched.
            end_typing(state, host);
            run_undo_redo(state, host, false);
            return handled(host);
        case 'C':
        // Swallowed on purpose: passed to ctrl_key, Ctrl+C would copy selected text or the whole
        // image while the user types.
        case 'X': return typing_key_done();
        default: return ctrl_key(state, host, key);
    }
}

// Keys that change the annotation list, the selection or the tool (and so
// could pull an annotation from under a held move or resize).
bool changes_the_drawing(const EditorState& state, const KeyDown& key) {
    if (key.mods.alt) return false;  // no editor shortcut has Alt
    // Tested before the typing check, because these three act on the drawing even while a text is
    // typed. Zoom, copy and save are absent, so they leave a running gesture alone.
    if (key.mods.ctrl) return key.vk == 'Z' || key.vk == 'Y' || key.vk == VKEY_RETURN;
    if (state.text_edit) return false;  // editing keys of the typed text
    // Esc must stay out of this list: ending the gesture first would commit it, and handle_escape
    // would then find nothing left to cancel.
    switch (key.vk) {
        case VKEY_BACK:
        case VKEY_DELETE:
        case VKEY_RETURN:
        case VKEY_LEFT:
        case VKEY_UP:
        case VKEY_RIGHT:
        case VKEY_DOWN: return true;
        default: return tool_for_key(key.vk).has_value();
    }
}

}  // namespace

KeyResult on_key_down(EditorState& state, EditorHost& host, const KeyDown& key) {
    // Comes before the hex field test, so this Esc only disarms the eyedropper and brings the
    // popover back.
    if (key.vk == VKEY_ESCAPE && state.eyedropper_armed) {
        state.eyedropper_armed = false;
        state.popover_open = true;
        return handled(host);
    }
    if (state.hex_input) return hex_key(state, host, key);
    // A key that changes the drawing while the mouse button still holds a
    // gesture first ends that gesture as a lost capture would (it keeps what
    // it did so far) and then acts: no gesture ever holds an index the key
    // moved, and a crop handle drag ends with the crop it applies.
    if (!gesture_is_idle(state.gesture) && changes_the_drawing(state, key)) end_gesture(state, host, key.mods);
    if (state.text_edit) return typed_text_key(state, host, key);
    if (key.mods.alt) return KeyResult::PassOn;
    return key.mods.ctrl ? ctrl_key(state, host, key) : plain_key(state, host, key);
}

void run_chrome_command(EditorState& state, EditorHost& host, ChromeButton button) {
    if (is_tool_button(button)) {
        // The cast needs each tool button to have the same numeric value as its Tool, so the two
        // enums must be changed together. select_tool repaints by itself, which allows the early
        // return.
        select_tool(state, host, static_cast<Tool>(button));
        return;
    }
    const ChromeLayout layout = host.layout();
    switch (button) {
        case ChromeButton::Colour: state.popover_open = !state.popover_open; break;
        case ChromeButton::Undo: run_undo_redo(state, host, false); break;
        case ChromeButton::Redo: run_undo_redo(state, host, true); break;
        case ChromeButton::ZoomOut: zoom_by(state, layout, ZOOM_OUT_STEP); break;
        case ChromeButton::Fit:
            // The button toggles: after a zoom by the user it fits the image to the window,
            // otherwise it shows actual size.
            if (state.user_zoomed) fit_to_window(state, layout);
            else actual_size(state, layout);
            break;
        case ChromeButton::ZoomIn: zoom_by(state, layout, ZOOM_IN_STEP); break;
        case ChromeButton::Copy: copy_image(state, host); break;
        case ChromeButton::Save: save_as_new_png(state, host, false); break;
        case ChromeButton::Done:
            // A failed save leaves the window open, so the work is not lost.
            if (save_as_new_png(state, host, true)) host.post_close();
            break;
        case ChromeButton::Minimise: host.minimize(); break;
        case ChromeButton::Maximise: host.toggle_maximize(); break;
        case ChromeButton::Close: host.post_close(); break;
        default: break;
    }
    host.invalidate();
}

std::optional<Tool> tool_for_key(std::uint32_t vk) {
    // Virtual-key codes of letters equal the capital ASCII letters whatever the case typed.
    // Callers ask only with Ctrl up, so V, C and A do not clash with paste, copy and select all.
    switch (vk) {
        case 'V': return Tool::Select;
        case 'P': return Tool::Pen;
        case 'R': return Tool::Rectangle;
        case 'O': return Tool::Ellipse;
        case 'L': return Tool::Line;
        case 'A': return Tool::Arrow;
        case 'T': return Tool::Text;
        case 'C': return Tool::Crop;
        default: return std::nullopt;
    }
}

void select_tool(EditorState& state, EditorHost& host, Tool tool) {
    // Typing ends while the old tool is still set. After that, a crop rectangle survives only if
    // Crop is chosen again, and selections survive only under Select.
    end_typing(state, host);
    if (tool != Tool::Crop) state.crop_rect.reset();
    if (tool != Tool::Select) {
        state.selection.reset();
        clear_text_selection(state.text_layer);
    }
    state.tool = tool;
    state.popover_open = false;
    state.hover.reset();
    state.hover_handle = Handle::None;
    host.invalidate();
}

void handle_escape(EditorState& state, EditorHost& host) {
    // Each press takes one step back. With Rectangle active, the popover open and nothing
    // selected, the first Esc closes the popover, the second returns to Select and the third
    // closes the window.
    if (!cancel_gesture(state, host)) {
        if (state.popover_open) {
            state.popover_open = false;
            state.popover_hover = {};
        } else if (state.tool == Tool::Crop) {
            state.crop_rect.reset();
            end_typing(state, host);
            state.tool = Tool::Select;
            state.hover_handle = Handle::None;
            state.popover_open = false;
            state.hover.reset();
        } else if (!state.text_layer.selected.empty()) {
            clear_text_selection(state.text_layer);
        } else if (!valid_selection(state)) {
            if (state.tool != Tool::Select) select_tool(state, host, Tool::Select);
            else host.post_close();
        } else {
            state.selection.reset();
        }
    }
    host.invalidate();
}

bool delete_selection(EditorState& state) {
    const auto index = valid_selection(state);
    if (!index) return false;
    // The snapshot must precede the erase, or undo would restore a list that already lacks the
    // annotation.
    push_undo_snapshot(state);
    state.annotations.erase(state.annotations.begin() + static_cast<std::ptrdiff_t>(*index));
    // Erasing moves later annotations down by one: with four of them, deleting index 1 puts the
    // old 2 at 1. A kept selection would silently name that neighbour.
    state.selection.reset();
    state.hover.reset();
    ++state.change_counter;
    refresh_text_layer(state);
    return true;
}

void nudge(EditorState& state, EditorHost& host, float dx, float dy) {
    // Arrows move the selected annotation if there is one, else the crop rectangle under the Crop
    // tool, else the view.
    if (const auto index = valid_selection(state)) {
        const EditorClock::time_point now = host.now();
        // Quick nudges share one undo step. The gap is measured from the previous nudge, not the
        // first, so a held arrow makes a single snapshot even when the run outlasts the window.
        if (!state.last_nudge || now - *state.last_nudge > NUDGE_SNAPSHOT_WINDOW) push_undo_snapshot(state);
        state.last_nudge = now;
        translate_annotation(state.annotations[*index], dx, dy);
        // Runs after the move so that the patch is built for the new place.
        host.rebuild_blur_patch(state, *index);
        ++state.change_counter;
        refresh_text_layer(state);
    } else if (state.tool == Tool::Crop) {
        move_crop_rect(state, dx, dy);
    } else {
        // The pan moves against the arrow: Shift+Right lowers pan_x by 10 * NUDGE_STEP *
        // NUDGE_PAN_STEP. The clamp then keeps the result within the limits for the current
        // layout.
        state.pan_x -= dx * NUDGE_PAN_STEP;
        state.pan_y -= dy * NUDGE_PAN_STEP;
        clamp_pan(state, host.layout());
    }
}

void run_undo_redo(EditorState& state, EditorHost& host, bool redo) {
    end_typing(state, host);
    const UndoRedoResult result = undo_redo(state, redo);
    // The history step cleared the gesture from the state, but the mouse capture and the pressed
    // button outlive it and must be let go here.
    if (result.gesture_dropped) {
        host.release_capture();
        state.pressed_button = ChromeButton::None;
    }
    // The scaled copy, the view and the recognised text all belong to the previous image, so each
    // is renewed when undo or redo swaps it.
    if (result.image_changed) {
        host.drop_scaled_image_cache();
        fit_to_window(state, host.layout());
        host.start_ocr();
    }
}

}  // namespace zorvek
