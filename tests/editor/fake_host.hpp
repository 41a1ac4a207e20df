// A scripted window around the editor's core: it records the effects the
// core asks for, answers with scripted clipboard, history and flattening
// results, and keeps a clock the test moves.
#pragma once
#include <deque>
#include <string>
#include <vector>

#include "editor/editor_core_host.hpp"
#include "editor/editor_host.hpp"
#include "editor/textsel/text_layer.hpp"
#include "editor_fixtures.hpp"
#include "base/gfx.hpp"

namespace zorvek::test {

// 1000 x 700 client at 96 DPI, top_unified: canvas (0, 86, 1000, 674).
inline constexpr std::int32_t CLIENT_W = 1000;
inline constexpr std::int32_t CLIENT_H = 700;

// The window's platform effects, scripted and recorded, around either half
// of the core: `FakeHost` also records the text, popover and blur routines,
// `CoreHost` runs the editor's own.
template <class Base>
class ScriptedWindow : public Base {
public:
    // The host keeps a reference to the state, so a test declares its EditorState first and the
    // host after it.
    explicit ScriptedWindow(EditorState& state) : state_(state) {}

    // Scripted answers.
    EditorClock::time_point clock{};
    // While this is set, flatten returns it as the error and makes no copy of the image.
    std::optional<std::string> flatten_error;
    // Shared by the image write here and by CoreHost's text write. While it is set, both return it
    // before recording anything, so the earlier clipboard record stays as it was.
    std::optional<std::string> clipboard_error;
    std::optional<std::string> clipboard_text;
    // Empty stands for a system that has no pointer history to give. A set value is handed out
    // again for each query until the test replaces or resets it.
    std::optional<std::vector<MouseMovePoint>> history;
    // Screen position of the client's top-left corner. With (200, 100), client (130, 100) is
    // screen (330, 200), the space in which history queries and answers are written.
    IPoint origin{200, 100};

    // What the core did.
    int captures = 0;
    int releases = 0;
    int invalidations = 0;
    int canvas_invalidations = 0;
    int closes = 0;
    int ocr_starts = 0;
    int scaled_drops = 0;
    int caret_restarts = 0;
    int caret_stops = 0;
    bool caret_timer = false;  // the blink timer runs
    bool status_timer = false;
    bool size_all_cursor = false;
    std::vector<std::string> errors;
    std::vector<std::string> calls;  // text, popover and blur routines, window commands, in order
    std::vector<std::uint8_t> clipboard;
    std::vector<std::filesystem::path> refreshed;
    std::vector<MouseMovePoint> queries;

    // Time stands still between calls, so a test decides exactly how much of it has passed.
    void advance(std::chrono::milliseconds ms) { clock += ms; }
    // Matches by prefix, so "rebuild_blur_patch" finds "rebuild_blur_patch 0" whatever the index.
    // For the same reason "begin_text_selection" is also found when the recorded call ends in "
    // on_text"; a test that cares about the ending has to spell it out.
    bool called(std::string_view name) const {
        for (const auto& c : calls)
            if (c.rfind(name, 0) == 0) return true;
        return false;
    }

