// The decisions of one editor paint: where the image lands, when each of the
// three caches may be reused (their keys), which annotation is drawn live,
// the typed text with its caret and box, the OCR highlight, and the record
// handed to the chrome painters.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "editor/chrome/chrome_layout.hpp"
#include "editor/editor_state.hpp"
#include "editor/render/annotation_render.hpp"

namespace zorvek {

inline constexpr std::uint32_t CANVAS_BACKGROUND_COLORREF = 0x00100E0E;
inline constexpr std::uint32_t OCR_HIGHLIGHT_ARGB = 0x5C2F8BFF;
inline constexpr std::uint32_t TYPED_BOX_SHADOW_ARGB = 0x64000000;

// The image's client rectangle: each edge of (pan, size x zoom + pan) rounded
// on its own, so the displayed size is right - left, not round(size x zoom).
IRect image_screen_rect(const EditorState& state);

// The client-size back buffer is reused while the size matches.
struct BackBufferKey {
    std::int32_t width = 0;
    std::int32_t height = 0;
    friend bool operator==(const BackBufferKey&, const BackBufferKey&) = default;
};

// The image scaled down to its displayed size, kept while the image is shown
// smaller than its pixels.
struct ScaledImageKey {
    const Bitmap* image = nullptr;  // identity, not content
    std::int32_t width = 0;
    std::int32_t height = 0;
    friend bool operator==(const ScaledImageKey&, const ScaledImageKey&) = default;
};

// The layer of canvas background, image and committed annotations (all but
// the excluded one).
struct AnnotationCacheKey {
    std::uint64_t change_counter = 0;
    std::optional<std::size_t> excluded;
    std::uint32_t zoom_bits = 0;
    IRect image_rect;
    IRect canvas;
    const Bitmap* image = nullptr;
    friend bool operator==(const AnnotationCacheKey&, const AnnotationCacheKey&) = default;
};

// The annotation being moved or resized once it has moved: drawn live above
// the cached layer instead of inside it.
std::optional<std::size_t> excluded_annotation(const Gesture& running);

AnnotationCacheKey annotation_cache_key(const EditorState& state, const ChromeLayout& layout);
ScaledImageKey scaled_image_key(const EditorState& state);
// Whether the image is shown smaller than its pixels on either axis (then it
// comes smoothed from the scaled cache, otherwise straight, pixel-sharp).
bool image_shown_shrunk(const EditorState& state);

// Whether the canvas layers need drawing for a paint rectangle.
bool paint_touches_canvas(const ChromeLayout& layout, const IRect& paint_rect);

// The text being typed: its outlines at this origin and line height.
struct TypedTextPlan {
    FPoint origin;
    float line_height = 0;
    std::uint32_t argb = 0;
};
TypedTextPlan typed_text_plan(const EditorState& state, const TextEdit& edit);

// The caret of the text being typed: a flat-capped line of `width` from `from` to `to`.
struct CaretPlan {
    FPoint from, to;
    float width = 0;
    std::uint32_t argb = 0;
};
CaretPlan caret_plan(const EditorState& state, const TextEdit& edit, const TextMeasurer& measurer);

// The dashed box around the text being typed (also when it is empty).
struct TypedBoxPlan {
    FRect box;  // snapped to pixel centres
    float radius = 0;
};
TypedBoxPlan typed_text_box_plan(const EditorState& state, const TextEdit& edit, const TextMeasurer& measurer);

// One highlighted run of selected recognised text: the run's image box grown
// by one image pixel, mapped, with a radius of 18 % of its height in 2..5.
struct HighlightPlan {
    FRect box;
    float radius = 0;
};
HighlightPlan ocr_highlight_plan(const FRect& image_box, const ViewTransform& t);

// Marks: the hover outline shows for a hovered annotation that is not the
// selected one; the selection marks hide while a shape or stroke is drawn.
bool shows_hover_outline(const EditorState& state);
bool shows_selection_marks(const EditorState& state);

// What one paint hands to the chrome painters.
struct ChromePaintState {
    std::string hint;
    std::string ocr_status;  // empty when there is none
    std::uint32_t image_width = 0;
    std::uint32_t image_height = 0;
    std::uint32_t color = 0;  // 0x00BBGGRR: the typed text's colour while typing
    std::int32_t width = 0;
    float zoom = 1;
    ChromeButton hovered = ChromeButton::None;
    ChromeButton pressed = ChromeButton::None;
    Tool tool = Tool::Select;
    bool can_undo = false;
    bool can_redo = false;
    bool maximized = false;
    bool popover_open = false;
    bool active = true;
    bool ocr_busy = false;
};

ChromePaintState make_chrome_paint_state(const EditorState& state, bool maximized);

}  // namespace zorvek
