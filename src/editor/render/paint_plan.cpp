/*
 * Reduces the editor state to plain values for one paint: rectangles, cache keys, text and caret
 * geometry, visibility flags and the chrome record. The functions here take the state by const
 * reference and draw nothing. image_screen_rect is the shared base: both image cache keys and the
 * shrink test go through it, so they agree on the displayed size to the pixel. Sizes stored in
 * image units are multiplied by the zoom, while paddings use the metrics scale.
 */
#include "editor/render/paint_plan.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

#include "editor/render/chrome_paint.hpp"
#include "editor/units.hpp"
#include "base/gfx.hpp"
#include "base/text.hpp"

namespace zorvek {

IRect image_screen_rect(const EditorState& state) {
    const float w = state.image ? static_cast<float>(state.image->width) : 0;
    const float h = state.image ? static_cast<float>(state.image->height) : 0;
    // With pan 0.4, width 251 and zoom 0.2 the edges are 0.4 and 50.6, rounded to 0 and 51: 51 px
    // shown, though 251 x 0.2 is 50.2. Without an image both corners coincide at the rounded pan.
    return {round_i32(state.pan_x), round_i32(state.pan_y), round_i32(w * state.zoom + state.pan_x),
            round_i32(h * state.zoom + state.pan_y)};
}

std::optional<std::size_t> excluded_annotation(const Gesture& running) {
    // Until the gesture has really moved, the annotation stays in the cached layer, so a mere
    // press does not change the key.
    if (const auto* move = std::get_if<gestures::MoveAnnotation>(&running); move && move->moved) return move->index;
    if (const auto* resize = std::get_if<gestures::ResizeAnnotation>(&running); resize && resize->moved)
        return resize->index;
    return std::nullopt;
}

AnnotationCacheKey annotation_cache_key(const EditorState& state, const ChromeLayout& layout) {
    // The zoom is in the key beside the rectangle because two close zooms can round to the same
    // rectangle while annotations scale differently. Its bits are compared, so the match is exact.
    return {state.change_counter,     excluded_annotation(state.gesture), std::bit_cast<std::uint32_t>(state.zoom),
            image_screen_rect(state), layout.canvas,                      state.image.get()};
}

ScaledImageKey scaled_image_key(const EditorState& state) {
    // The position is left out, so panning by whole pixels keeps the key; a fractional pan can
    // still change the rounded width by one.
    const IRect r = image_screen_rect(state);
    return {state.image.get(), r.width(), r.height()};
}

bool image_shown_shrunk(const EditorState& state) {
    if (!state.image) return false;
    const IRect r = image_screen_rect(state);
    return std::int64_t{r.width()} < state.image->width || std::int64_t{r.height()} < state.image->height;
}

bool paint_touches_canvas(const ChromeLayout& layout, const IRect& paint_rect) {
    return rects_overlap(paint_rect, layout.canvas);
}

TypedTextPlan typed_text_plan(const EditorState& state, const TextEdit& edit) {
    return {view_transform(state).map(edit.position), edit.size * state.zoom, colorref_to_argb(edit.color)};
}

CaretPlan caret_plan(const EditorState& state, const TextEdit& edit, const TextMeasurer& measurer) {
    const float s = edit.size * state.zoom;
    // The caret position is turned into a byte offset before cutting, so the prefix is the text
    // left of the caret.
    const std::string_view prefix = std::string_view(edit.text).substr(0, utf8_byte_offset(edit.text, edit.caret));
    const std::size_t line_start = prefix.rfind('\n');
    const auto lines_before = static_cast<float>(std::count(prefix.begin(), prefix.end(), '\n'));
    const std::string_view last_line = line_start == std::string_view::npos ? prefix : prefix.substr(line_start + 1);
    // A failed measurement counts as width 0 and puts the caret at the start of its line.
    const float w = measurer.measure_line(edit.font_index, edit.bold != 0, last_line, s).value_or(0);
    const float c = std::min(3.0f, std::max(1.5f, s / 22));
    const FPoint origin = view_transform(state).map(edit.position);
    // Half the caret width is added because the line is centred on x; its left edge then touches
    // the end of the text.
    const float x = origin.x + w + c / 2;
    // The caret spans 12 % to 88 % of its line. With s = 50 and one line before it, it runs from
    // 56 to 94 below the origin.
    const float y = origin.y + lines_before * s + 0.12f * s;
    return {{x, y}, {x, y + 0.76f * s}, c, colorref_to_argb(edit.color)};
}

TypedBoxPlan typed_text_box_plan(const EditorState& state, const TextEdit& edit, const TextMeasurer& measurer) {
    const FRect box = text_box(measurer, edit.text, edit.position, edit.size, edit.font_index, edit.bold != 0);
    // The padding is added after mapping, so it keeps its screen size at any zoom.
    const float p = 5 * state.metrics.scale;
    const ViewTransform t = view_transform(state);
    const FPoint a = t.map({box.left, box.top}), b = t.map({box.right, box.bottom});
    return {snap_outline_box({a.x - p, a.y - p, b.x + p, b.y + p}), 3 * state.metrics.scale};
}

HighlightPlan ocr_highlight_plan(const FRect& image_box, const ViewTransform& t) {
    const FPoint a = t.map({image_box.left - 1, image_box.top - 1});
    const FPoint b = t.map({image_box.right + 1, image_box.bottom + 1});
    return {{a.x, a.y, b.x, b.y}, std::clamp((b.y - a.y) * 0.18f, 2.0f, 5.0f)};
}

bool shows_hover_outline(const EditorState& state) {
    // The index is checked against the list before use; with no selection, a valid hover counts as
    // different from it.
    return state.hover && *state.hover < state.annotations.size() && state.hover != state.selection;
}

bool shows_selection_marks(const EditorState& state) {
    return state.selection && *state.selection < state.annotations.size() &&
           !std::holds_alternative<gestures::DrawShape>(state.gesture) &&
           !std::holds_alternative<gestures::DrawPen>(state.gesture);
}

ChromePaintState make_chrome_paint_state(const EditorState& state, bool maximized) {
    ChromePaintState p;
    p.hint = hint_text(state);
    const OcrStatus ocr = ocr_status(state.text_layer);
    p.ocr_status = ocr.text;
    p.ocr_busy = ocr.busy;
    p.image_width = state.image ? state.image->width : 0;
    p.image_height = state.image ? state.image->height : 0;
    p.color = state.text_edit ? state.text_edit->color : state.color;
    p.width = state.width;
    p.zoom = state.zoom;
    p.hovered = state.hovered_button;
    p.pressed = state.pressed_button;
    p.tool = state.tool;
    // Open typing counts as undoable even while the undo stack is empty.
    p.can_undo = !state.undo_stack.empty() || state.text_edit.has_value();
    p.can_redo = !state.redo_stack.empty();
    p.maximized = maximized;
    p.popover_open = state.popover_open;
    p.active = state.active;
    return p;
}

}  // namespace zorvek