    // Worked out afresh from the state on each call, so a test that changes the metrics or the
    // dock sees the new layout at once.
    ChromeLayout layout() const override {
        return layout_chrome(CLIENT_W, CLIENT_H, state_.metrics, state_.bottom_dock);
    }
    const TextMeasurer& measurer() const override { return measurer_; }
    // Seven pixels a character, counted in characters and not bytes: a two-byte UTF-8 letter is
    // still 7 wide. This keeps chrome widths independent of installed fonts.
    std::int32_t chrome_text_width(std::size_t, std::string_view text) const override {
        return 7 * static_cast<std::int32_t>(utf8_char_count(text));
    }
    EditorClock::time_point now() const override { return clock; }
    void set_capture() override { ++captures; }
    void release_capture() override { ++releases; }
    void invalidate() override { ++invalidations; }
    void invalidate_canvas() override { ++canvas_invalidations; }
    void track_mouse_leave() override {}
    void hovered_button_changed(const HoverChange&) override {}
    void show_size_all_cursor() override { size_all_cursor = true; }
    void post_close() override { ++closes; }
    void minimize() override { calls.push_back("minimize"); }
    void toggle_maximize() override { calls.push_back("toggle_maximize"); }
    void start_status_timer() override { status_timer = true; }
    void stop_status_timer() override { status_timer = false; }
    // The counter tells a restart of a running timer from no call at all, which the flag alone
    // could not show.
    void restart_caret_blink() override {
        ++caret_restarts;
        caret_timer = true;
    }
    void stop_caret_blink() override {
        ++caret_stops;
        caret_timer = false;
    }
    void drop_scaled_image_cache() override { ++scaled_drops; }
    // Unlike the effects that are merely recorded, this one also changes the editor state, through
    // start_ocr_request.
    void start_ocr() override {
        ++ocr_starts;
        start_ocr_request(state_);
    }
    // The query is recorded before the answer is given, so a test can check what was asked even
    // when the history is empty.
    std::optional<std::vector<MouseMovePoint>> mouse_move_points(const MouseMovePoint& query) override {
        queries.push_back(query);
        return history;
    }
    IPoint client_origin() const override { return origin; }

    // The annotations are ignored: the result is the plain image, moved to position (0, 0). The
    // copy leaves the caller's bitmap and its position untouched.
    FlattenResult flatten(const Bitmap& image, const std::vector<Annotation>&) override {
        if (flatten_error) return *flatten_error;
        Bitmap copy = image;
        copy.x = copy.y = 0;
        return copy;
    }
    // The bytes are copied because a span does not own them and the caller's buffer may be gone
    // when the test looks. The two sizes are not recorded.
    std::optional<std::string> set_clipboard_image(std::span<const std::uint8_t> rgba, std::uint32_t,
                                                   std::uint32_t) override {
        if (clipboard_error) return clipboard_error;
        clipboard.assign(rgba.begin(), rgba.end());
        return std::nullopt;
    }
    std::optional<std::string> read_clipboard_text() override { return clipboard_text; }
    void show_error_box(const std::string& text) override { errors.push_back(text); }
    void refresh_search_entry(const std::filesystem::path& png) override { refreshed.push_back(png); }

protected:
    EditorState& state_;
    // Held as a member because measurer() hands out a reference to it.
    FixedWidthMeasurer measurer_;
};

class FakeHost : public ScriptedWindow<EditorHost> {
public:
    using ScriptedWindow::ScriptedWindow;

    // Each count_clicks call takes one entry from the front, so a test queues {2} to make its next
    // press a double click.
    std::deque<std::uint8_t> click_counts;  // 1 once they run out
    bool text_to_copy = false;

