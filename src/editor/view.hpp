// The editor's view of its image: fit, actual size, zoom about a point, the pan
// clamp that keeps the image reachable, the wheels, and the cursor for a point.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>

#include "editor/editor_state.hpp"

namespace zorvek {

inline constexpr float MIN_ZOOM = 0.05f;
inline constexpr float MAX_ZOOM = 16.0f;
inline constexpr float ZOOM_OUT_STEP = 0.8f;
inline constexpr float ZOOM_IN_STEP = 1.25f;
inline constexpr float WHEEL_ZOOM_PER_NOTCH = 1.12f;
inline constexpr float HWHEEL_PAN_PER_NOTCH = 48.0f;  // client pixels, not scaled by DPI

// The image point under a client point.
FPoint image_point(const EditorState& state, FPoint client);
// Screen distances become image distances by this divisor.
inline float zoom_divisor(const EditorState& state) { return state.zoom > 0.01f ? state.zoom : 0.01f; }

// Fits the image into `view` (never enlarging, at least 5 %) and centres it.
void fit_to_window(EditorState& state, const ChromeLayout& layout);
// 100 %, centred in `view`.
void actual_size(EditorState& state, const ChromeLayout& layout);
// Zooms by `factor` keeping the client point fixed; a step across 100 % stops
// there. False when the zoom could not change (at a limit).
bool zoom_at(EditorState& state, const ChromeLayout& layout, float factor, float x, float y);
// zoom_at about the centre of `view`.
bool zoom_by(EditorState& state, const ChromeLayout& layout, float factor);
// Keeps at least 48 s pixels of the image inside `canvas` on each axis; when
// the canvas is too small for that, the image is centred on that axis.
void clamp_pan(EditorState& state, const ChromeLayout& layout);
// After a resize or a layout change: keep a zoom the user chose, else refit.
void refit_or_clamp(EditorState& state, const ChromeLayout& layout);

// The zoom factor of a vertical wheel delta (120 per notch).
float wheel_zoom_factor(std::int32_t delta);
// WM_MOUSEWHEEL at a client point: zooms only over the canvas. True when the view changed.
bool on_mouse_wheel(EditorState& state, const ChromeLayout& layout, IPoint client, std::int32_t delta);
// WM_MOUSEHWHEEL: one notch to the right moves the image 48 px left.
void on_mouse_hwheel(EditorState& state, const ChromeLayout& layout, std::int32_t delta);

enum class CursorShape : std::uint8_t { Arrow, Cross, IBeam, SizeAll, SizeNWSE, SizeNESW, SizeNS, SizeWE };

// The resize cursor of a grip numbered 0..7 clockwise from the top-left corner.
CursorShape grip_cursor(std::uint8_t grip);

// What the cursor rules need from parts drawn elsewhere: the popover's panel
// while it is open, and the crop grip under a client point.
struct CursorProbes {
    std::optional<IRect> popover_panel;
    std::function<CropHandle(IPoint)> crop_handle_at;
};

CursorShape cursor_for_point(const EditorState& state, const ChromeLayout& layout, IPoint client,
                             const TextMeasurer& measurer, const CursorProbes& probes);

}  // namespace zorvek
