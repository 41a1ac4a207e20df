// Blurring selected recognised text out of the image: each selected run gets
// a Blur annotation whose patch is the image under it (plus a margin),
// pixelated in blocks and then softened by a small Gaussian, so the text is
// unreadable in the picture and hidden from selection and copying.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "base/bitmap.hpp"
#include "geometry.hpp"

namespace zorvek {

struct EditorState;

inline constexpr const char* TEXT_BLURRED_STATUS = "Text blurred";

// Text boxes grown by 2 pixels and widened to whole pixels.
std::vector<IRect> blur_rects(const std::vector<FRect>& boxes);

// Side of the pixelation blocks for a patch of that height: a third of it,
// kept within 6..14.
std::uint32_t blur_block_size(std::uint32_t patch_height);

// The 7 taps (offsets -3..3) of the Gaussian with sigma 1.5 in 1/256ths,
// summing to exactly 256, so a flat area stays exactly as it was.
const std::array<std::uint16_t, 7>& blur_kernel();

// The blurred patch of the image under a rectangle (image pixels, clamped to
// the image), placed at the clamped rectangle's top-left; none when nothing
// of the rectangle lies on the image. Pixels are read by their place in the
// image, whatever screen position the bitmap still carries. The patch is
// pixelated in blocks of blur_block_size from its top-left corner (each
// channel the truncated block average), then blurred across and then down
// with blur_kernel, edges clamped, each pass rounded to 8 bits.
std::optional<Bitmap> blur_patch(const Bitmap& image, const IRect& rect);

// Rebuilds the patch of the Blur at `index` from the image under its current
// rectangle (after a move, resize or nudge). A rectangle wholly off the image
// keeps the old patch. True when the patch was rebuilt.
bool rebuild_blur_patch(EditorState& state, std::size_t index);

// Covers every run of selected recognised text with a Blur at the bottom of
// the annotations (one undo step). True when a Blur was made: the window then
// shows TEXT_BLURRED_STATUS.
bool blur_selected_text(EditorState& state);

}  // namespace zorvek
