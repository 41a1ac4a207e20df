// The crop tool: the crop rectangle's grips, the gestures that draw, move
// and resize it, the arrow-key move, and applying it to the image.
#pragma once
#include <cstdint>
#include <optional>

#include "editor/editor_host.hpp"

namespace zorvek {

inline constexpr float CROP_GRAB_RADIUS = 11.0f;    // times the chrome scale
inline constexpr float CROP_MIN_NEW_PX = 6.0f;      // screen pixels each way for a new rectangle
inline constexpr float CROP_MIN_SIZE = 2.0f;        // image pixels each way after adjusting

// The grip of the crop rectangle under a client point, Inside within it
// (edges included), else None.
CropHandle crop_handle_at(const EditorState& state, IPoint client);

// A crop grip dragged from `press` to `p` (image points): edges follow,
// Inside moves the whole rectangle within a W x H image; the result is
// normalised but not yet limited to the image.
FRect adjusted_crop_rect(const FRect& start, CropHandle handle, FPoint press, FPoint p, bool shift, float image_width,
                         float image_height);

// Moves the crop rectangle by whole steps, never past the image's edges.
void move_crop_rect(EditorState& state, float dx, float dy);

// The press, the moves and the release of the crop gestures.
void crop_press(EditorState& state, EditorHost& host, IPoint client);
void crop_move(EditorState& state, IPoint client, bool shift);
void crop_release(EditorState& state, const Gesture& finished);

// The whole pixels a crop rectangle keeps (floor of the top-left, ceiling of
// the bottom-right, within the image); none when under 2 pixels either way.
std::optional<IRect> crop_pixel_bounds(const FRect& crop, std::uint32_t image_width, std::uint32_t image_height);

// Whether an annotation, grown by its kind's margin, still reaches into an
// image of that size (after the crop's shift).
bool annotation_touches_image(const TextMeasurer& measurer, const Annotation& a, float image_width,
                              float image_height);

// Replaces the image by the cropped part (positioned at 0, 0 like an opened
// image) as one undoable change, shifts the annotations with it and drops
// those left outside; the view refits and OCR restarts. The crop rectangle
// goes in every case. True when the image was cropped.
bool apply_crop(EditorState& state, EditorHost& host);

}  // namespace zorvek
