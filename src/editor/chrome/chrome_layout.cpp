/*
 * Computes the editor's frame from client size and DPI, and answers hit tests on the result.
 * chrome_metrics_for_dpi scales the base sizes, and layout_chrome uses them to fill a ChromeLayout
 * with the title bar and then either a toolbar below it or a dock floating over the canvas. Both
 * share layout_tool_strip, so their strip widths must match what that function places. The hit
 * tests read only the finished layout, and button_at takes the first match, so the order in which
 * buttons are added counts.
 */
#include "editor/chrome/chrome_layout.hpp"

#include <algorithm>

#include "editor/units.hpp"

namespace zorvek {

// Halves round away from zero: 9 at scale 1.5 is 13.5 and gives 14.
std::int32_t ChromeMetrics::px(float base) const { return round_i32(base * scale); }

ChromeMetrics chrome_metrics_for_dpi(std::uint32_t dpi) {
    ChromeMetrics m;
    // A DPI of 0 is raised to 48 and gives 0.5; 144 gives 1.5, and from 384 upwards the scale
    // stays at 4.
    m.scale = std::clamp(static_cast<float>(std::max<std::uint32_t>(dpi, 48)) / 96.0f, 0.5f, 4.0f);
    const std::int32_t title_font = m.px(13), small_font = m.px(12);
    m.fonts = {{{"Segoe UI Variable Display", 600, -title_font},
                {"Segoe UI Variable Text", 500, -title_font},
                {"Segoe UI Variable Text", 400, -small_font},
                {"Segoe UI Variable Text", 500, -small_font}}};
    m.title_height = m.px(40);
    m.toolbar_height = m.px(46);
    m.status_height = m.px(26);
    m.toolbar_button = m.px(34);
    m.icon_size = 20 * m.scale;
    m.button_gap = m.px(2);
    m.separator_margin = m.px(9);
    m.text_button_height = m.px(28);
    m.caption_button_width = m.px(46);
    m.dock_height = m.px(54);
    m.dock_button = m.px(38);
    // Icon sizes stay fractional, unlike the px() values: at scale 1.25 this is 27.5.
    m.dock_icon_size = 22 * m.scale;
    m.dock_margin = m.px(14);
    return m;
}

namespace {

void add_button(ChromeLayout& layout, ChromeButton id, std::int32_t left, std::int32_t top, std::int32_t width,
                std::int32_t height) {
    layout.buttons.push_back({id, {left, top, left + width, top + height}});
}

void add_separator(ChromeLayout& layout, std::int32_t x, std::int32_t top, std::int32_t height) {
    layout.separators.push_back({x, top, x + 1, top + height});
}

// Works leftwards from the right edge. At scale 1 and width 1200, Minimise starts at 1062, then
// Done takes 986 to 1052, Save 898 to 978 and Copy 810 to 890.
void layout_title_bar(ChromeLayout& layout, const ChromeMetrics& m) {
    const std::int32_t w = layout.client_width, cw = m.caption_button_width, th = m.title_height;
    add_button(layout, ChromeButton::Close, w - cw, 0, cw, th);
    add_button(layout, ChromeButton::Maximise, w - 2 * cw, 0, cw, th);
    add_button(layout, ChromeButton::Minimise, w - 3 * cw, 0, cw, th);
    std::int32_t x = w - 3 * cw - m.px(10);
    const std::int32_t y = (th - m.text_button_height) / 2;
    const std::pair<ChromeButton, float> text_buttons[] = {
        {ChromeButton::Done, 66}, {ChromeButton::Save, 80}, {ChromeButton::Copy, 80}};
    for (const auto& [id, base_width] : text_buttons) {
        const std::int32_t width = m.px(base_width);
        add_button(layout, id, x - width, y, width, m.text_button_height);
        x = x - width - m.px(8);
    }
}

}  // namespace

void layout_tool_strip(ChromeLayout& layout, std::int32_t a, std::int32_t b, std::int32_t x0, std::int32_t y,
                       std::int32_t e, std::int32_t sy, std::int32_t sh, bool with_zoom) {
    // Relies on ChromeButton numbering the eight tools 0 to 7 in the order they are shown.
    for (std::int32_t i = 0; i < 8; ++i) add_button(layout, static_cast<ChromeButton>(i), x0 + i * (e + a), y, e, e);
    // From here `right` is the right edge of the last button placed: eight sides and the seven
    // gaps between them.
    std::int32_t right = x0 + 8 * e + 7 * a;
    add_separator(layout, right + b, sy, sh);
    // A group break is margin, 1 px line, margin, which makes 2 * b + 1.
    add_button(layout, ChromeButton::Colour, right + 2 * b + 1, y, e, e);
    right = right + 2 * b + 1 + e;
    add_separator(layout, right + b, sy, sh);
    add_button(layout, ChromeButton::Undo, right + 2 * b + 1, y, e, e);
    right = right + 2 * b + 1 + e;
    add_button(layout, ChromeButton::Redo, right + a, y, e, e);
    right = right + a + e;
    if (!with_zoom) return;
    add_separator(layout, right + b, sy, sh);
    add_button(layout, ChromeButton::ZoomOut, right + 2 * b + 1, y, e, e);
    right = right + 2 * b + 1 + e;
    add_button(layout, ChromeButton::ZoomIn, right + a, y, e, e);
}

ChromeLayout layout_chrome(std::int32_t w, std::int32_t h, const ChromeMetrics& m, bool bottom_dock) {
    ChromeLayout layout;
    layout.client_width = w;
    layout.client_height = h;
    layout.bottom_dock = bottom_dock;
    layout_title_bar(layout, m);

    const std::int32_t a = m.button_gap, b = m.separator_margin;
    layout.title_bar = {0, 0, w, m.title_height};
    layout.status_bar = {0, h - m.status_height, w, h};
    if (!bottom_dock) {
        const std::int32_t e = m.toolbar_button, f = m.dock_height;
        const std::int32_t y = m.title_height + (m.toolbar_height - e) / 2;
        // Left edge of the zoom group, which ends 10 units before the window's edge: at scale 1
        // and width 1200, ZoomOut starts at 1064 and ZoomIn ends at 1190.
        const std::int32_t x11 = w - m.px(10) - f - 2 * (a + e);
        add_button(layout, ChromeButton::ZoomOut, x11, y, e, e);
        add_button(layout, ChromeButton::Fit, x11 + e + a, y, f, e);
        add_button(layout, ChromeButton::ZoomIn, x11 + e + a + f + a, y, e, e);
        // Must equal what layout_tool_strip places without zoom: 11 buttons, 8 gaps and two breaks
        // of 2 * b + 1, or 428 at scale 1. A button added there has to be counted here.
        const std::int32_t strip_width = 11 * e + 8 * a + 4 * b + 2;
        // Centred unless that comes too close to the zoom group. At scale 1, width 1200 gives the
        // centred 386; at width 700 the centre would be 136, but the strip moves left to 124. It
        // never starts before 10.
        const std::int32_t x0 = std::max(std::min((w - strip_width) / 2, x11 - m.px(12) - strip_width), m.px(10));
        const std::int32_t separator_height = m.px(20);
        layout_tool_strip(layout, a, b, x0, y, e, m.title_height + (m.toolbar_height - separator_height) / 2,
                          separator_height, false);
        const std::int32_t top = m.title_height + m.toolbar_height;
        layout.toolbar = IRect{0, m.title_height, w, top};
        layout.canvas = {0, top, w, std::max(top, h - m.status_height)};
        // The canvas may shrink to nothing in a low window, but the view keeps at least 1 px of
        // height for the image to be fitted into.
        layout.view = {0, top, w, std::max(h - m.status_height, top + 1)};
    } else {
        const std::int32_t e = m.dock_button, p = m.px(8);
        // The same count with the zoom buttons: 13 buttons, 9 gaps and three breaks, plus the
        // padding at both ends, 585 at scale 1.
        const std::int32_t dock_width = 13 * e + 9 * a + 2 * p + 6 * b + 3;
        const std::int32_t left = (w - dock_width) / 2;
        const std::int32_t bottom = h - m.status_height - m.dock_margin;
        const IRect dock{left, bottom - m.dock_height, left + dock_width, bottom};
        const std::int32_t separator_height = m.px(24);
        layout_tool_strip(layout, a, b, left + p, dock.top + (m.dock_height - e) / 2, e,
                          dock.top + (m.dock_height - separator_height) / 2, separator_height, true);
        const std::int32_t top = m.title_height;
        layout.dock = dock;
        layout.canvas = {0, top, w, std::max(top, h - m.status_height)};
        // The canvas runs on behind the dock, the view stops above it. At scale 1 and height 800
        // the dock spans 706 to 760, the canvas ends at 774 and the view at 696.
        layout.view = {0, top, w, std::max(dock.top - m.px(10), m.title_height + 1)};
    }
    return layout;
}

ChromeButton button_at(const ChromeLayout& layout, IPoint p) {
    for (const auto& [id, rect] : layout.buttons)
        if (rect_contains(rect, p.x, p.y)) return id;
    return ChromeButton::None;
}

// Fit is placed only in the toolbar layout, so asking for it with the dock gives nullopt.
std::optional<IRect> button_rect(const ChromeLayout& layout, ChromeButton button) {
    for (const auto& [id, rect] : layout.buttons)
        if (id == button) return rect;
    return std::nullopt;
}

bool in_title_zone(const ChromeLayout& layout, IPoint p) {
    return rect_contains(layout.title_bar, p.x, p.y) && button_at(layout, p) == ChromeButton::None;
}

bool in_canvas_only(const ChromeLayout& layout, IPoint p) {
    // A toolbar or dock that the layout lacks holds no point.
    const auto in = [&](const std::optional<IRect>& r) { return r && rect_contains(*r, p.x, p.y); };
    return rect_contains(layout.canvas, p.x, p.y) && !rect_contains(layout.title_bar, p.x, p.y) &&
           !in(layout.toolbar) && !rect_contains(layout.status_bar, p.x, p.y) && !in(layout.dock);
}

NcHit chrome_nc_hit(const ChromeLayout& layout, IPoint p, std::int32_t border, bool maximized) {
    const std::int32_t w = layout.client_width, h = layout.client_height;
    if (!maximized) {
        // Borders come before buttons: with a border of 8 in a 1200 wide window, the point (1196,
        // 3) is TopRight although Close lies there. Maximised, the same point reaches Close.
        const bool top = p.y < border, bottom = p.y >= h - border;
        if (p.x < border) return top ? NcHit::TopLeft : bottom ? NcHit::BottomLeft : NcHit::Left;
        if (p.x >= w - border) return top ? NcHit::TopRight : bottom ? NcHit::BottomRight : NcHit::Right;
        if (top) return NcHit::Top;
        if (bottom) return NcHit::Bottom;
    }
    const ChromeButton button = button_at(layout, p);
    if (button == ChromeButton::Maximise) return NcHit::MaxButton;
    if (button != ChromeButton::None) return NcHit::Client;
    return in_title_zone(layout, p) ? NcHit::Caption : NcHit::Client;
}

ChromeButton hovered_button_after_move(bool idle_or_chrome_press, ChromeButton under_cursor, bool nc_max_hover) {
    // Checked first, so the maximise button stays lit whatever the client side reports.
    if (nc_max_hover) return ChromeButton::Maximise;
    return idle_or_chrome_press ? under_cursor : ChromeButton::None;
}

bool same_font_face(std::string_view asked, std::string_view got) {
    // Equal lengths also keep the index into `got` in range below.
    if (asked.size() != got.size()) return false;
    // Folds only A to Z, independent of the locale; other bytes, such as those of UTF-8 names,
    // must match exactly.
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    for (std::size_t i = 0; i < asked.size(); ++i)
        if (lower(asked[i]) != lower(got[i])) return false;
    return true;
}

}  // namespace zorvek
