// Annotation drawing with GDI+ and GDI, and flattening for Save and Copy.
#include "editor/render/annotation_draw_win.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <optional>

#include "base/dib_win.hpp"
#include "editor/render/editor_paint_win.hpp"
#include "base/handles_win.hpp"
#include "base/text.hpp"
#include "base/text_win.hpp"

namespace zorvek {

namespace {

// One context per (font row, bold); built once, even when it came out empty,
// so a face that cannot be loaded is not asked for again.
struct TextContextCache {
    // The slot is row * 2 plus one for bold, so eight slots hold four font rows in two weights. An
    // empty optional means the context was not asked for yet, while a filled one may still hold a
    // context that is not present.
    std::array<std::optional<TextContext>, 8> entries;
};

// Each thread fills its own table, so no lock is needed, and a reference taken from it must not be
// used after that thread has ended.
thread_local TextContextCache text_context_cache;

FlattenFault flatten_fault = FlattenFault::None;

class EditorTextMeasurer final : public TextMeasurer {
public:
    // The result is empty when the font has no usable context, which lets the caller tell a line
    // that cannot be measured from one of zero width.
    std::optional<float> measure_line(std::uint8_t font_index, bool bold, std::string_view text,
                                      float line_height) const override {
        const TextContext& ctx = editor_text_context(font_index, bold);
        if (!ctx.present()) return std::nullopt;
        return measure_text(ctx, text, line_height);
    }
};

// Decides whether a missing outline counts as a failure. Bytes other than space, tab and the two
// line breaks count as visible, which includes the bytes of multi-byte characters.
bool has_visible_text(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) { return c != ' ' && c != '\n' && c != '\r' && c != '\t'; });
}

bool draw_text(Gdiplus::Graphics& g, const PlannedText& text) {
    const TextContext& ctx = editor_text_context(text.font_index, text.bold);
    PathPtr path = ctx.present() ? text_path(ctx, text.text, text.line_height, text.origin.x, text.origin.y) : nullptr;
    // Blank text without an outline has nothing to show and counts as drawn. Visible text without
    // one returns false, which flatten_annotations turns into an error instead of silently losing
    // the text.
    if (!path) return !has_visible_text(text.text);
    fill_path(g, *path, text.argb);
    return true;
}

}  // namespace

const TextContext& editor_text_context(std::uint8_t font_index, bool bold) {
    const std::uint8_t row = editor_font_row(font_index);
    // Bold in row 2 lands in slot 5. The row must come from editor_font_row, because the raw font
    // index could lie past the table.
    std::optional<TextContext>& entry = text_context_cache.entries[row * 2 + (bold ? 1 : 0)];
    if (!entry) entry = create_text_context(editor_font_face(row, bold), bold ? Gdiplus::FontStyleBold : Gdiplus::FontStyleRegular);
    return *entry;
}

const TextMeasurer& editor_text_measurer() {
    // The measurer holds no state of its own and looks up the calling thread's cache on each call,
    // so one instance serves all threads.
    static const EditorTextMeasurer measurer;
    return measurer;
}

void draw_figure(Gdiplus::Graphics& g, const PlannedFigure& f) {
    Gdiplus::GraphicsPath path;
    std::vector<Gdiplus::PointF> points;
    points.reserve(f.points.size());
    for (const FPoint& p : f.points) points.emplace_back(p.x, p.y);
    switch (f.kind) {
        case PlannedFigure::Kind::Polyline:
            // With fewer than two points the function leaves before the fill and stroke below, so
            // nothing of the figure is painted.
            if (points.size() < 2) return;
            path.AddLines(points.data(), static_cast<INT>(points.size()));
            break;
        case PlannedFigure::Kind::Polygon:
            if (points.size() < 2) return;
            path.AddLines(points.data(), static_cast<INT>(points.size()));
            // Closing joins the last point to the first, so that corner gets a line join like the
            // others instead of two loose ends.
            path.CloseFigure();
            break;
        case PlannedFigure::Kind::Curve:
            if (points.size() < 2) return;
            path.AddCurve(points.data(), static_cast<INT>(points.size()), 0.5f);
            break;
        case PlannedFigure::Kind::Ellipse:
            path.AddEllipse(f.box.left, f.box.top, f.box.right - f.box.left, f.box.bottom - f.box.top);
            break;
    }
    // The fill comes first because the stroke is centred on the path; in the other order the fill
    // would cover the stroke's inner half.
    if (f.fill) fill_path(g, path, *f.fill);
    if (f.stroke) stroke_path(g, path, *f.stroke);
}

