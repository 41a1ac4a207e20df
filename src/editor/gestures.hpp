// What lies under the pointer: the selected annotation's grip and the topmost
// annotation hit, as the pointer gestures and the cursor rules see them.
#pragma once
#include <optional>

#include "editor/editor_state.hpp"

namespace zorvek {

// Screen pixels of hit tolerance around annotations.
inline constexpr float HIT_TOLERANCE_PX = 6.0f;
// Grab radius of a selection grip, times the chrome scale.
inline constexpr float HANDLE_GRAB_RADIUS = 9.0f;

// The grip of the selected annotation under a client point: the nearest one
// within the grab radius (the earlier on a tie), or None.
Handle handle_at(const EditorState& state, const TextMeasurer& measurer, FPoint client);

// The topmost annotation that an image point hits within 6 screen pixels.
std::optional<std::size_t> annotation_at(const EditorState& state, const TextMeasurer& measurer, FPoint image_point,
                                         bool fill);
// The same, among Text annotations only (their whole box counts).
std::optional<std::size_t> text_annotation_at(const EditorState& state, const TextMeasurer& measurer,
                                              FPoint image_point);

}  // namespace zorvek
