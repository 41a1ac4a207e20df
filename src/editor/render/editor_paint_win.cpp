// The editor's frame: a client-size back buffer, a cached layer of canvas,
// image and committed annotations, then everything that moves (the dragged
// annotation, the shape being drawn, typed text, marks, overlays, chrome and
// popover) drawn over it on every paint and copied out with one BitBlt.
#include "editor/render/editor_paint_win.hpp"

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "base/area_scale.hpp"
#include "base/dib_win.hpp"
#include "editor/chrome/tooltip.hpp"
#include "editor/model/shapes.hpp"
#include "editor/render/annotation_draw_win.hpp"
#include "editor/render/paint_parts_win.hpp"
#include "editor/render/paint_plan.hpp"
#include "editor/textsel/text_selection.hpp"
#include "base/gfx_plus_win.hpp"
#include "base/handles_win.hpp"
#include "base/text_win.hpp"

namespace zorvek {

namespace {

void fill_colorref(HDC dc, const IRect& r, COLORREF color) {
    UniqueGdi<HBRUSH> brush(CreateSolidBrush(color));
    RECT box = to_rect(r);
    FillRect(dc, &box, brush.get());
}

void clip_to(HDC dc, const IRect& r) { IntersectClipRect(dc, r.left, r.top, r.right, r.bottom); }

// At exactly one image pixel per client pixel only the visible part of the
// image is handed to GDI: the same pixels as stretching the whole image.
void draw_image_unscaled(HDC dc, const Bitmap& image, const IRect& dest, const IRect& visible) {
    const IRect part{std::max(dest.left, visible.left), std::max(dest.top, visible.top),
                     std::min(dest.right, visible.right), std::min(dest.bottom, visible.bottom)};
    if (part.empty()) return;
    if (image.pixels.size() / 4 / image.width < image.height) return;
    const BITMAPINFO info = top_down_dib_info(static_cast<LONG>(image.width), static_cast<LONG>(image.height));
    const int src_x = part.left - dest.left, src_y = part.top - dest.top;
    // SetDIBitsToDevice counts source rows from the bottom of the DIB even when it is top-down.
    SetDIBitsToDevice(dc, part.left, part.top, static_cast<DWORD>(part.width()), static_cast<DWORD>(part.height()),
                      src_x, static_cast<int>(image.height) - src_y - part.height(), 0, image.height,
                      image.pixels.data(), &info, DIB_RGB_COLORS);
}

// A text's outline in client pixels, kept from one layer build to the next
// while the text, its font, size and place stay the same.
struct TextOutline {
    std::string text;
    std::uint8_t font_index = 0;
    bool bold = false;
    float line_height = 0;
    FPoint origin;
    PathPtr path;  // null when no font could draw it
    bool used = false;

