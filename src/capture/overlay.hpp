#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/bitmap.hpp"
#include "shell/config.hpp"
#include "geometry.hpp"
#include "vkey.hpp"
#include "capture/windetect.hpp"

namespace zorvek {

// The union of an empty rectangle with r is r.
IRect rect_union(const IRect& a, const IRect& b);
IRect rect_inflate(const IRect& r, std::int32_t by);
IRect rect_intersect(const IRect& a, const IRect& b);

enum class OverlayPaintState : std::uint8_t { NotPainted = 0, Painted = 1, Closed = 2 };

// Moves past this many pixels (in x or y) after a press turn a hybrid click into a drag.
inline constexpr std::int32_t HYBRID_DRAG_THRESHOLD = 5;
// A drag must reach this many pixels in both directions to count as a selection.
inline constexpr std::int32_t MIN_SELECTION_PX = 4;

// The result the overlay hands to the main loop: screen pixels, right and bottom exclusive.
struct OverlaySelection {
    bool ready = false;
    IRect rect;
};

// Everything the overlay's input decides; the window procedure applies it.
struct OverlayState {
    OverlayPaintState paint_state = OverlayPaintState::Closed;
    CaptureMode mode = CaptureMode::SelectArea;
    const Bitmap* bitmap = nullptr;  // the frozen screen, owned by the snip controller
    std::vector<WindowEntry> windows;
    std::optional<std::size_t> hovered;
    IRect last_invalidated;
    IRect pill;
    std::string hint;
    IPoint press;
    IPoint current;
    IPoint cursor;
    bool hybrid_pressed = false;
    IPoint hybrid_press;
    bool dragging = false;
    bool selection_shown = false;
    bool magnifier = false;
};

// What the window has to do after an event; the state has already changed.
struct OverlayActions {
    bool invalidate = false;
    bool capture_mouse = false;
    bool release_capture = false;
    bool post_done = false;
    bool post_cancel = false;
    IPoint cursor_step;  // move the system cursor by this much when not zero
    friend bool operator==(const OverlayActions&, const OverlayActions&) = default;
};

std::string_view overlay_hint(CaptureMode mode);

// The hint pill: 32 px high, 18 px below the top of the monitor under the
// cursor and centred on it, in client coordinates of an overlay at origin.
IRect hint_pill_rect(std::string_view hint, const IRect& monitor, IPoint origin);

// Starts a new overlay session over bitmap (which must outlive it).
void reset_overlay_state(OverlayState& state, OverlaySelection& selection, const Bitmap& bitmap,
                         CaptureMode mode, std::vector<WindowEntry> windows, const IRect& monitor);

OverlayActions overlay_mouse_move(OverlayState& state, IPoint at);
OverlayActions overlay_left_down(OverlayState& state, OverlaySelection& selection, IPoint at);
OverlayActions overlay_left_up(OverlayState& state, OverlaySelection& selection);
OverlayActions overlay_right_down();
OverlayActions overlay_key_press(OverlayState& state, std::uint32_t vk, bool shift_down);
// Ends a drag: a selection of at least 4 x 4 px is done, anything smaller cancels.
OverlayActions finish_drag(OverlayState& state, OverlaySelection& selection);

IPoint overlay_origin(const OverlayState& state);
std::int32_t overlay_bitmap_width(const OverlayState& state);
std::int32_t overlay_bitmap_height(const OverlayState& state);

// The normalised drag rectangle in client coordinates.
IRect selection_rect(const OverlayState& state);
// The hovered window's frame in client coordinates.
std::optional<IRect> hovered_client_rect(const OverlayState& state);
bool hint_visible(const OverlayState& state);

// The area that this paint may change (before the previous one is added).
IRect overlay_dirty_area(const OverlayState& state);
// The area to invalidate now: this paint's area joined with the last one,
// which then becomes the last one; none when both are empty.
std::optional<IRect> take_invalidation(OverlayState& state);

std::string size_label_text(const IRect& r);
IRect size_label_rect(const IRect& r, std::int32_t bitmap_width, std::int32_t bitmap_height);

std::string truncate_title(std::string_view title);
IRect title_label_rect(std::int32_t left, std::int32_t top, std::string_view title, std::int32_t bitmap_width);

inline constexpr std::int32_t MAGNIFIER_SOURCE_PX = 10;

struct MagnifierLayout {
    IPoint origin;
    IRect panel;   // 140 x 140
    IRect zoom;    // 132 x 132, the 10 x 10 source pixels stretched
    IRect centre;  // 14 x 14 accent square
    IRect label;
    IRect swatch;
};

IPoint magnifier_origin(IPoint cursor, std::int32_t bitmap_width, std::int32_t bitmap_height);
MagnifierLayout magnifier_layout(IPoint cursor, std::int32_t bitmap_width, std::int32_t bitmap_height);

// COLORREF of the bitmap pixel at a client point; black outside the bitmap
// or past the end of its buffer.
std::uint32_t magnifier_pixel(const Bitmap& bitmap, IPoint at);
// The 10 x 10 BGRA pixels around the cursor (top-left at cursor - 5); black
// where they fall outside the bitmap, so no read ever leaves the buffer.
std::array<std::uint8_t, MAGNIFIER_SOURCE_PX * MAGNIFIER_SOURCE_PX * 4> magnifier_source(const Bitmap& bitmap,
                                                                                          IPoint cursor);
std::string hex_colour_text(std::uint32_t colorref);
std::string magnifier_label_text(IPoint screen, std::uint32_t colorref);

// The part of r that the bitmap's pixel buffer really covers (client
// coordinates); empty when nothing of r can be copied.
IRect bitmap_copyable_rect(const Bitmap& bitmap, const IRect& r);

// The veil over the frozen screen: black at this alpha.
inline constexpr std::uint8_t DIM_ALPHA = 0x66;

// Writes the frozen screen darkened by the veil into dst, a top-down 32-bit
// buffer of width x height pixels; pixels missing from the bitmap's buffer
// are left as they are. Same result as blending black at DIM_ALPHA over it.
void dim_pixels(const Bitmap& bitmap, std::uint8_t* dst, std::size_t dst_size);

}  // namespace zorvek