void draw_figures(Gdiplus::Graphics& g, const std::vector<PlannedFigure>& figures) {
    for (const PlannedFigure& f : figures) draw_figure(g, f);
}

bool draw_annotation_gdiplus(Gdiplus::Graphics& g, const Annotation& a, const ViewTransform& t) {
    // A blur reports success without being drawn, so callers must handle it themselves before
    // coming here, as draw_annotation and flatten_annotations do.
    if (std::holds_alternative<ann::Blur>(a)) return true;
    const AnnotationPlan plan = plan_annotation(a, t);
    draw_figures(g, plan.figures);
    if (plan.text) return draw_text(g, *plan.text);
    return true;
}

bool draw_annotation(HDC dc, const Annotation& a, const ViewTransform& t) {
    // A blur is stretched straight onto the DC, so no GDI+ graphics is created for it. Without its
    // patch there is nothing to show and the result is false.
    if (const auto* blur = std::get_if<ann::Blur>(&a)) {
        if (!blur->patch) return false;
        stretch_bitmap(dc, *blur->patch, blur_dest_rect(blur->rect, t));
        return true;
    }
    GraphicsPtr g = create_graphics(dc);
    if (!g) return false;
    return draw_annotation_gdiplus(*g, a, t);
}

void stroke_pen_points(Gdiplus::Graphics& g, const std::vector<FPoint>& points, std::uint32_t colorref, float width,
                       const ViewTransform& t) {
    if (auto figure = plan_pen_stroke(points, colorref, width, t)) draw_figure(g, *figure);
}

void stretch_bitmap(HDC dc, const Bitmap& bitmap, const IRect& dest) {
    const StretchMode mode = stretch_mode_for(dest.width(), dest.height(), bitmap);
    // The zero tests must come before the next check, which divides by the width. That check
    // counts whole rows: a 10 by 10 bitmap needs 400 bytes, and with 399 the division gives 9 rows
    // and nothing is drawn.
    if (mode == StretchMode::None || bitmap.width == 0 || bitmap.height == 0) return;
    // A bitmap whose bytes do not cover its size is never read past its end.
    if (bitmap.pixels.size() / 4 / bitmap.width < bitmap.height) return;
    const BITMAPINFO info = top_down_dib_info(static_cast<LONG>(bitmap.width), static_cast<LONG>(bitmap.height));
    if (mode == StretchMode::Halftone) {
        SetStretchBltMode(dc, HALFTONE);
        // GDI requires the brush origin to be set again after choosing HALFTONE, otherwise the
        // brushes are misaligned.
        SetBrushOrgEx(dc, 0, 0, nullptr);
    } else {
        SetStretchBltMode(dc, COLORONCOLOR);
    }
    StretchDIBits(dc, dest.left, dest.top, dest.width(), dest.height(), 0, 0, static_cast<int>(bitmap.width),
                  static_cast<int>(bitmap.height), bitmap.pixels.data(), &info, DIB_RGB_COLORS, SRCCOPY);
}

void draw_hover_outline(Gdiplus::Graphics& g, const Annotation& a, const ViewTransform& t) {
    draw_figures(g, plan_hover_outline(editor_text_measurer(), a, t));
}

