/*
 * Keeps the mapping client = image x zoom + pan, and picks the cursor for a client point. The zoom
 * functions and the wheels write zoom and pan into the editor state, and zoom_at and the
 * horizontal wheel finish with clamp_pan, which needs the new zoom already stored. user_zoomed
 * records whether the zoom was chosen or fitted, and refit_or_clamp reads it to decide what a new
 * layout does. cursor_for_point changes nothing: it runs through its rules in order and the first
 * match wins.
 */
#include "editor/view.hpp"

#include <algorithm>
#include <cmath>

#include "editor/gestures.hpp"
#include "editor/units.hpp"

namespace zorvek {

namespace {

struct ImageSize {
    float w, h;
};

// A missing image or a zero side counts as 1, so fit_to_window never divides by zero.
ImageSize image_size(const EditorState& state) {
    const std::uint32_t w = state.image ? state.image->width : 0, h = state.image ? state.image->height : 0;
    return {static_cast<float>(w == 0 ? 1 : w), static_cast<float>(h == 0 ? 1 : h)};
}

float rounded(float v) { return static_cast<float>(round_i32(v)); }

float centre_x(const IRect& r) { return static_cast<float>(r.left + r.right) * 0.5f; }
float centre_y(const IRect& r) { return static_cast<float>(r.top + r.bottom) * 0.5f; }

// The pan clamp of one axis; an axis with no valid range centres the image.
float clamp_axis(float pan, std::int32_t lo_edge, std::int32_t hi_edge, float displayed, float margin) {
    // The largest pan leaves the image's near edge a margin inside the far canvas edge, the
    // smallest leaves its far edge a margin inside the near one. For edges 0 and 800, 400
    // displayed and margin 48, the pan runs from -352 to 752.
    const float hi = static_cast<float>(hi_edge) - margin;
    const float lo = static_cast<float>(lo_edge) + margin - displayed;
    // Happens when canvas and image together are shorter than two margins: canvas 60, 20 displayed
    // and margin 48 give hi 12 and lo 28, so the pan becomes 30 - 10 = 20.
    if (hi < lo) return rounded(static_cast<float>(lo_edge + hi_edge) * 0.5f - displayed * 0.5f);
    return std::min(hi, std::max(lo, pan));
}

}  // namespace

// Inverts the mapping: client 300 with pan 100 and zoom 2 is image 100. The zoom must not be 0;
// the functions here that set it stay at or above MIN_ZOOM.
FPoint image_point(const EditorState& state, FPoint client) {
    return {(client.x - state.pan_x) / state.zoom, (client.y - state.pan_y) / state.zoom};
}

void fit_to_window(EditorState& state, const ChromeLayout& layout) {
    const auto [w, h] = image_size(state);
    const float margin = 32 * state.metrics.scale;
    const IRect& v = layout.view;
    // The margin is the total for both sides, halved by the centring below. The floor of 1 keeps
    // the ratio positive when the view is narrower than the margin.
    const float fw = std::max(static_cast<float>(v.right - v.left) - margin, 1.0f) / w;
    const float fh = std::max(static_cast<float>(v.bottom - v.top) - margin, 1.0f) / h;
    // The tighter axis decides: a 1032 x 632 view at scale 1 and a 2000 x 1000 image give 0.5 and
    // 0.6, so the zoom is 0.5.
    const float z = std::max(std::min(std::min(fw, fh), 1.0f), MIN_ZOOM);
    state.zoom = z;
    state.pan_x = rounded(centre_x(v) - w * z * 0.5f);
    state.pan_y = rounded(centre_y(v) - h * z * 0.5f);
    // Lets the next layout change fit again.
    state.user_zoomed = false;
}

void actual_size(EditorState& state, const ChromeLayout& layout) {
    const auto [w, h] = image_size(state);
    state.zoom = 1;
    state.pan_x = rounded(centre_x(layout.view) - w * 0.5f);
    state.pan_y = rounded(centre_y(layout.view) - h * 0.5f);
    // Counts as a chosen zoom, so a later resize keeps 100 % instead of refitting.
    state.user_zoomed = true;
}

bool zoom_at(EditorState& state, const ChromeLayout& layout, float factor, float x, float y) {
    const float z = state.zoom;
    float next = std::min(std::max(factor * z, MIN_ZOOM), MAX_ZOOM);
    // Written as a negation so that a NaN also ends here, before it reaches the state.
    if (!(std::abs(next - z) >= 0.0001f)) return false;
    // From 0.95 a factor of 1.12 would give 1.064 and stops at 1. Starting from exactly 1 neither
    // test holds, so the next step moves on.
    if ((z < 1 && next > 1) || (z > 1 && next < 1)) next = 1;
    state.zoom = next;
    // The distance from the pan to x is scaled by next / z. With pan 100, x 300 and zoom 1 to 2
    // the new pan is -100, and x still shows image point 200. Rounding and the clamp below can
    // shift that point.
    state.pan_x = rounded(x - (x - state.pan_x) / z * next);
    state.pan_y = rounded(y - (y - state.pan_y) / z * next);
    state.user_zoomed = true;
    clamp_pan(state, layout);
    return true;
}

bool zoom_by(EditorState& state, const ChromeLayout& layout, float factor) {
    return zoom_at(state, layout, factor, centre_x(layout.view), centre_y(layout.view));
}

void clamp_pan(EditorState& state, const ChromeLayout& layout) {
    const auto [w, h] = image_size(state);
    const float margin = 48 * state.metrics.scale;
    const IRect& c = layout.canvas;
    state.pan_x = clamp_axis(state.pan_x, c.left, c.right, w * state.zoom, margin);
    state.pan_y = clamp_axis(state.pan_y, c.top, c.bottom, h * state.zoom, margin);
}

void refit_or_clamp(EditorState& state, const ChromeLayout& layout) {
    if (state.user_zoomed) clamp_pan(state, layout);
    else fit_to_window(state, layout);
}

// As a power, equal turns back and forth cancel out and partial notches work: 240 gives about
// 1.254, 60 about 1.058.
float wheel_zoom_factor(std::int32_t delta) {
    return std::pow(WHEEL_ZOOM_PER_NOTCH, static_cast<float>(delta) / 120.0f);
}

bool on_mouse_wheel(EditorState& state, const ChromeLayout& layout, IPoint client, std::int32_t delta) {
    if (!rect_contains(layout.canvas, client.x, client.y)) return false;
    return zoom_at(state, layout, wheel_zoom_factor(delta), static_cast<float>(client.x), static_cast<float>(client.y));
}

void on_mouse_hwheel(EditorState& state, const ChromeLayout& layout, std::int32_t delta) {
    // user_zoomed is left alone, so a fitted view panned this way is centred again by the next
    // refit.
    state.pan_x = state.pan_x + static_cast<float>(delta) / -120.0f * HWHEEL_PAN_PER_NOTCH;
    clamp_pan(state, layout);
}

// Opposite grips share a cursor, hence the modulo: 0 and 4 are the top-left and bottom-right
// corners, 3 and 7 the right and left sides.
CursorShape grip_cursor(std::uint8_t grip) {
    switch (grip % 4) {
        case 0: return CursorShape::SizeNWSE;
        case 1: return CursorShape::SizeNS;
        case 2: return CursorShape::SizeNESW;
        default: return CursorShape::SizeWE;
    }
}

namespace {

CursorShape crop_cursor(CropHandle handle) {
    if (handle == CropHandle::Inside) return CursorShape::SizeAll;
    // The handle's numeric value serves as the grip number, so the first eight values of the enum
    // must keep the clockwise order.
    const auto grip = static_cast<std::uint8_t>(handle);
    return grip <= 7 ? grip_cursor(grip) : CursorShape::Cross;
}

// The generic lambda at the end takes each gesture not named before it, so a new gesture type
// compiles and shows the arrow until it gets its own entry.
CursorShape gesture_cursor(const Gesture& running) {
    return std::visit(
        Overloaded{[](const gestures::DrawShape&) { return CursorShape::Cross; },
                   [](const gestures::DrawPen&) { return CursorShape::Cross; },
                   [](const gestures::CropNew&) { return CursorShape::Cross; },
                   [](const gestures::MoveAnnotation&) { return CursorShape::SizeAll; },
                   [](const gestures::Pan&) { return CursorShape::SizeAll; },
                   [](const gestures::ResizeAnnotation& r) {
                       const auto grip = static_cast<std::uint8_t>(r.handle);
                       return grip <= 7 ? grip_cursor(grip) : CursorShape::Cross;
                   },
                   [](const gestures::CropAdjust& c) { return crop_cursor(c.handle); },
                   [](const gestures::SelectText&) { return CursorShape::IBeam; },
                   [](const auto&) { return CursorShape::Arrow; }},
        running);
}

}  // namespace

CursorShape cursor_for_point(const EditorState& state, const ChromeLayout& layout, IPoint client,
                             const TextMeasurer& measurer, const CursorProbes& probes) {
    // A running gesture keeps its shape wherever the pointer goes, even outside the canvas.
    if (!gesture_is_idle(state.gesture)) return gesture_cursor(state.gesture);
    if (state.eyedropper_armed) return CursorShape::Cross;
    if (!in_canvas_only(layout, client) || state.action_hover) return CursorShape::Arrow;
    if (state.popover_open && probes.popover_panel && rect_contains(*probes.popover_panel, client.x, client.y))
        return CursorShape::Arrow;
    if (state.space_pan) return CursorShape::SizeAll;

    const FPoint c{static_cast<float>(client.x), static_cast<float>(client.y)};
    const FPoint p = image_point(state, c);
    // Dividing by the zoom keeps the tolerance constant on screen: at zoom 0.5 it is twice as many
    // image pixels.
    const float tolerance = HIT_TOLERANCE_PX / zoom_divisor(state);
    if (state.text_edit) {
        const TextEdit& t = *state.text_edit;
        const FRect box = text_box(measurer, t.text, t.position, t.size, t.font_index, t.bold != 0);
        if (p.x >= box.left - tolerance && p.x <= box.right + tolerance && p.y >= box.top - tolerance &&
            p.y <= box.bottom + tolerance)
            return CursorShape::IBeam;
    }
    // The crop tool ends here, so annotations and recognised text do not affect its cursor.
    if (state.tool == Tool::Crop)
        return crop_cursor(probes.crop_handle_at ? probes.crop_handle_at(client) : CropHandle::None);

    // Handles are tested before the body of the selected annotation, so a grip that overlaps it
    // still shows its resize cursor. This call takes the client point, not the image point.
    const Handle handle = handle_at(state, measurer, c);
    if (handle != Handle::None) {
        const auto grip = static_cast<std::uint8_t>(handle);
        return grip <= 7 ? grip_cursor(grip) : CursorShape::Cross;
    }
    // An index past the end of the list is treated as no selection.
    if (state.selection && *state.selection < state.annotations.size()) {
        const Annotation& selected = state.annotations[*state.selection];
        if (hit_test_annotation(measurer, selected, p, tolerance, state.tool == Tool::Select)) {
            if (state.tool == Tool::Text && std::holds_alternative<ann::Text>(selected)) return CursorShape::IBeam;
            return CursorShape::SizeAll;
        }
    }
    switch (state.tool) {
        case Tool::Select:
            // Recognised text ranks between the two annotation tests: a hit found with false beats
            // it, a hit found only with true gives way to it.
            if (annotation_at(state, measurer, p, false)) return CursorShape::SizeAll;
            if (state.text_layer.chars && !state.text_layer.chars->empty() &&
                near_text_line(state.text_layer, p.x, p.y, 4 / zoom_divisor(state)))
                return CursorShape::IBeam;
            if (annotation_at(state, measurer, p, true)) return CursorShape::SizeAll;
            return CursorShape::Arrow;
        case Tool::Text:
            return CursorShape::IBeam;
        default:
            return CursorShape::Cross;
    }
}

}  // namespace zorvek