    std::uint8_t count_clicks(EditorState&, IPoint) override {
        if (click_counts.empty()) return 1;
        const std::uint8_t n = click_counts.front();
        click_counts.pop_front();
        return n;
    }
    // The " at" ending shows that a point came with the request, as in "begin_text_edit 1 at".
    void begin_text_edit(EditorState&, std::size_t index, std::optional<FPoint> at) override {
        calls.push_back("begin_text_edit " + std::to_string(index) + (at ? " at" : ""));
    }
    void new_text_at(EditorState&, FPoint) override { calls.push_back("new_text_at"); }
    void move_caret_to(EditorState&, FPoint) override { calls.push_back("move_caret_to"); }
    // The operation is recorded as its enumerator's number, so reordering TextEditOp changes the
    // strings that tests compare.
    void edit_typed_text(EditorState&, TextEditOp op, std::string_view inserted) override {
        calls.push_back("edit " + std::to_string(static_cast<int>(op)) + " " + std::string(inserted));
    }
    // Sets the gesture as well as recording, so that later moves and releases find a selection in
    // progress. It does not call set_capture, so captures stays as it was.
    void begin_text_selection(EditorState& state, IPoint client, FPoint, bool, bool on_text) override {
        calls.push_back(std::string("begin_text_selection") + (on_text ? " on_text" : ""));
        state.gesture = gestures::SelectText{0, client};
    }
    void drag_text_selection(EditorState&, const gestures::SelectText&, IPoint, FPoint) override {
        calls.push_back("drag_text_selection");
    }
    void end_text_selection(EditorState&) override { calls.push_back("end_text_selection"); }
    // The test chooses the answer through text_to_copy, which lets it follow both outcomes without
    // any selected text.
    bool copy_selected_text(EditorState&) override {
        calls.push_back("copy_selected_text");
        return text_to_copy;
    }
    void blur_selected_text(EditorState&) override { calls.push_back("blur_selected_text"); }
    void rebuild_blur_patch(EditorState&, std::size_t index) override {
        calls.push_back("rebuild_blur_patch " + std::to_string(index));
    }
    // The popover claims no press or move here, so pointer input goes on to the chrome and the
    // canvas.
    bool popover_press(EditorState&, IPoint) override { return false; }
    bool popover_mouse_move(EditorState&, IPoint) override { return false; }
    void popover_drag(EditorState&, const gestures::PopoverDrag&, IPoint) override { calls.push_back("popover_drag"); }
    void end_popover_drag(EditorState&, const gestures::PopoverDrag&) override { calls.push_back("end_popover_drag"); }
    // Clears the field as well as recording, or the state would still say that a hex value is
    // being typed. An applied value changes no colour here.
    void end_hex_input(EditorState& state, bool apply) override {
        calls.push_back(apply ? "end_hex_input apply" : "end_hex_input cancel");
        state.hex_input.reset();
    }
};

// The window around the core's own text, popover and blur routines, as the
// real window has it: for the keys of the typed text and the hex field.
class CoreHost : public ScriptedWindow<CoreEditorHost> {
public:
    using ScriptedWindow::ScriptedWindow;

    std::optional<std::string> copied_text;  // what set_clipboard_text wrote

    // A failed write leaves copied_text alone, so it still holds the last text that was written.
    std::optional<std::string> set_clipboard_text(std::string_view utf8) override {
        if (clipboard_error) return clipboard_error;
        copied_text = std::string(utf8);
        return std::nullopt;
    }
};

// A character of recognised text (block 0).
inline OcrChar ocr_char(std::uint32_t cp, std::int32_t left, std::int32_t top, std::int32_t right,
                        std::int32_t bottom, std::uint64_t line, std::uint64_t index) {
    // The block's 0 stands between the index and the code point, and the code point goes last
    // although it is the first parameter.
    return {left, top, right, bottom, line, index, 0, cp};
}

// The word "abc" recognised at image (x..x + 30, y..y + 12).
inline void recognise_word(EditorState& state, std::int32_t x, std::int32_t y) {
    // The state must already have an image, because its size is read below. The three boxes share
    // their edges without gaps: a word at (100, 70) covers x 100 to 130, and (115, 76) falls in
    // the "b".
    state.text_layer.text_state = TextState::Ready;
    build_text_layer(state.text_layer,
                     {ocr_char('a', x, y, x + 10, y + 12, 0, 0), ocr_char('b', x + 10, y, x + 20, y + 12, 0, 1),
                      ocr_char('c', x + 20, y, x + 30, y + 12, 0, 2)},
                     state.image->width, state.image->height);
}

// An editor on a blank image at zoom 1 with its top-left corner at client
// (100, 100): client (100 + x, 100 + y) is image point (x, y).
inline EditorState editor_at_100(std::uint32_t width = 400, std::uint32_t height = 300) {
    // The corner lies inside the canvas, which begins at y 86. With the default size the image
    // covers client (100, 100) to (500, 400).
    EditorState s = editor_on(width, height);
    s.pan_x = 100;
    s.pan_y = 100;
    return s;
}

// Holds only for zoom 1 and a pan of (100, 100). Fractions are cut off, so x 10.9 gives client
// 110; a test that zooms or pans needs its own conversion.
inline IPoint at_image(float x, float y) { return {100 + static_cast<std::int32_t>(x), 100 + static_cast<std::int32_t>(y)}; }

}  // namespace zorvek::test