void draw_selection_outline(Gdiplus::Graphics& g, const Annotation& a, const ViewTransform& t, Handle hovered) {
    draw_figures(g, plan_selection_outline(editor_text_measurer(), a, t, hovered));
}

void set_flatten_fault_for_testing(FlattenFault fault) { flatten_fault = fault; }

namespace {

// Copies `count` pixels with their alpha bytes set to 255.
void copy_opaque(std::uint8_t* to, const std::uint8_t* from, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        std::uint32_t v;
        std::memcpy(&v, from + i * 4, 4);
        // In a little-endian value the top byte is the pixel's fourth byte, its alpha. The memcpy
        // calls avoid any demand on the alignment of the byte buffers.
        v |= 0xFF000000u;
        std::memcpy(to + i * 4, &v, 4);
    }
}

bool patch_is_whole(const Bitmap& patch) {
    // Dividing the byte count instead of multiplying the sides avoids overflow, and the width test
    // in front keeps the divisor from being zero. Surplus bytes are accepted.
    return patch.width > 0 && patch.height > 0 && patch.pixels.size() / 4 / patch.width >= patch.height;
}

// A patch of the rectangle's own size, copied row by row where it lies on the
// image: the same pixels a 1:1 StretchDIBits gives.
void copy_patch(Bitmap& out, const Bitmap& patch, const IRect& dest) {
    // The clipping is done in 64 bits so that negative positions compare correctly with the
    // image's size. With dest.left at -3 and dest.top at -2, the first pixel written is (0, 0) and
    // it is read from column 3, row 2 of the patch.
    const std::int64_t left = std::max<std::int64_t>(dest.left, 0);
    const std::int64_t right = std::min<std::int64_t>(dest.right, out.width);
    if (left >= right) return;
    for (std::int64_t y = std::max<std::int64_t>(dest.top, 0); y < std::min<std::int64_t>(dest.bottom, out.height); ++y) {
        const std::uint8_t* from = patch.pixels.data() + ((y - dest.top) * patch.width + (left - dest.left)) * 4;
        copy_opaque(out.pixels.data() + (y * out.width + left) * 4, from, static_cast<std::size_t>(right - left));
    }
}

// A patch of another size: stretched, smoothed when it shrinks.
void draw_stretched_patch(Gdiplus::Graphics& g, const Bitmap& patch, const IRect& dest) {
    // This bitmap wraps the patch's memory without copying it, so the patch must outlive it. The
    // format ignores the alpha byte, so the patch covers what lies below. The const_cast only
    // satisfies the constructor, as the pixels are just read.
    Gdiplus::Bitmap source(static_cast<INT>(patch.width), static_cast<INT>(patch.height),
                           static_cast<INT>(patch.width * 4), PixelFormat32bppRGB,
                           const_cast<BYTE*>(patch.pixels.data()));
    // One shrinking side is enough: a 100 by 50 patch drawn at 200 by 40 is smoothed. The mode
    // stays set on the graphics, so it is chosen anew for each patch.
    const bool shrinking = dest.width() < static_cast<std::int64_t>(patch.width) ||
                           dest.height() < static_cast<std::int64_t>(patch.height);
    g.SetInterpolationMode(shrinking ? Gdiplus::InterpolationModeHighQualityBilinear
                                     : Gdiplus::InterpolationModeNearestNeighbor);
    g.DrawImage(&source, Gdiplus::Rect(dest.left, dest.top, dest.width(), dest.height()));
}

}  // namespace

