// The pointer gestures on the editor canvas: what a press starts (by tool and
// by what lies under the pointer), how moves update hover or the running
// gesture, and how release, capture loss and Esc end it. Moving, resizing and
// panning are decided here; drawing, crop, text selection and the popover's
// drags are routed to their own modules.
#pragma once
#include <cstdint>
#include <optional>

#include "editor/editor_host.hpp"
#include "editor/textsel/text_layer.hpp"

namespace zorvek {

// Screen pixels of hit tolerance around annotations.
inline constexpr float HIT_TOLERANCE_PX = 6.0f;
// Grab radius of a selection grip, times the chrome scale.
inline constexpr float HANDLE_GRAB_RADIUS = 9.0f;
// Screen pixels a press must travel before it moves an annotation.
inline constexpr float MOVE_THRESHOLD_PX = 3.0f;
// Smallest Blur while resizing, and the text sizes a resize may reach.
inline constexpr std::int32_t BLUR_MIN_SIDE = 2;
inline constexpr float TEXT_RESIZE_MIN_SIZE = 10.0f;
inline constexpr float TEXT_RESIZE_MAX_SIZE = 240.0f;
inline constexpr float TEXT_RESIZE_MIN_FACTOR = 0.05f;

// One pointer message: the client point, the modifiers and the message time.
struct PointerEvent {
    IPoint client;
    Modifiers mods;
    std::int32_t time = 0;
};

// The grip of the selected annotation under a client point: the nearest one
// within the grab radius (the earlier on a tie), or None.
Handle handle_at(const EditorState& state, const TextMeasurer& measurer, FPoint client);

// The topmost annotation that an image point hits within 6 screen pixels.
std::optional<std::size_t> annotation_at(const EditorState& state, const TextMeasurer& measurer, FPoint image_point,
                                         bool fill);
// The same, among Text annotations only (their whole box counts).
std::optional<std::size_t> text_annotation_at(const EditorState& state, const TextMeasurer& measurer,
                                              FPoint image_point);


// A box dragged by one of its eight grips (0..7 clockwise from the top-left
// corner) to `p`: the grip's edges follow; with Shift a corner keeps the
// box's proportions about the opposite corner. Always normalised.
FRect resize_box(const FRect& box, std::uint8_t grip, FPoint p, bool shift);

// The annotation of a move: `saved` moved by `delta`, on one axis with Shift.
Annotation moved_annotation(const Annotation& saved, FPoint delta, bool shift);
// The annotation of a resize: `saved` reshaped by dragging `handle` to `p`.
Annotation resized_annotation(const Annotation& saved, Handle handle, FPoint p, bool shift,
                              const TextMeasurer& measurer);

// WM_LBUTTONDOWN after the popover and the eyedropper declined it: the
// action bar, the chrome buttons, then the canvas.
void on_left_button_down(EditorState& state, EditorHost& host, const PointerEvent& press);
// A left press on the canvas: chooses and starts a gesture.
void on_canvas_button_down(EditorState& state, EditorHost& host, const PointerEvent& press);
// WM_MOUSEMOVE: the hovered button, then the running gesture or the hover.
void on_mouse_move(EditorState& state, EditorHost& host, const PointerEvent& move);
// WM_LBUTTONUP, WM_MBUTTONUP during a pan, and Space released during a pan
// (at client 0, 0): the gesture ends and commits.
void on_button_up(EditorState& state, EditorHost& host, const PointerEvent& release);
// WM_MBUTTONDOWN: a pan, only while no gesture runs.
void on_middle_button_down(EditorState& state, EditorHost& host, IPoint client);
// Space released: no more panning with the left button; a running pan ends.
void on_space_released(EditorState& state, EditorHost& host, Modifiers mods);
// Another window took the mouse: the gesture commits as far as it got.
void on_capture_changed(EditorState& state, EditorHost& host, Modifiers mods);
// Ends the running gesture now, the button still down: it commits as far as
// it got, as on a lost capture, and the mouse is released.
void end_gesture(EditorState& state, EditorHost& host, Modifiers mods);

// Ends a gesture already taken out of the state; `release` is none when the
// capture was lost.
void commit_gesture(EditorState& state, EditorHost& host, Gesture finished, std::optional<IPoint> release,
                    Modifiers mods);

// Starts panning from a client point (replacing any running gesture).
void begin_pan(EditorState& state, EditorHost& host, IPoint client);

// Esc on a running gesture: it stops without committing; a move or resize
// that changed its annotation puts the saved copy back and pops its own undo
// snapshot. False when no gesture ran.
bool cancel_gesture(EditorState& state, EditorHost& host);

}  // namespace zorvek
