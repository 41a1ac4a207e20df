// The half of EditorHost that needs no window: typed text, recognised text,
// the popover and blur are answered by the editor's own modules, so a window
// (or a test) only supplies the platform effects.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "editor/editor_host.hpp"

namespace zorvek {

class CoreEditorHost : public EditorHost {
public:
    // Replaces the clipboard with Unicode text; the clipboard's error text
    // when it could not.
    virtual std::optional<std::string> set_clipboard_text(std::string_view utf8) = 0;

    std::uint8_t count_clicks(EditorState& state, IPoint client) override;
    void begin_text_edit(EditorState& state, std::size_t index, std::optional<FPoint> at) override;
    void new_text_at(EditorState& state, FPoint at) override;
    void move_caret_to(EditorState& state, FPoint at) override;
    void edit_typed_text(EditorState& state, TextEditOp op, std::string_view inserted) override;
    void begin_text_selection(EditorState& state, IPoint client, FPoint image, bool shift, bool on_text) override;
    void drag_text_selection(EditorState& state, const gestures::SelectText& drag, IPoint client,
                             FPoint image) override;
    void end_text_selection(EditorState& state) override;
    bool copy_selected_text(EditorState& state) override;
    void blur_selected_text(EditorState& state) override;
    void rebuild_blur_patch(EditorState& state, std::size_t index) override;
    bool popover_press(EditorState& state, IPoint client) override;
    bool popover_mouse_move(EditorState& state, IPoint client) override;
    void popover_drag(EditorState& state, const gestures::PopoverDrag& drag, IPoint client) override;
    void end_popover_drag(EditorState& state, const gestures::PopoverDrag& drag) override;
    void end_hex_input(EditorState& state, bool apply) override;
};

}  // namespace zorvek
