/*
 * Takes the edited image out of the editor, to the clipboard or to a new PNG file, and runs the
 * status message that reports success. Both exits start with flatten_for_output, which ends typing
 * and turns image and annotations into RGBA bytes, and both return false at the first failure. The
 * message is kept in state.status with its start time; its opacity is worked out from its age on
 * demand, and status_tick removes it once it has faded.
 */
#include "editor/save_copy.hpp"

#include <algorithm>
#include <chrono>
#include <utility>
#include <variant>

#include "capture/save.hpp"
#include "base/text.hpp"

namespace zorvek {

namespace {

// The flattened image as RGBA bytes, or the error shown in the box.
struct Flattened {
    std::vector<std::uint8_t> rgba;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

std::optional<Flattened> flatten_for_output(EditorState& state, EditorHost& host) {
    // Typing ends before the image and annotations are read below, so whatever that changes in
    // them reaches the output.
    end_typing(state, host);
    if (!state.image) return std::nullopt;
    FlattenResult result = host.flatten(*state.image, state.annotations);
    if (const auto* error = std::get_if<std::string>(&result)) {
        host.show_error_box(*error);
        return std::nullopt;
    }
    // The flattened pixels are ours alone: exchanged in place, not copied.
    Bitmap& flat = std::get<Bitmap>(result);
    return Flattened{bitmap_to_rgba_bytes(std::move(flat.pixels)), flat.width, flat.height};
}

}  // namespace

bool copy_image(EditorState& state, EditorHost& host) {
    const std::optional<Flattened> flat = flatten_for_output(state, host);
    if (!flat) return false;
    if (auto error = host.set_clipboard_image(flat->rgba, flat->width, flat->height)) {
        host.show_error_box(*error);
        return false;
    }
    show_status(state, host, std::string(STATUS_COPIED_TEXT));
    return true;
}

bool save_as_new_png(EditorState& state, EditorHost& host, bool close_after) {
    const std::optional<Flattened> flat = flatten_for_output(state, host);
    if (!flat) return false;
    // The copy comes before the file is written, so a clipboard failure leaves no file behind. A
    // failed save, however, leaves the new image on the clipboard.
    if (close_after) {
        if (auto error = host.set_clipboard_image(flat->rgba, flat->width, flat->height)) {
            host.show_error_box(*error);
            return false;
        }
    }
    const SaveResult saved = save_png(flat->width, flat->height, flat->rgba, path_from_utf8(state.screenshots_dir));
    if (!saved.ok()) {
        host.show_error_box(saved.error);
        return false;
    }
    host.refresh_search_entry(saved.path);
    show_status(state, host, std::string(STATUS_SAVED_TEXT));
    return true;
}

void show_status(EditorState& state, EditorHost& host, std::string text) {
    state.status = StatusMessage{std::move(text), host.now()};
    host.start_status_timer();
}

float elapsed_seconds(EditorClock::duration elapsed) {
    if (elapsed.count() < 0) return 0;
    const auto whole = std::chrono::duration_cast<std::chrono::seconds>(elapsed);
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed - whole);
    return static_cast<float>(whole.count()) + static_cast<float>(nanos.count()) / 1e9f;
}

// The opacity is 0 at the very start as well as after the end. At 1.75 s it is 1 - 0.15 / 0.3 =
// 0.5, which status_alpha_at truncates from 127.5 to 127.
float status_fade(float t) {
    float a = 0;
    if (t < STATUS_FADE_IN_END) a = t / STATUS_FADE_IN_END;
    else if (t < STATUS_HOLD_END) a = 1;
    else if (t < STATUS_FADE_OUT_END) a = 1 - (t - STATUS_HOLD_END) / 0.3f;
    return std::min(std::max(a, 0.0f), 1.0f);
}

std::uint8_t status_alpha_at(float seconds) { return static_cast<std::uint8_t>(status_fade(seconds) * 255); }

std::uint8_t status_alpha(const EditorState& state, EditorClock::time_point now) {
    if (!state.status) return 0;
    return status_alpha_at(elapsed_seconds(now - state.status->shown_at));
}

void status_tick(EditorState& state, EditorHost& host) {
    const EditorClock::time_point now = host.now();
    // Alpha is also 0 at the moment a message appears, so the age test keeps a tick right after
    // show_status from removing it.
    if (state.status && status_alpha(state, now) == 0 &&
        now - state.status->shown_at > std::chrono::milliseconds(500)) {
        state.status.reset();
        host.stop_status_timer();
    }
    host.invalidate_canvas();
}

}  // namespace zorvek
