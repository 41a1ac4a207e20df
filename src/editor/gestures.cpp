/*
 * Turns pointer input on the editor into changes of EditorState. A press goes to the first taker
 * in a fixed order (popover, action bar, chrome button, canvas) and usually stores a gesture in
 * state.gesture with the capture held. Moves are dispatched on that gesture, and a release, a lost
 * capture or end_gesture takes it out and hands it to commit_gesture, while cancel_gesture puts
 * the old state back. The gesture has to leave the state before the capture is released, because
 * releasing can re-enter through on_capture_changed. Presses arrive in client pixels, while
 * annotations are stored in image units.
 */
#include "editor/gestures.hpp"

#include <cmath>
#include <utility>

#include "editor/chrome/action_bar.hpp"
#include "editor/crop.hpp"
#include "editor/keys.hpp"
#include "editor/model/history.hpp"
#include "editor/model/shapes.hpp"
#include "editor/units.hpp"
#include "editor/view.hpp"

namespace zorvek {

namespace {

FPoint as_f(IPoint p) { return {static_cast<float>(p.x), static_cast<float>(p.y)}; }

// False for an empty index as well as for one past the end, so a selection that outlived its
// annotation is treated as no selection.
bool valid_index(const EditorState& state, std::optional<std::size_t> i) {
    return i && *i < state.annotations.size();
}

// Dividing by the zoom turns a distance on screen into image units, so the margin feels the same
// at each zoom: with a divisor of 2, half as many image units count as a hit.
float hit_tolerance(const EditorState& state) { return HIT_TOLERANCE_PX / zoom_divisor(state); }

// The margin around a text line is 4 client pixels, converted to image units like hit_tolerance.
// Without recognised characters the answer is false and the line search is skipped.
bool on_recognised_text(const EditorState& state, FPoint p) {
    const TextLayer& layer = state.text_layer;
    return layer.chars && !layer.chars->empty() && near_text_line(layer, p.x, p.y, 4 / zoom_divisor(state));
}

// Edges count as inside: a box from 10 to 20 with t = 2 accepts 8 and 22.
bool in_grown(const FRect& r, FPoint p, float t) {
    return p.x >= r.left - t && p.x <= r.right + t && p.y >= r.top - t && p.y <= r.bottom + t;
}

// The gesture keeps a full copy of the annotation, from which each later move is computed and
// which cancel_gesture puts back. It starts as not moved, so a plain click leaves no undo entry.
// The index must be valid.
void start_move(EditorState& state, EditorHost& host, std::size_t index, FPoint p) {
    state.gesture = gestures::MoveAnnotation{state.annotations[index], index, p, false};
    host.set_capture();
}

// A press on an annotation found by the Select tool.
void select_annotation_at_click(EditorState& state, EditorHost& host, std::size_t index, FPoint p, IPoint client) {
    const std::uint8_t clicks = host.count_clicks(state, client);
    state.selection = index;
    clear_text_selection(state.text_layer);
    // A second click on a text opens it for typing instead of starting a drag; other kinds start a
    // move whatever the click count.
    if (clicks > 1 && std::holds_alternative<ann::Text>(state.annotations[index])) {
        host.begin_text_edit(state, index, p);
    } else {
        start_move(state, host, index, p);
    }
    host.invalidate_canvas();
}

// A Select press away from annotations: a drag over recognised text, or nothing.
void press_for_text_selection(EditorState& state, EditorHost& host, const PointerEvent& press, FPoint p,
                              bool on_text) {
    state.selection.reset();
    const TextLayer& layer = state.text_layer;
    // The image edges count as inside. A press just outside the image can still begin a selection
    // when on_text is set, since a line's margin may reach past the edge.
    const bool inside_image = state.image && p.x >= 0 && p.y >= 0 && p.x <= static_cast<float>(state.image->width) &&
                              p.y <= static_cast<float>(state.image->height);
    if (layer.chars && !layer.chars->empty() && (on_text || inside_image)) {
        host.begin_text_selection(state, press.client, p, press.mods.shift, on_text);
    } else {
        clear_text_selection(state.text_layer);
    }
    host.invalidate_canvas();
}

// Reached once an open text edit and the selected annotation have had their chance at the press,
// so what is searched here is the whole annotation list for the current tool.
void press_with_tool(EditorState& state, EditorHost& host, const PointerEvent& press, FPoint p) {
    const TextMeasurer& measurer = host.measurer();
    switch (state.tool) {
        case Tool::Select: {
            if (const auto found = annotation_at(state, measurer, p, false))
                return select_annotation_at_click(state, host, *found, p, press.client);
            // Recognised text is tried between a search with fill off and one with fill on. Text
            // lying where just the fill search would hit an annotation can therefore still be
            // selected; merging the two searches would block that.
            const bool on_text = on_recognised_text(state, p);
            if (!on_text) {
                if (const auto found = annotation_at(state, measurer, p, true))
                    return select_annotation_at_click(state, host, *found, p, press.client);
            }
            return press_for_text_selection(state, host, press, p, on_text);
        }
        case Tool::Pen:
            state.selection.reset();
            clear_text_selection(state.text_layer);
            // The press time becomes the stroke's last_time, the point from which
            // gather_pen_points reads the mouse history on the first move.
            state.gesture = gestures::DrawPen{{p}, press.time};
            host.set_capture();
            host.invalidate_canvas();
            return;
        case Tool::Text:
            if (const auto found = text_annotation_at(state, measurer, p)) host.begin_text_edit(state, *found, p);
            else host.new_text_at(state, p);
            clear_text_selection(state.text_layer);
            host.invalidate_canvas();
            return;
        case Tool::Rectangle:
        case Tool::Ellipse:
        case Tool::Line:
        case Tool::Arrow:
            state.selection.reset();
            clear_text_selection(state.text_layer);
            // Both ends start at the press point, so a release without a move hands
            // shape_from_drag a drag of zero length.
            state.gesture = gestures::DrawShape{p, p};
            host.set_capture();
            host.invalidate_canvas();
            return;
        case Tool::Crop:
            return crop_press(state, host, press.client);
    }
}

// Repeats the search order of a Select press (handle, fill off, recognised text, fill on), so the
// highlight shows what a press would take. Change both together.
void update_hover(EditorState& state, EditorHost& host, const ChromeLayout& layout, IPoint client) {
    const FPoint c = as_f(client);
    const FPoint p = image_point(state, c);
    const TextMeasurer& measurer = host.measurer();
    Handle handle = Handle::None;
    std::optional<std::size_t> hovered;
    // Off the canvas or over an action button both results stay empty, which also clears an
    // earlier highlight.
    if (in_canvas_only(layout, client) && !state.action_hover) {
        handle = handle_at(state, measurer, c);
        if (handle == Handle::None && state.tool == Tool::Select) {
            hovered = annotation_at(state, measurer, p, false);
            if (!hovered && !on_recognised_text(state, p)) hovered = annotation_at(state, measurer, p, true);
        }
    }
    // Mouse moves are frequent, so a repaint is asked for just when the result differs from the
    // last one.
    if (hovered != state.hover || handle != state.hover_handle) {
        state.hover = hovered;
        state.hover_handle = handle;
        host.invalidate_canvas();
    }
}

void move_idle(EditorState& state, EditorHost& host, const ChromeLayout& layout, IPoint client) {
    if (host.popover_mouse_move(state, client)) return;
    const ActionHit hit = action_bar_at(state, host, layout, client);
    const std::optional<ActionButton> action = hit.hit ? hit.button : std::nullopt;
    // action_hover has to be settled before update_hover runs, because that reads it to decide
    // whether annotations may light up.
    if (action != state.action_hover) {
        state.action_hover = action;
        host.invalidate_canvas();
    }
    update_hover(state, host, layout, client);
}

// Windows merges mouse moves that arrive faster than they are handled, so the host is asked for
// the points in between to keep fast strokes smooth. When it has no history, entries stays empty
// and coalesced_client_points works from the move's own position.
void gather_pen_points(EditorState& state, EditorHost& host, gestures::DrawPen& pen, const PointerEvent& move) {
    const IPoint origin = host.client_origin();
    const auto history = host.mouse_move_points(mouse_move_query(move.client, origin, move.time));
    std::optional<std::span<const MouseMovePoint>> entries;
    if (history) entries = std::span<const MouseMovePoint>(*history);
    const std::vector<IPoint> points = coalesced_client_points(entries, pen.last_time, move.client, origin);
    // Updated after the points were gathered, since the call above needs the time of the previous
    // move; the next move then continues from this one.
    pen.last_time = move.time;
    for (const IPoint q : points) append_pen_point(pen.points, image_point(state, as_f(q)), state.zoom);
    host.invalidate_canvas();
}

// Moves and resizes replace the annotation from the gesture's saved copy;
// the first change pushes the gesture's one undo snapshot.
void replace_dragged(EditorState& state, EditorHost& host, std::size_t index, bool& moved, Annotation next) {
    // The snapshot has to come before the assignment below, while the list still holds the
    // annotation as it was. cancel_gesture counts on a set moved flag meaning that this snapshot
    // is on the undo stack.
    if (!moved) {
        moved = true;
        push_undo_snapshot(state);
    }
    state.annotations[index] = std::move(next);
    host.invalidate_canvas();
}

// Takes the running gesture out and commits it as far as it got, with no
// release point (so a held button runs nothing).
void commit_without_release(EditorState& state, EditorHost& host, Modifiers mods, bool release_capture) {
    if (gesture_is_idle(state.gesture)) return;
    Gesture finished = std::exchange(state.gesture, gestures::Idle{});
    state.pressed_button = ChromeButton::None;
    // After the take-out: the capture-changed message this sends finds no gesture.
    if (release_capture) host.release_capture();
    commit_gesture(state, host, std::move(finished), std::nullopt, mods);
}

}  // namespace

// Compares in client pixels, so the grab area keeps its size at any zoom and grows with the
// metrics scale. A handle at image x 100 with zoom 2 and pan 30 is tested at 230. Of several
// handles in reach the nearest wins, and on a tie the one listed first.
Handle handle_at(const EditorState& state, const TextMeasurer& measurer, FPoint client) {
    if (!valid_index(state, state.selection)) return Handle::None;
    const float radius = HANDLE_GRAB_RADIUS * state.metrics.scale;
    Handle best = Handle::None;
    float best_distance = 0;
    for (const HandlePoint& h : annotation_handles(measurer, state.annotations[*state.selection])) {
        const float d = std::hypot(h.at.x * state.zoom + state.pan_x - client.x, h.at.y * state.zoom + state.pan_y - client.y);
        // best_distance starts at 0, which no distance can undercut, so the first handle in reach
        // is accepted through the None test.
        if (d <= radius && (best == Handle::None || d < best_distance)) {
            best = h.id;
            best_distance = d;
        }
    }
    return best;
}

// Searches from the end of the list, so where annotations overlap the later one wins.
std::optional<std::size_t> annotation_at(const EditorState& state, const TextMeasurer& measurer, FPoint p, bool fill) {
    const float tolerance = hit_tolerance(state);
    // The index is tested before it is decremented, so an empty list skips the body and the
    // unsigned index is not used after wrapping.
    for (std::size_t i = state.annotations.size(); i-- > 0;)
        if (hit_test_annotation(measurer, state.annotations[i], p, tolerance, fill)) return i;
    return std::nullopt;
}

// Other kinds are passed over, so a text is found even when a later shape covers it. Fill is on,
// unlike the first search of a Select press.
std::optional<std::size_t> text_annotation_at(const EditorState& state, const TextMeasurer& measurer, FPoint p) {
    const float tolerance = hit_tolerance(state);
    for (std::size_t i = state.annotations.size(); i-- > 0;) {
        const Annotation& a = state.annotations[i];
        if (std::holds_alternative<ann::Text>(a) && hit_test_annotation(measurer, a, p, tolerance, true)) return i;
    }
    return std::nullopt;
}

// Grips run clockwise from the top left corner: 0 is top left, 1 top, 2 top right, 3 right, 4
// bottom right, 5 bottom, 6 bottom left, 7 left. Even numbers are therefore corners. The result is
// ordered even when the grip is dragged past the opposite side.
FRect resize_box(const FRect& box, std::uint8_t grip, FPoint p, bool shift) {
    float l = box.left, t = box.top, r = box.right, b = box.bottom;
    const bool corner = grip <= 6 && grip % 2 == 0;
    // Shift keeps the proportions, for corners alone. A box of half a unit or less on a side has
    // no usable ratio and is resized freely, which also keeps the division below away from zero.
    if (shift && corner && r - l > 0.5f && b - t > 0.5f) {
        const FPoint anchor = grip == 0 ? FPoint{r, b} : grip == 2 ? FPoint{l, b} : grip == 4 ? FPoint{l, t} : FPoint{r, t};
        const float ratio = (r - l) / (b - t);
        const float dx = std::abs(p.x - anchor.x), dy = std::abs(p.y - anchor.y);
        // The axis dragged further in proportion sets the size, so the box reaches at least as far
        // as the pointer. For a 100 by 50 box held at grip 4 and dragged to 120, 80 from its top
        // left, the ratio is 2 and 80 is not below 60, so the result is 160 by 80.
        const float w = dy < dx / ratio ? dx : dy * ratio;
        const float h = dy < dx / ratio ? dx / ratio : dy;
        // The side of the anchor the pointer is on decides the direction, so the box flips over
        // when the pointer crosses the anchor.
        const FPoint moved{anchor.x + (p.x < anchor.x ? -w : w), anchor.y + (p.y < anchor.y ? -h : h)};
        return {std::min(anchor.x, moved.x), std::min(anchor.y, moved.y), std::max(anchor.x, moved.x),
                std::max(anchor.y, moved.y)};
    }
    if (grip == 0 || grip == 6 || grip == 7) l = p.x;
    if (grip == 2 || grip == 3 || grip == 4) r = p.x;
    if (grip == 0 || grip == 1 || grip == 2) t = p.y;
    if (grip == 4 || grip == 5 || grip == 6) b = p.y;
    // Dragging the right side of a box from 0 to 100 over to -20 gives a box from -20 to 0.
    return {std::min(l, r), std::min(t, b), std::max(l, r), std::max(t, b)};
}

// delta is the whole way from the press, applied to the saved copy, so rounding does not build up
// over a drag. Shift keeps the larger axis: 30, -10 becomes 30, 0, and equal lengths move
// vertically.
Annotation moved_annotation(const Annotation& saved, FPoint delta, bool shift) {
    if (shift) delta = std::abs(delta.x) > std::abs(delta.y) ? FPoint{delta.x, 0} : FPoint{0, delta.y};
    Annotation moved = saved;
    translate_annotation(moved, delta.x, delta.y);
    return moved;
}

// Like moved_annotation, starts from the saved copy rather than the last result. Kinds with a box
// take handles 0 to 7 as grips of resize_box and come back unchanged for others; lines and arrows
// react to Start and End.
Annotation resized_annotation(const Annotation& saved, Handle handle, FPoint p, bool shift,
                              const TextMeasurer& measurer) {
    const auto grip = static_cast<std::uint8_t>(handle);
    Annotation out = saved;
    const auto resize_ends = [&](auto& line) {
        // With shift the dragged end snaps to an angle step around the other end, which stays put.
        if (handle == Handle::Start) line.start = shift ? snap_to_angle_step(line.end, p) : p;
        if (handle == Handle::End) line.end = shift ? snap_to_angle_step(line.start, p) : p;
    };
    const auto resize_corners = [&](auto& shape) {
        if (grip > 7) return;
        const FRect box = resize_box({shape.start.x, shape.start.y, shape.end.x, shape.end.y}, grip, p, shift);
        // start always becomes the top left and end the bottom right, whichever way the shape was
        // first drawn.
        shape.start = {box.left, box.top};
        shape.end = {box.right, box.bottom};
    };
    std::visit(
        Overloaded{[&](ann::Line& line) { resize_ends(line); },
                   [&](ann::Arrow& arrow) { resize_ends(arrow); },
                   [&](ann::Rectangle& r) { resize_corners(r); },
                   [&](ann::Ellipse& e) { resize_corners(e); },
                   [&](ann::Blur& blur) {
                       if (grip > 7) return;
                       const FRect old{float(blur.rect.left), float(blur.rect.top), float(blur.rect.right),
                                       float(blur.rect.bottom)};
                       const FRect box = resize_box(old, grip, p, shift);
                       // Left and top are rounded first, then right and bottom are pushed out to
                       // at least BLUR_MIN_SIDE from them, so the rectangle cannot become empty.
                       // The sum is made in double and saturated, because it could overflow a
                       // 32-bit integer near the limit.
                       const std::int32_t l = round_i32(box.left), t = round_i32(box.top);
                       // The patch stays until the commit rebuilds it.
                       blur.rect = {l, t, std::max(round_i32(box.right), saturate_i32(double(l) + BLUR_MIN_SIDE)),
                                    std::max(round_i32(box.bottom), saturate_i32(double(t) + BLUR_MIN_SIDE))};
                   },
                   [&](ann::Pen& pen) {
                       if (grip > 7) return;
                       const FRect frame = annotation_bounds(measurer, saved);
                       const FRect box = resize_box(frame, grip, p, shift);
                       // A straight horizontal or vertical stroke can have a frame with almost no
                       // height or width; that axis keeps the factor 1 instead of being divided by
                       // nearly zero. With a frame at 10 of width 20 and a box at 10 of width 40,
                       // a point at 15 lands on 20.
                       const float sx = frame.width() > 0.5f ? box.width() / frame.width() : 1.0f;
                       const float sy = frame.height() > 0.5f ? box.height() / frame.height() : 1.0f;
                       for (FPoint& q : pen.points)
                           q = {box.left + (q.x - frame.left) * sx, box.top + (q.y - frame.top) * sy};
                   },
                   [&](ann::Text& text) {
                       // Text scales as a whole, so just the corners 0, 2, 4 and 6 act; side grips
                       // leave it unchanged.
                       if (grip > 6 || grip % 2 != 0) return;
                       const FRect box = text_box(measurer, std::get<ann::Text>(saved));
                       // The corner opposite the grip stays fixed: grip 0 holds the bottom right,
                       // grip 2 the bottom left, grip 4 the top left and grip 6 the top right.
                       const bool anchor_right = grip == 0 || grip == 6, anchor_bottom = grip == 0 || grip == 2;
                       const FPoint anchor{anchor_right ? box.right : box.left, anchor_bottom ? box.bottom : box.top};
                       // At least 1, so an empty text does not cause a division by zero.
                       const float w = std::max(box.width(), 1.0f), h = std::max(box.height(), 1.0f);
                       // The larger of the two stretches wins. For a 100 by 20 box held at grip 4
                       // with the pointer 150 right and 25 below the anchor, the factors are 1.5
                       // and 1.25, so a size of 10 becomes 15 if the limits allow it.
                       const float k = std::max(
                           {std::abs(p.x - anchor.x) / w, std::abs(p.y - anchor.y) / h, TEXT_RESIZE_MIN_FACTOR});
                       const float old_size = text.size;
                       text.size = std::clamp(k * old_size, TEXT_RESIZE_MIN_SIZE, TEXT_RESIZE_MAX_SIZE);
                       // Taken from the clamped size, not from k; otherwise the text would go on
                       // sliding away from its anchor after the size had reached a limit.
                       const float r = old_size > 0 ? text.size / old_size : 1.0f;
                       if (anchor_right) text.position.x = anchor.x - r * box.width();
                       if (anchor_bottom) text.position.y = anchor.y - r * box.height();
                   }},
        out);
    return out;
}

void on_left_button_down(EditorState& state, EditorHost& host, const PointerEvent& press) {
    if (host.popover_press(state, press.client)) return;
    const ChromeLayout layout = host.layout();
    const ActionHit hit = action_bar_at(state, host, layout, press.client);
    if (hit.hit) {
        // A hit without a button still ends the press here, so a click on the bar between its
        // buttons does not reach the canvas below.
        if (hit.button) {
            state.gesture = gestures::ActionPress{*hit.button};
            host.set_capture();
            host.invalidate();
        }
        return;
    }
    const ChromeButton button = button_at(layout, press.client);
    if (button != ChromeButton::None) {
        // Tools switch at once on the press. Other buttons wait in a ChromePress and run when
        // released over the same button. The cast needs the tool buttons to have the same numeric
        // values as Tool.
        if (is_tool_button(button)) {
            select_tool(state, host, static_cast<Tool>(button));
        } else {
            state.pressed_button = button;
            state.gesture = gestures::ChromePress{button};
            host.set_capture();
            host.invalidate();
        }
        return;
    }
    if (in_canvas_only(layout, press.client)) on_canvas_button_down(state, host, press);
}

// Order matters: panning with space comes first, then an open text edit, the crop tool, the
// selected annotation and at last the current tool.
void on_canvas_button_down(EditorState& state, EditorHost& host, const PointerEvent& press) {
    if (state.space_pan) return begin_pan(state, host, press.client);
    const FPoint c = as_f(press.client);
    const FPoint p = image_point(state, c);
    const TextMeasurer& measurer = host.measurer();
    const float tolerance = hit_tolerance(state);

    if (state.text_edit) {
        const TextEdit& t = *state.text_edit;
        // A press within the edited text, grown by the tolerance, moves the caret and leaves the
        // edit open.
        if (in_grown(text_box(measurer, t.text, t.position, t.size, t.font_index, t.bold != 0), p, tolerance)) {
            host.move_caret_to(state, p);
            restart_caret(state, host);
            host.invalidate_canvas();
            return;
        }
        end_typing(state, host);
        // With the Text tool the click that closes an edit is used up, so it does not open another
        // text at once. With other tools the same press goes on to do its normal work.
        if (state.tool == Tool::Text) {
            host.invalidate();
            return;
        }
    }
    if (state.tool == Tool::Crop) return crop_press(state, host, press.client);

    // The selected annotation is tested ahead of the rest, so it can be grabbed with a drawing
    // tool active or from beneath a later one. Its handles come before its body because the two
    // may overlap.
    if (valid_index(state, state.selection)) {
        const std::size_t index = *state.selection;
        const Handle handle = handle_at(state, measurer, c);
        if (handle != Handle::None) {
            state.gesture = gestures::ResizeAnnotation{state.annotations[index], index, false, handle};
            host.set_capture();
            return;
        }
        // Fill counts with the Select tool alone, so with a drawing tool a press inside the
        // selected shape can still start a new one.
        if (hit_test_annotation(measurer, state.annotations[index], p, tolerance, state.tool == Tool::Select)) {
            const std::uint8_t clicks = host.count_clicks(state, press.client);
            // With the Text tool one click is enough to edit the selected text; with other tools
            // it takes a second click.
            if (std::holds_alternative<ann::Text>(state.annotations[index]) &&
                (clicks > 1 || state.tool == Tool::Text)) {
                host.begin_text_edit(state, index, p);
                host.invalidate_canvas();
            } else {
                start_move(state, host, index, p);
            }
            return;
        }
    }
    press_with_tool(state, host, press, p);
}

void on_mouse_move(EditorState& state, EditorHost& host, const PointerEvent& move) {
    // The flag keeps further moves from asking again; whoever handles the leave has to clear it
    // for tracking to resume.
    if (!state.mouse_tracking) {
        host.track_mouse_leave();
        state.mouse_tracking = true;
    }
    const ChromeLayout layout = host.layout();
    // During a drag such as a move or a pan, buttons passed on the way are not treated as normal
    // hovering; a held chrome button still is.
    const bool idle_or_chrome =
        gesture_is_idle(state.gesture) || std::holds_alternative<gestures::ChromePress>(state.gesture);
    const ChromeButton hovered =
        hovered_button_after_move(idle_or_chrome, button_at(layout, move.client), state.nc_max_hover);
    if (hovered != state.hovered_button) host.hovered_button_changed(set_hovered_button(state, hovered));

    const FPoint p = image_point(state, as_f(move.client));
    std::visit(
        Overloaded{
            [&](gestures::Idle&) { move_idle(state, host, layout, move.client); },
            [&](gestures::DrawShape& shape) {
                shape.current = p;
                host.invalidate_canvas();
            },
            [&](gestures::DrawPen& pen) { gather_pen_points(state, host, pen, move); },
            [&](gestures::MoveAnnotation& m) {
                const FPoint delta{p.x - m.start.x, p.y - m.start.y};
                // The threshold is in client pixels: 1 image unit at zoom 2 counts as 2. Once the
                // drag has begun it no longer applies, so the annotation can be brought back to
                // its exact start.
                if (!m.moved && std::hypot(delta.x, delta.y) * state.zoom < MOVE_THRESHOLD_PX) return;
                // The index was taken at the press, so it is checked again in case the list has
                // become shorter since.
                if (m.index >= state.annotations.size()) return;
                replace_dragged(state, host, m.index, m.moved, moved_annotation(m.saved, delta, move.mods.shift));
            },
            [&](gestures::ResizeAnnotation& r) {
                if (r.index >= state.annotations.size()) return;
                Annotation next = resized_annotation(r.saved, r.handle, p, move.mods.shift, host.measurer());
                // update_hover runs only while idle, so the dragged handle is kept highlighted
                // here.
                state.hover_handle = r.handle;
                replace_dragged(state, host, r.index, r.moved, std::move(next));
            },
            [&](gestures::Pan& pan) {
                // Measured from the press instead of adding up steps: a pan of 40 pressed at x 100
                // and now at 130 becomes 70, before clamping.
                state.pan_x = pan.start_pan.x + static_cast<float>(move.client.x - pan.start.x);
                state.pan_y = pan.start_pan.y + static_cast<float>(move.client.y - pan.start.y);
                clamp_pan(state, layout);
                host.invalidate_canvas();
            },
            [&](gestures::CropNew&) {
                crop_move(state, move.client, move.mods.shift);
                host.invalidate_canvas();
            },
            [&](gestures::CropAdjust&) {
                crop_move(state, move.client, move.mods.shift);
                host.invalidate_canvas();
            },
            [&](gestures::SelectText& select) {
                // The visited gesture lives in state, which the host call may change, so the call
                // gets a copy; the popover drag below does the same.
                const gestures::SelectText drag = select;
                host.drag_text_selection(state, drag, move.client, p);
            },
            [&](gestures::PopoverDrag& drag) {
                const gestures::PopoverDrag held = drag;
                host.popover_drag(state, held, move.client);
            },
            [](gestures::ChromePress&) {},
            [](gestures::ActionPress&) {},
        },
        state.gesture);
}

void on_button_up(EditorState& state, EditorHost& host, const PointerEvent& release) {
    // With the capture released first, on_capture_changed would find the gesture and commit it
    // without a release point, and a held button would then not run.
    Gesture finished = std::exchange(state.gesture, gestures::Idle{});
    host.release_capture();
    commit_gesture(state, host, std::move(finished), release.client, release.mods);
}

void on_middle_button_down(EditorState& state, EditorHost& host, IPoint client) {
    // A gesture already running keeps going; starting a pan would overwrite it before it was
    // committed.
    if (gesture_is_idle(state.gesture)) begin_pan(state, host, client);
}

void on_space_released(EditorState& state, EditorHost& host, Modifiers mods) {
    if (!state.space_pan) return;
    state.space_pan = false;
    // Ends a running pan as if the button had gone up. The point 0, 0 is a filler, as committing a
    // Pan ignores the release point. A pan begun with the middle button ends here too.
    if (std::holds_alternative<gestures::Pan>(state.gesture)) on_button_up(state, host, {{0, 0}, mods, 0});
}

// The capture is already gone when this is called, so it is not released again.
void on_capture_changed(EditorState& state, EditorHost& host, Modifiers mods) {
    commit_without_release(state, host, mods, false);
}

// Here the capture may still be held, so it is released as part of ending the gesture.
void end_gesture(EditorState& state, EditorHost& host, Modifiers mods) {
    commit_without_release(state, host, mods, true);
}

// Expects the gesture already taken out of the state, so commands run from here find the editor
// idle. An empty release means the gesture was cut short: drawings and drags are kept, while held
// buttons do nothing.
void commit_gesture(EditorState& state, EditorHost& host, Gesture finished, std::optional<IPoint> release,
                    Modifiers mods) {
    const auto commit_drag = [&](std::size_t index, bool moved) {
        // The undo snapshot was pushed by replace_dragged at the first change, so here just the
        // work put off during the drag remains. A drag that did not move counts as a click and
        // merely selects.
        if (moved) {
            host.rebuild_blur_patch(state, index);
            ++state.change_counter;
            refresh_text_layer(state);
        }
        if (index < state.annotations.size()) state.selection = index;
    };
    std::visit(
        Overloaded{
            [](gestures::Idle&) {},
            [](gestures::Pan&) {},
            [&](gestures::DrawShape& shape) {
                // Tool, colour and width are read now, not at the press. When shape_from_drag
                // returns nothing, no annotation is added.
                if (auto made = shape_from_drag(state.tool, shape.start, shape.current, state.zoom, mods.shift,
                                                state.color, static_cast<float>(state.width)))
                    add_annotation(state, std::move(*made));
            },
            [&](gestures::DrawPen& pen) {
                if (pen.points.empty()) return;
                add_annotation(state, ann::Pen{finish_pen_points(std::move(pen.points), state.zoom), state.color,
                                               static_cast<float>(state.width)});
            },
            [&](gestures::MoveAnnotation& m) { commit_drag(m.index, m.moved); },
            [&](gestures::ResizeAnnotation& r) { commit_drag(r.index, r.moved); },
            [&](gestures::CropNew&) { crop_release(state, finished); },
            [&](gestures::CropAdjust&) { crop_release(state, finished); },
            [&](gestures::SelectText&) { host.end_text_selection(state); },
            [&](gestures::PopoverDrag& drag) { host.end_popover_drag(state, drag); },
            [&](gestures::ChromePress& press) {
                state.pressed_button = ChromeButton::None;
                // Releasing anywhere else drops the press, which lets the user back out after
                // pressing a button.
                if (release && button_at(host.layout(), *release) == press.button)
                    run_chrome_command(state, host, press.button);
            },
            [&](gestures::ActionPress& press) {
                if (!release) return;
                const ActionHit hit = action_bar_at(state, host, host.layout(), *release);
                // The bar is looked up again at the release point. A release off its buttons gives
                // an empty hit.button, which compares unequal, so nothing runs.
                if (hit.button == press.button) run_action(state, host, press.button);
                state.action_hover.reset();
            },
        },
        finished);
    host.invalidate();
}

void begin_pan(EditorState& state, EditorHost& host, IPoint client) {
    // Stores the pan offset along with the press point, as the later moves are computed from both.
    state.gesture = gestures::Pan{client, {state.pan_x, state.pan_y}};
    host.set_capture();
}

// Returns false when nothing was running, so the caller can tell whether there was a gesture to
// cancel. An unfinished shape or pen stroke is simply dropped, since it joins the annotations at
// commit; a pan keeps the offset it has reached.
bool cancel_gesture(EditorState& state, EditorHost& host) {
    if (gesture_is_idle(state.gesture)) return false;
    Gesture cancelled = std::exchange(state.gesture, gestures::Idle{});
    host.release_capture();
    const auto restore = [&](const Annotation& saved, std::size_t index, bool moved) {
        // Without a move there is no snapshot on the stack, and popping would remove an older,
        // unrelated undo step.
        if (!moved) return;
        if (index < state.annotations.size()) state.annotations[index] = saved;
        // The saved copy has already restored the annotation, so the drag's snapshot is discarded
        // rather than applied; left in place it would give an undo step that changes nothing.
        if (!state.undo_stack.empty()) state.undo_stack.pop_back();
        ++state.change_counter;
        refresh_text_layer(state);
    };
    std::visit(Overloaded{[&](const gestures::MoveAnnotation& m) { restore(m.saved, m.index, m.moved); },
                          [&](const gestures::ResizeAnnotation& r) { restore(r.saved, r.index, r.moved); },
                          [&](const gestures::CropAdjust& c) { state.crop_rect = c.start_rect; },
                          [&](const gestures::ChromePress&) { state.pressed_button = ChromeButton::None; },
                          [](const auto&) {}},
               cancelled);
    return true;
}

}  // namespace zorvek
