// The editor's results leaving it: the flattened image copied to the
// clipboard or saved as a new PNG, success shown by a fading status message
// over the canvas and failure by the error box (the editor then stays as it was).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "editor/editor_host.hpp"

namespace zorvek {

inline constexpr std::string_view STATUS_COPIED_TEXT = "Copied to clipboard";
inline constexpr std::string_view STATUS_SAVED_TEXT = "Saved as a new PNG";

// The fade of a status message, in seconds since it was shown.
inline constexpr float STATUS_FADE_IN_END = 0.12f;
inline constexpr float STATUS_HOLD_END = 1.6f;
inline constexpr float STATUS_FADE_OUT_END = 1.9f;

// Flattens and puts the image on the clipboard. False (after the error box)
// when flattening or the clipboard failed.
bool copy_image(EditorState& state, EditorHost& host);

// Flattens, with `close_after` copies first, then writes a new PNG into the
// screenshots folder and adds it to the search index. False (after the error
// box, with nothing saved) when any step failed.
bool save_as_new_png(EditorState& state, EditorHost& host, bool close_after);

// Shows a status message, replacing an earlier one and restarting the fade.
void show_status(EditorState& state, EditorHost& host, std::string text);

// Seconds as whole seconds plus nanoseconds; a negative span counts as 0.
float elapsed_seconds(EditorClock::duration elapsed);
// Opacity 0..1: fade in to 0.12 s, hold to 1.6 s, fade out to 1.9 s.
float status_fade(float seconds);
// The same as an alpha byte, truncated.
std::uint8_t status_alpha_at(float seconds);
// The current alpha of the status message, 0 without one.
std::uint8_t status_alpha(const EditorState& state, EditorClock::time_point now);

// The status timer's tick: a faded-out message (older than 0.5 s) goes and
// the timer stops; the pill repaints in any case.
void status_tick(EditorState& state, EditorHost& host);

}  // namespace zorvek