FlattenResult flatten_annotations(const Bitmap& image, const std::vector<Annotation>& annotations) {
    const std::size_t bytes = std::size_t{image.width} * image.height * 4;
    if (image.pixels.size() < bytes) return std::string("The image's pixels are incomplete, so it cannot be flattened.");
    Bitmap out;
    out.width = image.width;
    out.height = image.height;
    if (flatten_is_plain_copy(image, annotations)) {
        // This path keeps the alpha bytes as they are, unlike the drawn path below, and cuts off
        // bytes beyond the image's size.
        out.pixels.assign(image.pixels.begin(), image.pixels.begin() + static_cast<std::ptrdiff_t>(bytes));
        return out;
    }
    // Opaque from the start: every drawing blends over opaque pixels and stays
    // opaque, so no pass over the result is needed afterwards.
    out.pixels.resize(bytes);
    copy_opaque(out.pixels.data(), image.pixels.data(), bytes / 4);

    const auto failure = [](const char* what) {
        return std::string("The annotations could not be drawn into the image: ") + what + ".";
    };
    // GDI+ takes the sizes and the stride as signed 32-bit values. The widest width allowed,
    // 0x1FFFFFFF, gives a stride of 0x7FFFFFFC, which still fits.
    if (image.width > 0x1FFFFFFF || image.height > 0x7FFFFFFF) return failure("the image is too large");
    // The drawing goes straight into the result's pixels: one buffer, no copies
    // in and out of a separate surface.
    std::optional<Gdiplus::Bitmap> surface;
    // The surface writes into out.pixels, so that vector must not be resized or moved while the
    // surface exists.
    if (flatten_fault != FlattenFault::Surface)
        surface.emplace(static_cast<INT>(image.width), static_cast<INT>(image.height), static_cast<INT>(image.width * 4),
                        PixelFormat32bppARGB, out.pixels.data());
    if (!surface || surface->GetLastStatus() != Gdiplus::Ok) return failure("no drawing surface could be made for it");

    const ViewTransform identity{1, 0, 0};
    GraphicsPtr owned;
    Gdiplus::Graphics* g = nullptr;
    // Creates the graphics on first need and returns the running one afterwards. The quality
    // settings belong to the object, so they are applied again whenever a blur copy has dropped
    // it. On failure g stays null.
    const auto start_graphics = [&] {
        if (g) return true;
        if (flatten_fault == FlattenFault::Graphics) return false;
        owned.reset(new Gdiplus::Graphics(&*surface));
        if (owned->GetLastStatus() != Gdiplus::Ok) return false;
        owned->SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias8x8);
        owned->SetPixelOffsetMode(Gdiplus::PixelOffsetModeHalf);
        owned->SetCompositingQuality(Gdiplus::CompositingQualityHighQuality);
        g = owned.get();
        return true;
    };
    // Drawing follows the list's order, so later annotations cover earlier ones and a blur hides
    // whatever was drawn under it.
    for (const Annotation& a : annotations) {
        if (const auto* blur = std::get_if<ann::Blur>(&a)) {
            // A redaction that cannot be drawn must not pass as flattened.
            if (!blur->patch) return failure("a blurred area has lost its pixels");
            // This must precede the drawing, because copy_patch and draw_stretched_patch read the
            // patch's rows without checking its length.
            if (!patch_is_whole(*blur->patch)) return failure("a blurred area's pixels are incomplete");
            const IRect dest = blur_dest_rect(blur->rect, identity);
            if (dest.width() == static_cast<std::int64_t>(blur->patch->width) &&
                dest.height() == static_cast<std::int64_t>(blur->patch->height)) {
                owned.reset();  // GDI+ finishes what lies below before the copy
                // Without this, start_graphics would take the destroyed object for a running one.
                g = nullptr;
                copy_patch(out, *blur->patch, dest);
            } else {
                if (!start_graphics()) return failure("the drawing routines could not start");
                draw_stretched_patch(*g, *blur->patch, dest);
            }
            continue;
        }
        if (!start_graphics()) return failure("the drawing routines could not start");
        if (!draw_annotation_gdiplus(*g, a, identity)) return failure("no font could draw a text annotation");
    }
    // The graphics draws on the surface and the surface writes into out, so they are released in
    // that order before the pixels are handed over.
    owned.reset();
    surface.reset();
    return out;
}

}  // namespace zorvek