    bool matches(const PlannedText& t) const {
        return font_index == t.font_index && bold == t.bold && line_height == t.line_height &&
               origin.x == t.origin.x && origin.y == t.origin.y && text == t.text;
    }
};

class TextOutlines {
public:
    const Gdiplus::GraphicsPath* get(const PlannedText& t) {
        for (TextOutline& o : outlines_) {
            if (o.matches(t)) {
                o.used = true;
                return o.path.get();
            }
        }
        const TextContext& ctx = editor_text_context(t.font_index, t.bold);
        TextOutline made{std::string(t.text), t.font_index, t.bold, t.line_height, t.origin, nullptr, true};
        if (ctx.present()) made.path = text_path(ctx, t.text, t.line_height, t.origin.x, t.origin.y);
        outlines_.push_back(std::move(made));
        return outlines_.back().path.get();
    }
    // Forgets the outlines the last build did not use.
    void sweep() {
        std::erase_if(outlines_, [](const TextOutline& o) { return !o.used; });
        for (TextOutline& o : outlines_) o.used = false;
    }

private:
    std::vector<TextOutline> outlines_;
};

// Whether what a plan draws can reach into `clip`: the figures' points widened
// by far more than a pen (a mitred corner included) reaches past them, a text
// from its origin rightward and down its lines.
bool plan_may_touch(const AnnotationPlan& plan, const IRect& clip) {
    float left = 0, top = 0, right = 0, bottom = 0;
    bool any = false;
    const auto add = [&](float l, float t, float r, float b) {
        if (!any) {
            left = l, top = t, right = r, bottom = b;
            any = true;
            return;
        }
        left = std::min(left, l), top = std::min(top, t), right = std::max(right, r), bottom = std::max(bottom, b);
    };
    for (const PlannedFigure& f : plan.figures) {
        const float reach = (f.stroke ? effective_pen_width(f.stroke->width) * 6 : 0) + 4;
        if (f.kind == PlannedFigure::Kind::Ellipse) {
            add(std::min(f.box.left, f.box.right) - reach, std::min(f.box.top, f.box.bottom) - reach,
                std::max(f.box.left, f.box.right) + reach, std::max(f.box.top, f.box.bottom) + reach);
        } else {
            // A cardinal curve may swing past its points; the reach covers a tension of 0.5 only roughly, so
            // curves are widened by the span of their points as well.
            float l = 0, t = 0, r = 0, b = 0;
            bool first = true;
            for (const FPoint& p : f.points) {
                if (first) l = r = p.x, t = b = p.y, first = false;
                l = std::min(l, p.x), t = std::min(t, p.y), r = std::max(r, p.x), b = std::max(b, p.y);
            }
            if (first) continue;
            const float swing = f.kind == PlannedFigure::Kind::Curve ? std::max(r - l, b - t) : 0;
            add(l - reach - swing, t - reach - swing, r + reach + swing, b + reach + swing);
        }
    }
    if (plan.text) {
        const PlannedText& t = *plan.text;
        const float lines = static_cast<float>(std::count(t.text.begin(), t.text.end(), '\n') + 1);
        const float h = std::max(t.line_height, 1.0f);
        add(t.origin.x - 2 * h, t.origin.y - 2 * h, static_cast<float>(clip.right) + 1,
            t.origin.y + (lines + 2) * h);
    }
    if (!any) return true;
    return left < static_cast<float>(clip.right) && right > static_cast<float>(clip.left) &&
           top < static_cast<float>(clip.bottom) && bottom > static_cast<float>(clip.top);
}

// Draws the annotations in order, skipping one and those wholly outside
// `clip`; all share one graphics, the blurs drawn through its device context.
void draw_annotation_layer(HDC dc, const std::vector<Annotation>& list, const ViewTransform& t,
                           std::optional<std::size_t> skip, const IRect& clip, TextOutlines& outlines) {
    GraphicsPtr g = create_graphics(dc);
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (skip == i) continue;
        if (const auto* blur = std::get_if<ann::Blur>(&list[i])) {
            const IRect dest = blur_dest_rect(blur->rect, t);
            if (dest.right <= clip.left || dest.left >= clip.right || dest.bottom <= clip.top || dest.top >= clip.bottom)
                continue;
            if (!g) {
                draw_annotation(dc, list[i], t);
                continue;
            }
            // GDI+ hands over the device with everything drawn so far in it.
            if (HDC through = g->GetHDC()) {
                draw_annotation(through, list[i], t);
                g->ReleaseHDC(through);
            }
            continue;
        }
        if (!g) continue;
        const AnnotationPlan plan = plan_annotation(list[i], t);
        if (!plan_may_touch(plan, clip)) continue;
        draw_figures(*g, plan.figures);
        if (plan.text) {
            if (const Gdiplus::GraphicsPath* path = outlines.get(*plan.text)) fill_path(*g, *path, plan.text->argb);
        }
    }
    outlines.sweep();
}

// The image shrunk by area averaging; empty when its bytes do not cover its size.
Bitmap area_scaled(const Bitmap& image, std::int32_t width, std::int32_t height) {
    Bitmap scaled;
    if (width < 1 || height < 1 || image.width == 0 || image.height == 0) return scaled;
    if (image.pixels.size() / 4 / image.width < image.height) return scaled;
    scaled.width = static_cast<std::uint32_t>(width);
    scaled.height = static_cast<std::uint32_t>(height);
    scaled.pixels.resize(std::size_t{scaled.width} * scaled.height * 4);
    area_scale(image.pixels.data(), image.width, image.height, scaled.pixels.data(), scaled.width, scaled.height,
               area_scale_threads());
    return scaled;
}

}  // namespace

std::optional<ScaledImageJob> start_scaled_image_job(const EditorState& state) {
    if (!image_shown_shrunk(state)) return std::nullopt;
    const ScaledImageKey key = scaled_image_key(state);
    ScaledImageJob job{state.image, key.width, key.height, {}};
    try {
        job.result = std::async(std::launch::async, [image = state.image, w = key.width, h = key.height] {
            return area_scaled(*image, w, h);
        });
    } catch (...) {
        return std::nullopt;  // no helper: the paint scales by itself
    }
    return job;
}

