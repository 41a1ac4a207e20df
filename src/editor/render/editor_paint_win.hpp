// The editor's Win32 painter: it turns the portable paint, chrome, overlay and
// popover plans into GDI and GDI+ drawing, keeps the caches those plans key
// (back buffer, scaled image, annotation layer), measures text with the
// editor's fonts, and flattens annotations into an image for Save and Copy.
#pragma once
#include <windows.h>

#include <cstdint>
#include <future>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "editor/chrome/chrome_layout.hpp"
#include "editor/editor_state.hpp"
#include "editor/model/text_metrics.hpp"
#include "editor/render/annotation_render.hpp"
#include "base/gfx_plus_win.hpp"

namespace zorvek {

// GDI+ text measuring of the four editor fonts. A face that cannot be loaded
// falls back to one that exists, so a text annotation is never left undrawn.
const TextMeasurer& editor_text_measurer();

// The image shrunk to the size the view shows it at, made on a helper thread
// (for the first frame, while the window is being created and shown).
struct ScaledImageJob {
    std::shared_ptr<const Bitmap> image;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::future<Bitmap> result;
};

// Starts the job for `state`'s view when it shows the image shrunk; none when
// it does not or no thread can start.
std::optional<ScaledImageJob> start_scaled_image_job(const EditorState& state);

// A back buffer and an annotation layer for a client area, made and first
// touched on a helper thread (for the first frame: a fresh surface's first
// touch is slow, and the window is being created meanwhile).
struct SurfaceJob {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::future<std::pair<std::optional<BackBuffer>, std::optional<BackBuffer>>> result;
};
std::optional<SurfaceJob> start_surface_job(std::int32_t client_width, std::int32_t client_height);

// One editor window's painter; it lives as long as the window.
class EditorPainter {
public:
    EditorPainter();
    ~EditorPainter();
    EditorPainter(const EditorPainter&) = delete;
    EditorPainter& operator=(const EditorPainter&) = delete;

    // Paints `paint_rect` of the client area (chrome, canvas, annotations,
    // overlays, popover) into `dc` through the back buffer.
    void paint(HDC dc, const RECT& paint_rect, const EditorState& state, const ChromeLayout& layout, bool maximized,
               bool active);

    // Width in pixels of `text` in chrome font `font` (0..3) of `metrics`.
    std::int32_t chrome_text_width(const ChromeMetrics& metrics, std::size_t font, std::string_view text) const;

    // Takes a scaled image being made; a paint that needs that very image at
    // that size waits for it instead of scaling again.
    void take_scaled_image_job(ScaledImageJob job);
    // Takes surfaces being made; a paint of that client size uses them.
    void take_surface_job(SurfaceJob job);

    void drop_scaled_image_cache();
    void drop_annotation_cache();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The tooltip window's content: its rounded box and text.
void paint_editor_tooltip(HDC dc, const RECT& client, std::string_view text, float scale);
std::int32_t editor_tooltip_text_width(std::string_view text, float scale);

// The image with its annotations drawn at scale 1, or the reason it could not
// be made (then nothing may be reported as saved or copied).
FlattenResult flatten_annotations(const Bitmap& image, const std::vector<Annotation>& annotations);

}  // namespace zorvek
