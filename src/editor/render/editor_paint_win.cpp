// Placeholder painter: the background and the image only; the full painter replaces it.
#include "editor/render/editor_paint_win.hpp"

#include "dib_win.hpp"
#include "editor/render/paint_plan.hpp"

namespace zorvek {

const TextMeasurer& editor_text_measurer() {
    static const NoFontMeasurer measurer;
    return measurer;
}

struct EditorPainter::Impl {};

EditorPainter::EditorPainter() : impl_(std::make_unique<Impl>()) {}
EditorPainter::~EditorPainter() = default;

void EditorPainter::paint(HDC dc, const RECT& paint_rect, const EditorState& state, const ChromeLayout&, bool, bool) {
    HBRUSH background = CreateSolidBrush(CANVAS_BACKGROUND_COLORREF);
    FillRect(dc, &paint_rect, background);
    DeleteObject(background);
    if (!state.image) return;
    const Bitmap& image = *state.image;
    if (image.width == 0 || image.height == 0) return;
    const IRect dest = image_screen_rect(state);
    const BITMAPINFO info = top_down_dib_info(LONG(image.width), LONG(image.height));
    SetStretchBltMode(dc, HALFTONE);
    StretchDIBits(dc, dest.left, dest.top, dest.right - dest.left, dest.bottom - dest.top, 0, 0, LONG(image.width),
                  LONG(image.height), image.pixels.data(), &info, DIB_RGB_COLORS, SRCCOPY);
}

std::int32_t EditorPainter::chrome_text_width(const ChromeMetrics&, std::size_t, std::string_view text) const {
    return std::int32_t(text.size() * 7);
}

void EditorPainter::drop_scaled_image_cache() {}
void EditorPainter::drop_annotation_cache() {}

void paint_editor_tooltip(HDC, const RECT&, std::string_view, float) {}
std::int32_t editor_tooltip_text_width(std::string_view text, float) { return std::int32_t(text.size() * 7); }

FlattenResult flatten_annotations(const Bitmap& image, const std::vector<Annotation>&) { return image; }

}  // namespace zorvek
