/*
 * Runs the crop tool, from the first press to the cropped image. Client points are turned into
 * image points, and the rectangle is kept in image coordinates. A press starts a CropNew or
 * CropAdjust gesture in the state, crop_move updates it, and crop_release keeps or discards the
 * result by its size. A new rectangle lives only in its gesture until the release, so
 * state.crop_rect is empty while it is drawn. A double click inside the rectangle calls
 * apply_crop, which replaces the image and moves every annotation into its coordinates.
 */
#include "editor/crop.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "editor/gestures.hpp"
#include "editor/model/history.hpp"
#include "editor/units.hpp"
#include "editor/view.hpp"

namespace zorvek {

namespace {

struct ImageExtent {
    float w = 0, h = 0;
};

// Without an image the extent is 0 by 0, which pulls every clamped point to the origin.
ImageExtent extent_of(const EditorState& state) {
    if (!state.image) return {};
    return {static_cast<float>(state.image->width), static_cast<float>(state.image->height)};
}

FPoint clamp_to_image(FPoint p, ImageExtent e) {
    return {std::min(std::max(p.x, 0.0f), e.w), std::min(std::max(p.y, 0.0f), e.h)};
}

FRect normalised(FPoint a, FPoint b) {
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

// Each corner is clamped on its own, so a rectangle reaching past the edge is cut down, not
// shifted.
FRect limited_to_image(const FRect& r, ImageExtent e) {
    const FPoint a = clamp_to_image({r.left, r.top}, e), b = clamp_to_image({r.right, r.bottom}, e);
    return {a.x, a.y, b.x, b.y};
}

// A shift limited to lo..hi; lo is never above hi for a rectangle inside the image.
float limited(float d, float lo, float hi) { return std::max(lo, std::min(d, hi)); }

bool inside(const FRect& r, FPoint p) { return p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom; }

// Saturating keeps a huge coordinate from overflowing the integer.
std::int32_t floor_i32(float v) { return saturate_i32(std::floor(static_cast<double>(v))); }
std::int32_t ceil_i32(float v) { return saturate_i32(std::ceil(static_cast<double>(v))); }

// An annotation's extent and the margin that still counts as touching.
struct Reach {
    FRect box;
    float margin = 0;
};

Reach reach_of(const TextMeasurer& measurer, const Annotation& a) {
    return std::visit(
        Overloaded{[&](const ann::Pen& pen) { return Reach{annotation_bounds(measurer, a), pen.width / 2 + 1}; },
                   [&](const ann::Text&) { return Reach{annotation_bounds(measurer, a), 1.0f}; },
                   [&](const ann::Blur&) { return Reach{annotation_bounds(measurer, a), 1.0f}; },
                   [](const ann::Arrow& arrow) {
                       // An arrow reaches further than its end points: width 5 gives a margin of
                       // (16 + 9) * 0.7 + 5 = 22.5, against 3.5 for the plain shapes below.
                       return Reach{normalised(arrow.start, arrow.end),
                                    (arrow.width * 3.2f + 9) * 0.7f + arrow.width};
                   },
                   [](const auto& shape) { return Reach{normalised(shape.start, shape.end), shape.width / 2 + 1}; }},
        a);
}

// A Blur's patch carries its rectangle's top-left as its position.
void place_blur_patch(Annotation& a) {
    auto* blur = std::get_if<ann::Blur>(&a);
    if (!blur || !blur->patch || (blur->patch->x == blur->rect.left && blur->patch->y == blur->rect.top)) return;
    // The patch is held by a shared pointer, so another holder may still use this bitmap. The
    // shift is made on a copy, and the early return above avoids copying pixels for nothing.
    auto moved = std::make_shared<Bitmap>(*blur->patch);
    moved->x = blur->rect.left;
    moved->y = blur->rect.top;
    blur->patch = std::move(moved);
}

}  // namespace

CropHandle crop_handle_at(const EditorState& state, IPoint client) {
    if (!state.crop_rect) return CropHandle::None;
    const FRect& r = *state.crop_rect;
    const float cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    // Clockwise from the top left. The index is cast to CropHandle below and passed on to
    // resize_box, so this order must match both.
    const FPoint grips[8] = {{r.left, r.top},  {cx, r.top},        {r.right, r.top}, {r.right, cy},
                             {r.right, r.bottom}, {cx, r.bottom}, {r.left, r.bottom}, {r.left, cy}};
    const float radius = CROP_GRAB_RADIUS * state.metrics.scale;
    const float x = static_cast<float>(client.x), y = static_cast<float>(client.y);
    // Grips are tried before the inside, and on a small rectangle where their circles overlap the
    // lowest index wins. Distances are taken in client pixels, so the grab area does not shrink or
    // grow with the zoom.
    for (std::uint8_t i = 0; i < 8; ++i) {
        const float gx = grips[i].x * state.zoom + state.pan_x, gy = grips[i].y * state.zoom + state.pan_y;
        if (std::hypot(gx - x, gy - y) <= radius) return static_cast<CropHandle>(i);
    }
    return inside(r, image_point(state, {x, y})) ? CropHandle::Inside : CropHandle::None;
}

FRect adjusted_crop_rect(const FRect& start, CropHandle handle, FPoint press, FPoint p, bool shift, float w,
                         float h) {
    if (handle == CropHandle::Inside) {
        // Limiting the shift, not the edges, keeps the size: a rectangle from 10 to 40 in an image
        // 100 wide, dragged by 80, moves by 60 and ends at 70 to 100.
        const float dx = limited(p.x - press.x, -start.left, w - start.right);
        const float dy = limited(p.y - press.y, -start.top, h - start.bottom);
        return {start.left + dx, start.top + dy, start.right + dx, start.bottom + dy};
    }
    const auto grip = static_cast<std::uint8_t>(handle);
    // Anything that is not one of the eight grips leaves the rectangle as it was.
    if (grip > 7) return start;
    return resize_box(start, grip, p, shift);
}

void move_crop_rect(EditorState& state, float dx, float dy) {
    if (!state.crop_rect) return;
    const ImageExtent e = extent_of(state);
    FRect& r = *state.crop_rect;
    dx = limited(dx, -r.left, e.w - r.right);
    dy = limited(dy, -r.top, e.h - r.bottom);
    r = {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}

void crop_press(EditorState& state, EditorHost& host, IPoint client) {
    const FPoint p = image_point(state, {static_cast<float>(client.x), static_cast<float>(client.y)});
    // A new rectangle starts at the clamped point c, while an adjustment keeps the raw p so that
    // later offsets are measured from the real press.
    const FPoint c = clamp_to_image(p, extent_of(state));
    const std::uint8_t clicks = host.count_clicks(state, client);
    if (clicks >= 2 && state.crop_rect && inside(*state.crop_rect, p)) {
        // The result is not needed: the crop rectangle is gone even when nothing was cropped, so
        // the canvas is redrawn either way.
        apply_crop(state, host);
        host.invalidate();
        return;
    }
    const CropHandle h = crop_handle_at(state, client);
    if (h != CropHandle::None && state.crop_rect) {
        state.gesture = gestures::CropAdjust{*state.crop_rect, p, h};
    } else {
        // The old rectangle goes at once, so a plain click outside it simply clears the crop: the
        // release finds a new one of no size.
        state.crop_rect.reset();
        state.gesture = gestures::CropNew{c, c};
    }
    host.set_capture();
    host.invalidate();
}

void crop_move(EditorState& state, IPoint client, bool shift) {
    const ImageExtent e = extent_of(state);
    const FPoint p = image_point(state, {static_cast<float>(client.x), static_cast<float>(client.y)});
    if (auto* fresh = std::get_if<gestures::CropNew>(&state.gesture)) {
        fresh->current = clamp_to_image(p, e);
    } else if (auto* adjust = std::get_if<gestures::CropAdjust>(&state.gesture)) {
        // Worked out afresh from the rectangle and point of the press, so rounding and clamping do
        // not add up over many moves, and dragging back out of a limit restores the size.
        state.crop_rect =
            limited_to_image(adjusted_crop_rect(adjust->start_rect, adjust->handle, adjust->press, p, shift, e.w, e.h), e);
    }
}

// Works from the gesture passed in and does not look at state.gesture.
void crop_release(EditorState& state, const Gesture& finished) {
    if (const auto* fresh = std::get_if<gestures::CropNew>(&finished)) {
        const FRect r = normalised(fresh->start, fresh->current);
        // Measured on screen, so at zoom 0.5 a new rectangle needs 12 image pixels each way.
        if (r.width() * state.zoom >= CROP_MIN_NEW_PX && r.height() * state.zoom >= CROP_MIN_NEW_PX) state.crop_rect = r;
        else state.crop_rect.reset();
    } else if (std::holds_alternative<gestures::CropAdjust>(finished) && state.crop_rect) {
        // Written as a negated comparison so that a NaN size is discarded too.
        if (!(state.crop_rect->width() >= CROP_MIN_SIZE) || !(state.crop_rect->height() >= CROP_MIN_SIZE))
            state.crop_rect.reset();
    }
}

std::optional<IRect> crop_pixel_bounds(const FRect& crop, std::uint32_t image_width, std::uint32_t image_height) {
    // 64-bit values hold any unsigned image size and keep the subtractions from overflowing. Edges
    // from 10.4 to 20.2 keep pixels 10 up to 21, so a partly covered pixel stays.
    const std::int64_t left = std::max(0, floor_i32(crop.left)), top = std::max(0, floor_i32(crop.top));
    const std::int64_t right = std::min<std::int64_t>(image_width, ceil_i32(crop.right));
    const std::int64_t bottom = std::min<std::int64_t>(image_height, ceil_i32(crop.bottom));
    // Also catches a rectangle wholly outside the image, where the difference is negative.
    if (right - left < 2 || bottom - top < 2) return std::nullopt;
    return IRect{static_cast<std::int32_t>(left), static_cast<std::int32_t>(top), static_cast<std::int32_t>(right),
                 static_cast<std::int32_t>(bottom)};
}

bool annotation_touches_image(const TextMeasurer& measurer, const Annotation& a, float w, float h) {
    const Reach r = reach_of(measurer, a);
    // The comparisons are strict, so reaching exactly to the edge does not count. With margin 3.5,
    // a box ending at -3 is kept and one ending at -3.5 is not.
    return r.box.left - r.margin < w && r.box.top - r.margin < h && r.box.right + r.margin > 0 &&
           r.box.bottom + r.margin > 0;
}

bool apply_crop(EditorState& state, EditorHost& host) {
    // Taking the rectangle out of the state first clears it on every path, including the early
    // returns.
    const std::optional<FRect> crop = std::exchange(state.crop_rect, std::nullopt);
    if (!crop || !state.image) return false;
    const std::optional<IRect> bounds = crop_pixel_bounds(*crop, state.image->width, state.image->height);
    if (!bounds) return false;

    const Bitmap& old = *state.image;
    // The bounds count from the image's corner while crop_bitmap gets bitmap coordinates, hence
    // the added position. The sum is made in double so that it cannot overflow before it is
    // saturated.
    const IRect in_bitmap{saturate_i32(double(bounds->left) + old.x), saturate_i32(double(bounds->top) + old.y),
                          saturate_i32(double(bounds->right) + old.x), saturate_i32(double(bounds->bottom) + old.y)};
    Bitmap cropped = crop_bitmap(old, in_bitmap);
    // The editor's image sits at 0, 0 like an opened one, so that image and
    // bitmap coordinates stay the same for later crops, blurs and the eyedropper.
    cropped.x = 0;
    cropped.y = 0;
    // Must come before the image and the annotations change, and after the last early return, so
    // that a refused crop leaves no undo step.
    push_undo_snapshot(state);
    state.image = std::make_shared<const Bitmap>(std::move(cropped));

    // Shifts by the whole pixels really cut off: a crop starting at 10.4 keeps pixel 10, so
    // annotations move by -10 and stay aligned with the picture.
    const float dx = -static_cast<float>(bounds->left), dy = -static_cast<float>(bounds->top);
    const float w = static_cast<float>(state.image->width), h = static_cast<float>(state.image->height);
    const TextMeasurer& measurer = host.measurer();
    std::vector<Annotation> kept;
    kept.reserve(state.annotations.size());
    for (Annotation& a : state.annotations) {
        // The order matters: the shift moves a Blur's rectangle, the patch then follows it, and
        // only the shifted annotation can be tested against the new size.
        translate_annotation(a, dx, dy);
        place_blur_patch(a);
        if (annotation_touches_image(measurer, a, w, h)) kept.push_back(std::move(a));
    }
    state.annotations = std::move(kept);

    // Dropping annotations renumbers the rest, so an old index could point at a different one or
    // past the end.
    state.selection.reset();
    state.hover.reset();
    state.hover_handle = Handle::None;
    state.tool = Tool::Select;
    // From here on everything depends on the new image: the cache was scaled from the old one, and
    // the view is fitted to the new size.
    host.drop_scaled_image_cache();
    fit_to_window(state, host.layout());
    host.start_ocr();
    ++state.change_counter;
    refresh_text_layer(state);
    return true;
}

}  // namespace zorvek
