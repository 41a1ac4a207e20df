// What the editor's pointer, keyboard and command logic asks of the world
// around it: the window's effects (capture, repaint, timers, clipboard, error
// box), the clock, and the routines of the text layer, the typed text, the
// popover and blur. The Win32 window implements it; tests script it.
#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "editor/chrome/tooltip.hpp"
#include "editor/editor_state.hpp"
#include "editor/model/pen.hpp"
#include "editor/render/annotation_render.hpp"
#include "editor/text_edit.hpp"

namespace zorvek {

// The modifier keys as the message saw them (GetKeyState when it arrived).
struct Modifiers {
    bool ctrl = false;
    bool shift = false;
    bool alt = false;
};

class EditorHost {
public:
    virtual ~EditorHost() = default;

    // The window.
    virtual ChromeLayout layout() const = 0;  // for the current client size
    virtual const TextMeasurer& measurer() const = 0;
    // Width in pixels of a text in one of the four chrome fonts.
    virtual std::int32_t chrome_text_width(std::size_t font, std::string_view text) const = 0;
    virtual EditorClock::time_point now() const = 0;
    virtual void set_capture() = 0;
    virtual void release_capture() = 0;
    virtual void invalidate() = 0;         // the whole client area
    virtual void invalidate_canvas() = 0;  // the canvas and the status strip
    virtual void track_mouse_leave() = 0;
    // After `hovered_button` changed: hide the tooltip, restart its delay.
    virtual void hovered_button_changed(const HoverChange& change) = 0;
    virtual void show_size_all_cursor() = 0;
    virtual void post_close() = 0;
    virtual void minimize() = 0;
    virtual void toggle_maximize() = 0;
    virtual void start_status_timer() = 0;
    virtual void stop_status_timer() = 0;
    // caret_visible is already set; (re)start the blink timer, or stop it.
    virtual void restart_caret_blink() = 0;
    virtual void stop_caret_blink() = 0;
    virtual void drop_scaled_image_cache() = 0;
    // Starts reading the current image (start_ocr_request and a worker).
    virtual void start_ocr() = 0;
    // The positions the pointer passed (GetMouseMovePointsEx), newest first,
    // asked with `query`; none when the system has no history for it.
    virtual std::optional<std::vector<MouseMovePoint>> mouse_move_points(const MouseMovePoint& query) = 0;
    // Where the client area's top-left corner lies on the screen.
    virtual IPoint client_origin() const = 0;

    // Results leaving the editor.
    virtual FlattenResult flatten(const Bitmap& image, const std::vector<Annotation>& annotations) = 0;
    // The clipboard writer's error text, or none when the image is on the clipboard.
    virtual std::optional<std::string> set_clipboard_image(std::span<const std::uint8_t> rgba, std::uint32_t width,
                                                           std::uint32_t height) = 0;
    virtual std::optional<std::string> read_clipboard_text() = 0;
    virtual void show_error_box(const std::string& text) = 0;
    // A newly saved PNG enters the search index (its result is not reported).
    virtual void refresh_search_entry(const std::filesystem::path& png) = 0;

    // Typed text, recognised text, popover and blur.
    virtual std::uint8_t count_clicks(EditorState& state, IPoint client) = 0;
    virtual void begin_text_edit(EditorState& state, std::size_t index, std::optional<FPoint> at) = 0;
    virtual void new_text_at(EditorState& state, FPoint at) = 0;
    // A press inside the typed text's box: the caret goes to the nearest character.
    virtual void move_caret_to(EditorState& state, FPoint at) = 0;
    virtual void edit_typed_text(EditorState& state, TextEditOp op, std::string_view inserted) = 0;
    virtual void begin_text_selection(EditorState& state, IPoint client, FPoint image, bool shift, bool on_text) = 0;
    virtual void drag_text_selection(EditorState& state, const gestures::SelectText& drag, IPoint client,
                                     FPoint image) = 0;
    virtual void end_text_selection(EditorState& state) = 0;
    // False when there was nothing to copy.
    virtual bool copy_selected_text(EditorState& state) = 0;
    virtual void blur_selected_text(EditorState& state) = 0;
    virtual void rebuild_blur_patch(EditorState& state, std::size_t index) = 0;
    // The eyedropper, the hex field and the open popover see a left press
    // first; true when one of them took it.
    virtual bool popover_press(EditorState& state, IPoint client) = 0;
    // A mouse move with no gesture: samples under the armed eyedropper (true:
    // nothing else happens) or updates the popover's hovered item.
    virtual bool popover_mouse_move(EditorState& state, IPoint client) = 0;
    virtual void popover_drag(EditorState& state, const gestures::PopoverDrag& drag, IPoint client) = 0;
    virtual void end_popover_drag(EditorState& state, const gestures::PopoverDrag& drag) = 0;
    virtual void end_hex_input(EditorState& state, bool apply) = 0;
};

// Shows the caret at once and restarts its blink.
inline void restart_caret(EditorState& state, EditorHost& host) {
    state.caret_visible = true;
    host.restart_caret_blink();
}

// Commits the text being typed and stops its caret blink.
inline void end_typing(EditorState& state, EditorHost& host) {
    if (commit_text(state)) host.stop_caret_blink();
}

}  // namespace zorvek
