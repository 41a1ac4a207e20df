// The editor's own frame drawn: title bar with icon, title, text buttons and
// window buttons; the toolbar row or the floating dock with the tool strip;
// the status strip with the hint, OCR status and size.
#include <windows.h>

#include "editor/chrome/tool_strip.hpp"
#include "editor/render/chrome_paint.hpp"
#include "editor/render/paint_parts_win.hpp"
#include "editor/units.hpp"
#include "shell/editor_win.hpp"

namespace zorvek {

namespace {

// Slots for ctx.font and ctx.width_of. A text has to be measured and drawn with the same one, or
// its planned rectangle no longer fits.
constexpr std::size_t TITLE_FONT = 0, LABEL_FONT = 1, SECONDARY_FONT = 2, SMALL_EMPHASIS_FONT = 3;

// Takes a COLORREF, so the ARGB constants do not belong here. FillRect leaves out the right and
// bottom edges, which makes a rectangle from bottom - 1 to bottom a line one pixel high.
void fill_colorref(HDC dc, const IRect& r, COLORREF color) {
    UniqueGdi<HBRUSH> brush(CreateSolidBrush(color));
    RECT box = to_rect(r);
    FillRect(dc, &box, brush.get());
}

// Halves as floats, so an odd width keeps its half pixel: 10 to 21 gives 15.5.
FPoint centre_of(const IRect& r) {
    return {static_cast<float>(r.left + r.right) / 2, static_cast<float>(r.top + r.bottom) / 2};
}

void fill_box(Gdiplus::Graphics& g, const IRect& r, float radius, std::uint32_t argb) {
    fill_rounded_rect(g, static_cast<float>(r.left), static_cast<float>(r.top), static_cast<float>(r.width()),
                      static_cast<float>(r.height()), radius, argb);
}

// A button label waiting for the GDI+ pass to end. The text is a view, so what it points at has to
// live until the labels are drawn; the string literals used here do.
struct QueuedLabel {
    std::string_view text;
    IRect rect;
    std::uint32_t rgb;
    UINT format;
};

// Works in layers: background and Close fill by GDI, button fills and icons by GDI+, then the
// application icon and the texts. If no graphics can be made, no labels are queued, but the
// background, application icon and title are still drawn.
void paint_title_bar(const PaintContext& ctx, const ChromePaintState& paint) {
    const ChromeLayout& layout = ctx.layout;
    const ChromeMetrics& metrics = ctx.state.metrics;
    const float s = ctx.scale();
    HDC dc = ctx.dc;
    fill_colorref(dc, layout.title_bar, CHROME_BACKGROUND_COLORREF);
    // With a toolbar row the dividing line belongs under that row, where paint_chrome draws it.
    if (!layout.toolbar)
        fill_colorref(dc, {0, layout.title_bar.bottom - 1, layout.client_width, layout.title_bar.bottom},
                      CHROME_LINE_COLORREF);
    if (const auto close = button_rect(layout, ChromeButton::Close)) {
        const ButtonLook look = title_button_look(ChromeButton::Close, paint);
        if (look.fill_colorref) fill_colorref(dc, *close, *look.fill_colorref);
    }

    std::vector<QueuedLabel> labels;
    // The graphics lives only in this block, so its drawing is finished before GDI uses the same
    // device context again.
    if (GraphicsPtr g = create_graphics(dc)) {
        static constexpr std::array<std::pair<ChromeButton, std::string_view>, 3> TEXT_BUTTONS{
            {{ChromeButton::Copy, "Copy"}, {ChromeButton::Save, "Save"}, {ChromeButton::Done, "Done"}}};
        for (const auto& [id, label] : TEXT_BUTTONS) {
            const auto rect = button_rect(layout, id);
            if (!rect) continue;
            const ButtonLook look = title_button_look(id, paint);
            if (look.fill) fill_box(*g, *rect, 7 * s, *look.fill);
            // Done has no icon, so its label is centred in the whole button and needs no
            // measuring.
            if (id == ChromeButton::Done) {
                labels.push_back({label, *rect, look.label_rgb, DT_CENTER | DT_VCENTER | DT_SINGLELINE});
                continue;
            }
            const float label_width = static_cast<float>(ctx.width_of(LABEL_FONT, label));
            const TextButtonContent content = text_button_content(*rect, label_width, s);
            if (look.icon)
                draw_svg_path_icon(*g, *look.icon, content.icon_centre.x, content.icon_centre.y, content.icon_size,
                                   look.icon_argb, false, 1.9f);
            labels.push_back({label, content.label, look.label_rgb, DT_VCENTER | DT_SINGLELINE});
        }
        for (const ChromeButton id : {ChromeButton::Minimise, ChromeButton::Maximise, ChromeButton::Close}) {
            const auto rect = button_rect(layout, id);
            if (!rect) continue;
            const ButtonLook look = title_button_look(id, paint);
            if (look.fill) fill_box(*g, *rect, 0, *look.fill);
            const FPoint c = centre_of(*rect);
            if (look.icon) draw_svg_path_icon(*g, *look.icon, c.x, c.y, 17 * s, look.icon_argb, false, 1.35f);
        }
    }

    const IRect icon_box = title_icon_rect(layout, metrics);
    HICON icon = app_icon_for_size(icon_box.width());
    if (icon)
        DrawIconEx(dc, icon_box.left, icon_box.top, icon, icon_box.width(), icon_box.height(), 0, nullptr, DI_NORMAL);
    // Without an icon the title starts at the left margin. One too long for its space ends in an
    // ellipsis.
    draw_text_rgb(dc, "Zorvek", title_text_rect(layout, metrics, icon != nullptr), ctx.font(TITLE_FONT),
                  paint.active ? TEXT_BRIGHT_RGB : TEXT_DIM_RGB, DT_END_ELLIPSIS | DT_VCENTER | DT_SINGLELINE);
    for (const QueuedLabel& l : labels) draw_text_rgb(dc, l.text, l.rect, ctx.font(LABEL_FONT), l.rgb, l.format);
}

void paint_status_bar(const PaintContext& ctx, const ChromePaintState& paint) {
    const ChromeLayout& layout = ctx.layout;
    const IRect& bar = layout.status_bar;
    HDC dc = ctx.dc;
    fill_colorref(dc, bar, CHROME_BACKGROUND_COLORREF);
    fill_colorref(dc, {0, bar.top, layout.client_width, bar.top + 1}, CHROME_LINE_COLORREF);
    const std::string size_text = status_size_text(paint.image_width, paint.image_height, paint.zoom);
    const std::int32_t size_width = ctx.width_of(SECONDARY_FONT, size_text);
    const std::int32_t ocr_width = paint.ocr_status.empty() ? 0 : ctx.width_of(SECONDARY_FONT, paint.ocr_status);
    const StatusStripPlan plan = status_strip_plan(layout, ctx.state.metrics, size_width, ocr_width,
                                                   !paint.ocr_status.empty(), paint.ocr_busy);
    const HFONT font = ctx.font(SECONDARY_FONT);
    // The rectangle is just as wide as the measured text, so DT_NOCLIP keeps a glyph that reaches
    // slightly past it whole.
    draw_text_rgb(dc, size_text, plan.size_text, font, TEXT_DIM_RGB, DT_RIGHT | DT_VCENTER | DT_SINGLELINE | DT_NOCLIP);
    if (plan.ocr_text) {
        draw_text_rgb(dc, paint.ocr_status, *plan.ocr_text, font, plan.ocr_text_rgb,
                      DT_RIGHT | DT_VCENTER | DT_SINGLELINE | DT_NOCLIP);
        if (GraphicsPtr g = create_graphics(dc))
            fill_ellipse(*g, plan.dot_centre.x, plan.dot_centre.y, plan.dot_radius, plan.dot_radius, plan.dot_argb);
    }
    // The hint is the text that gives way: it gets what the others left and is cut with an
    // ellipsis.
    draw_text_rgb(dc, paint.hint, plan.hint, font, TEXT_DIM_RGB, DT_END_ELLIPSIS | DT_VCENTER | DT_SINGLELINE);
}

// Needs layout.dock to hold a value, which paint_chrome tests first. Shadow, panel and border are
// laid over one another in that order, and this graphics is gone before paint_tool_strip makes its
// own.
void paint_dock(const PaintContext& ctx, const ChromePaintState& paint) {
    const IRect& d = *ctx.layout.dock;
    const float s = ctx.scale();
    const float x = static_cast<float>(d.left), y = static_cast<float>(d.top);
    const float w = static_cast<float>(d.width()), h = static_cast<float>(d.height());
    if (GraphicsPtr g = create_graphics(ctx.dc)) {
        draw_soft_shadow(*g, x, y, w, h, 18 * s, 6 * s, 14 * s, 150);
        fill_rounded_rect(*g, x, y, w, h, 18 * s, DOCK_FILL_ARGB);
        stroke_panel_border(*g, x, y, w, h, 18 * s, DOCK_BORDER_ARGB);
    }
    paint_tool_strip(ctx, paint);
}

}  // namespace

// Serves both the toolbar row and the dock, with layout.bottom_dock choosing the style. The caller
// must have drawn the background already.
void paint_tool_strip(const PaintContext& ctx, const ChromePaintState& paint) {
    const ChromeLayout& layout = ctx.layout;
    const ToolStripStyle style = tool_strip_style(ctx.state.metrics, layout.bottom_dock);
    // Kept from the button loop so that the zoom text can be drawn by GDI once the graphics is
    // gone.
    std::optional<IRect> fit_rect;
    if (GraphicsPtr g = create_graphics(ctx.dc)) {
        for (const IRect& sep : layout.separators)
            fill_rounded_rect(*g, static_cast<float>(sep.left), static_cast<float>(sep.top), 1.0f,
                              static_cast<float>(sep.height()), 0.5f, STRIP_SEPARATOR);
        for (const auto& [id, rect] : layout.buttons) {
            // Relies on the enum's order: ids after ZoomIn are passed over, so a strip button
            // added behind it would not appear.
            if (static_cast<std::uint8_t>(id) > static_cast<std::uint8_t>(ChromeButton::ZoomIn)) continue;
            const StripButtonLook look = tool_strip_button_look(id, paint);
            if (look.fill) fill_box(*g, rect, style.corner_radius, *look.fill);
            const FPoint c = centre_of(rect);
            if (id == ChromeButton::Fit) {
                fit_rect = rect;
            } else if (id == ChromeButton::Colour) {
                const SwatchPlan sw = swatch_plan(rect, paint.color, paint.width, ctx.state.metrics, layout.bottom_dock);
                // The order matters: the halo goes over the swatch and under the thickness dot,
                // setting the dot apart from the current colour.
                fill_ellipse(*g, sw.centre.x, sw.centre.y, sw.radius, sw.radius, sw.argb);
                stroke_circle(*g, sw.centre.x, sw.centre.y, sw.ring_radius, PenStyle::round(SWATCH_RING, 1));
                fill_ellipse(*g, sw.dot_centre.x, sw.dot_centre.y, sw.halo_radius, sw.halo_radius, style.dot_halo);
                fill_ellipse(*g, sw.dot_centre.x, sw.dot_centre.y, sw.dot_radius, sw.dot_radius, THICKNESS_DOT);
            } else if (const auto icon = tool_strip_icon(id)) {
                // Filled icons are for tool buttons, and only when the style asks. Tools also keep
                // a stroke of 1.75 where the others take the style's.
                const bool tool = is_tool_button(id);
                draw_svg_path_icon(*g, *icon, c.x, c.y, style.icon_size, look.icon, tool && style.filled_tools,
                                   tool ? 1.75f : style.icon_stroke);
            }
        }
    } else {
        // Without a graphics the loop never ran, so the rectangle is looked up here and the zoom
        // text still appears.
        fit_rect = button_rect(layout, ChromeButton::Fit);
    }
    if (fit_rect)
        draw_text_rgb(ctx.dc, zoom_percent_text(paint.zoom), *fit_rect, ctx.font(SMALL_EMPHASIS_FONT),
                      paint.hovered == ChromeButton::Fit ? TEXT_BRIGHT_RGB : TEXT_NORMAL_RGB,
                      DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

// A part that misses the paint rectangle is skipped; one that touches it is redrawn whole, and the
// clip set by the caller limits what changes.
void paint_chrome(const PaintContext& ctx, const ChromePaintState& paint) {
    const ChromeLayout& layout = ctx.layout;
    if (rects_overlap(layout.title_bar, ctx.paint_rect)) paint_title_bar(ctx, paint);
    if (layout.toolbar && rects_overlap(*layout.toolbar, ctx.paint_rect)) {
        const IRect& bar = *layout.toolbar;
        fill_colorref(ctx.dc, bar, CHROME_BACKGROUND_COLORREF);
        fill_colorref(ctx.dc, {0, bar.bottom - 1, layout.client_width, bar.bottom}, CHROME_LINE_COLORREF);
        paint_tool_strip(ctx, paint);
    }
    // Tested with the grown bounds because the shadow lies outside the panel, so a repaint beside
    // the dock can still need it.
    if (layout.dock && rects_overlap(dock_paint_bounds(*layout.dock, ctx.state.metrics), ctx.paint_rect))
        paint_dock(ctx, paint);
    if (rects_overlap(layout.status_bar, ctx.paint_rect)) paint_status_bar(ctx, paint);
}

}  // namespace zorvek