std::optional<SurfaceJob> start_surface_job(std::int32_t client_width, std::int32_t client_height) {
    if (client_width < 1 || client_height < 1) return std::nullopt;
    SurfaceJob job{client_width, client_height, {}};
    try {
        job.result = std::async(std::launch::async, [w = client_width, h = client_height] {
            const auto touched = [&] {
                std::optional<BackBuffer> b = create_back_buffer(nullptr, w, h);
                if (b) PatBlt(b->dc(), 0, 0, w, h, BLACKNESS);
                return b;
            };
            std::optional<BackBuffer> back = touched();
            std::optional<BackBuffer> layer = touched();
            GdiFlush();
            return std::pair{std::move(back), std::move(layer)};
        });
    } catch (...) {
        return std::nullopt;  // no helper: the paint makes its own
    }
    return job;
}

struct EditorPainter::Impl {
    std::optional<BackBuffer> back_buffer;
    // Shrunk by area averaging on the CPU: GDI's HALFTONE stretch, the other
    // smoothing at hand, takes several times longer on a screen-sized image.
    std::optional<Bitmap> scaled_image;
    std::optional<ScaledImageJob> scaled_job;
    std::optional<SurfaceJob> surface_job;
    std::optional<BackBuffer> spare_back_buffer, spare_layer;

    // Surfaces made ahead for this client size become the spares; others go.
    void collect_surfaces(std::int32_t width, std::int32_t height) {
        if (!surface_job) return;
        if (surface_job->width == width && surface_job->height == height) {
            try {
                auto made = surface_job->result.get();
                spare_back_buffer = std::move(made.first);
                spare_layer = std::move(made.second);
            } catch (...) {
                // The helper failed: the paint makes its own.
            }
        }
        surface_job.reset();
    }
    static std::optional<BackBuffer> take_spare(std::optional<BackBuffer>& spare, HDC compatible, std::int32_t width,
                                                std::int32_t height) {
        std::optional<BackBuffer> out;
        if (spare && spare->width() == width && spare->height() == height) out = std::move(spare);
        spare.reset();
        if (!out) out = create_back_buffer(compatible, width, height);
        return out;
    }
    ScaledImageKey scaled_key;
    std::optional<BackBuffer> layer;
    std::optional<AnnotationCacheKey> layer_key;
    TextOutlines text_outlines;
    // The images the caches were made from: a key's image address alone could
    // match a new image allocated where a freed one stood.
    std::weak_ptr<const Bitmap> scaled_source, layer_source;

    static bool same_image(const std::weak_ptr<const Bitmap>& cached, const std::shared_ptr<const Bitmap>& now) {
        return !cached.expired() && cached.lock() == now;
    }
    std::unique_ptr<ChromeFonts> fonts;
    UniqueMemoryDc measure_dc{CreateCompatibleDC(nullptr)};

    const ChromeFonts& fonts_for(const ChromeMetrics& metrics) {
        if (!fonts || !fonts->matches(metrics.fonts)) fonts = std::make_unique<ChromeFonts>(metrics.fonts);
        return *fonts;
    }

    void draw_image(HDC dc, const EditorState& state, const ChromeLayout& layout);
    bool update_layer(HDC compatible, const EditorState& state, const ChromeLayout& layout);
    void draw_live_layer(HDC dc, const EditorState& state);
    void draw_marks(HDC dc, const EditorState& state);
};

void EditorPainter::Impl::draw_image(HDC dc, const EditorState& state, const ChromeLayout& layout) {
    if (!state.image || state.image->width == 0 || state.image->height == 0) return;
    const Bitmap& image = *state.image;
    const IRect dest = image_screen_rect(state);
    if (image_shown_shrunk(state)) {
        const ScaledImageKey key = scaled_image_key(state);
        if (!scaled_image || !(scaled_key == key) || !same_image(scaled_source, state.image)) {
            scaled_image.reset();
            std::optional<Bitmap> made;
            if (scaled_job && scaled_job->image == state.image && scaled_job->width == key.width &&
                scaled_job->height == key.height) {
                try {
                    made = scaled_job->result.get();
                } catch (...) {
                    // The helper ran out of memory: scaled again below.
                }
            }
            scaled_job.reset();  // a job for another size or image is of no more use
            if (!made) made = area_scaled(image, key.width, key.height);
            // An image whose bytes do not cover its size is never read past its end.
            if (made->pixels.empty()) return;
            scaled_image = std::move(made);
            scaled_key = key;
            scaled_source = state.image;
        }
        draw_image_unscaled(dc, *scaled_image, dest, layout.canvas);
        return;
    }
    scaled_image.reset();
    if (dest.width() == static_cast<std::int64_t>(image.width) && dest.height() == static_cast<std::int64_t>(image.height))
        draw_image_unscaled(dc, image, dest, layout.canvas);
    else
        stretch_bitmap(dc, image, dest);
}

bool EditorPainter::Impl::update_layer(HDC compatible, const EditorState& state, const ChromeLayout& layout) {
    const AnnotationCacheKey key = annotation_cache_key(state, layout);
    if (layer && layer_key == key && (!state.image || same_image(layer_source, state.image))) return true;
    if (!layer || layer->width() != layout.client_width || layer->height() != layout.client_height) {
        layer.reset();
        layer_key.reset();
        layer = take_spare(spare_layer, compatible, layout.client_width, layout.client_height);
        if (!layer) return false;
    }
    HDC dc = layer->dc();
    fill_colorref(dc, layout.canvas, CANVAS_BACKGROUND_COLORREF);
    const int saved = SaveDC(dc);
    clip_to(dc, layout.canvas);
    draw_image(dc, state, layout);
    const IRect shown = image_screen_rect(state);
    clip_to(dc, shown);
    const IRect& c = layout.canvas;
    const IRect visible{std::max(shown.left, c.left), std::max(shown.top, c.top), std::min(shown.right, c.right),
                        std::min(shown.bottom, c.bottom)};
    draw_annotation_layer(dc, state.annotations, view_transform(state), key.excluded, visible, text_outlines);
    RestoreDC(dc, saved);
    layer_key = key;
    layer_source = state.image;
    return true;
}

void EditorPainter::Impl::draw_live_layer(HDC dc, const EditorState& state) {
    const ViewTransform t = view_transform(state);
    if (const auto excluded = excluded_annotation(state.gesture); excluded && *excluded < state.annotations.size())
        draw_annotation(dc, state.annotations[*excluded], t);
    GraphicsPtr g = create_graphics(dc);
    if (!g) return;
    if (std::holds_alternative<gestures::DrawShape>(state.gesture)) {
        const bool shift = GetKeyState(VK_SHIFT) < 0;
        if (const auto shape = drawing_preview(state, shift)) draw_annotation_gdiplus(*g, *shape, t);
    } else if (const auto* pen = std::get_if<gestures::DrawPen>(&state.gesture)) {
        stroke_pen_points(*g, pen->points, state.color, static_cast<float>(state.width), t);
    }
    if (!state.text_edit) return;
    const TextEdit& edit = *state.text_edit;
    if (!edit.text.empty()) {
        const TypedTextPlan plan = typed_text_plan(state, edit);
        const TextContext& ctx = editor_text_context(edit.font_index, edit.bold != 0);
        if (PathPtr path = text_path(ctx, edit.text, plan.line_height, plan.origin.x, plan.origin.y))
            fill_path(*g, *path, plan.argb);
    }
    if (state.caret_visible) {
        const CaretPlan caret = caret_plan(state, edit, editor_text_measurer());
        stroke_line(*g, caret.from.x, caret.from.y, caret.to.x, caret.to.y, PenStyle::flat(caret.argb, caret.width));
    }
}

void EditorPainter::Impl::draw_marks(HDC dc, const EditorState& state) {
    const ViewTransform t = view_transform(state);
    const TextLayer& text = state.text_layer;
    if (!text.lines.empty() && !text.selected.empty()) {
        // One fill for all runs: a select-all of a screenful stays one GDI+ call.
        VectorPath runs;
        for (const FRect& r : selection_rects(text, text.selected)) {
            const HighlightPlan h = ocr_highlight_plan(r, t);
            rounded_rect_path(runs, h.box.left, h.box.top, h.box.width(), h.box.height(), h.radius);
        }
        if (GraphicsPtr g = create_graphics(dc)) {
            PathPtr path = make_path(runs);
            path->SetFillMode(Gdiplus::FillModeWinding);
            fill_path(*g, *path, OCR_HIGHLIGHT_ARGB);
        }
    }
    GraphicsPtr g = create_graphics(dc);
    if (!g) return;
    if (shows_hover_outline(state)) draw_hover_outline(*g, state.annotations[*state.hover], t);
    if (shows_selection_marks(state))
        draw_selection_outline(*g, state.annotations[*state.selection], t, state.hover_handle);
    if (state.text_edit) {
        const TypedBoxPlan box = typed_text_box_plan(state, *state.text_edit, editor_text_measurer());
        const VectorPath path =
            rounded_rect_path(box.box.left, box.box.top, box.box.width(), box.box.height(), box.radius);
        stroke_path(*g, path, PenStyle::flat(TYPED_BOX_SHADOW_ARGB, 3));
        stroke_path(*g, path, PenStyle::dashed(SELECTION_DASH_ARGB, 1, 4, 3));
    }
}

EditorPainter::EditorPainter() : impl_(std::make_unique<Impl>()) {}
EditorPainter::~EditorPainter() = default;

void EditorPainter::paint(HDC dc, const RECT& paint_rect, const EditorState& state, const ChromeLayout& layout,
                          bool maximized, bool active) {
    const std::int32_t width = layout.client_width, height = layout.client_height;
    if (width < 1 || height < 1) return;
    Impl& m = *impl_;
    m.collect_surfaces(width, height);
    if (!m.back_buffer || m.back_buffer->width() != width || m.back_buffer->height() != height) {
        std::optional<BackBuffer> fresh = Impl::take_spare(m.spare_back_buffer, dc, width, height);
        if (!fresh) return;
        m.back_buffer = std::move(fresh);
        m.layer.reset();
        m.layer_key.reset();
    }
    HDC buffer = m.back_buffer->dc();
    const IRect paint_box{paint_rect.left, paint_rect.top, paint_rect.right, paint_rect.bottom};
    const PaintContext ctx{buffer, state, layout, m.fonts_for(state.metrics), paint_box};

    const int outer = SaveDC(buffer);
    clip_to(buffer, paint_box);
    if (paint_touches_canvas(layout, paint_box) && m.update_layer(dc, state, layout)) {
        const IRect& c = layout.canvas;
        BitBlt(buffer, c.left, c.top, c.width(), c.height(), m.layer->dc(), c.left, c.top, SRCCOPY);
        const int canvas_clip = SaveDC(buffer);
        clip_to(buffer, c);
        {
            const int live_clip = SaveDC(buffer);
            clip_to(buffer, image_screen_rect(state));
            m.draw_live_layer(buffer, state);
            RestoreDC(buffer, live_clip);
        }
        m.draw_marks(buffer, state);
        paint_canvas_overlays(ctx);
        RestoreDC(buffer, canvas_clip);
    }
    ChromePaintState chrome = make_chrome_paint_state(state, maximized);
    chrome.active = active;
    paint_chrome(ctx, chrome);
    if (state.popover_open) paint_popover(ctx);
    RestoreDC(buffer, outer);
    BitBlt(dc, paint_box.left, paint_box.top, paint_box.width(), paint_box.height(), buffer, paint_box.left,
           paint_box.top, SRCCOPY);
}

std::int32_t EditorPainter::chrome_text_width(const ChromeMetrics& metrics, std::size_t font,
                                              std::string_view text) const {
    return text_width(impl_->measure_dc.get(), text, impl_->fonts_for(metrics).get(font));
}

void EditorPainter::take_scaled_image_job(ScaledImageJob job) { impl_->scaled_job = std::move(job); }
void EditorPainter::take_surface_job(SurfaceJob job) { impl_->surface_job = std::move(job); }

void EditorPainter::drop_scaled_image_cache() { impl_->scaled_image.reset(); }

void EditorPainter::drop_annotation_cache() {
    // The surface stays for the next build: only what is drawn on it is stale.
    impl_->layer_key.reset();
}

// ---- Tooltip ----

namespace {

HFONT tooltip_gdi_font(float scale) {
    const TextStyleSpec spec = tooltip_font(scale);
    return create_font_with_fallback(std::abs(spec.height), spec.weight, spec.face);
}

}  // namespace

void paint_editor_tooltip(HDC dc, const RECT& client, std::string_view text, float scale) {
    UniqueGdi<HBRUSH> fill(CreateSolidBrush(TOOLTIP_FILL_COLORREF));
    FillRect(dc, &client, fill.get());
    UniqueGdi<HFONT> font(tooltip_gdi_font(scale));
    const std::wstring units = widen_lossy(text);
    SelectedObject selected(dc, font.get());
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, TOOLTIP_TEXT_COLORREF);
    RECT box = client;
    DrawTextW(dc, units.c_str(), static_cast<int>(units.size()), &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
}

std::int32_t editor_tooltip_text_width(std::string_view text, float scale) {
    UniqueGdi<HFONT> font(tooltip_gdi_font(scale));
    WindowDc screen(nullptr);
    if (!screen) return 0;
    return text_width(screen.get(), text, font.get());
}

}  // namespace zorvek
