#include "capture/overlay.hpp"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "base/gfx.hpp"
#include "base/text.hpp"

namespace zorvek {

IRect rect_union(const IRect& a, const IRect& b) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

IRect rect_inflate(const IRect& r, std::int32_t by) {
    return {r.left - by, r.top - by, r.right + by, r.bottom + by};
}

IRect rect_intersect(const IRect& a, const IRect& b) {
    IRect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom)};
    return r.empty() ? IRect{} : r;
}

std::string_view overlay_hint(CaptureMode mode) {
    switch (mode) {
        case CaptureMode::WindowSnip:
            return "Click a window   \u00B7   Space magnifier   \u00B7   Esc cancel";
        case CaptureMode::HybridSnip:
            return "Click a window or drag an area   \u00B7   Esc cancel";
        default:
            return "Drag to snip   \u00B7   Space magnifier   \u00B7   Esc cancel";
    }
}

IRect hint_pill_rect(std::string_view hint, const IRect& monitor, IPoint origin) {
    const auto chars = static_cast<std::int32_t>(std::min<std::size_t>(utf8_char_count(hint), 100000));
    const std::int32_t half = (7 * chars + 36) / 2;
    const std::int32_t centre = (monitor.left + monitor.right) / 2 - origin.x;
    const std::int32_t top = monitor.top - origin.y;
    return {centre - half, top + 18, centre + half, top + 50};
}

IPoint overlay_origin(const OverlayState& state) {
    return state.bitmap ? IPoint{state.bitmap->x, state.bitmap->y} : IPoint{};
}

namespace {

std::int32_t clamp_dimension(std::uint32_t v) {
    return static_cast<std::int32_t>(std::min<std::uint32_t>(v, INT32_MAX));
}

// The hover rule of window mode: the hit-test runs against the frozen list.
OverlayActions update_hover(OverlayState& state, IPoint at) {
    OverlayActions act;
    const IPoint origin = overlay_origin(state);
    const auto hit = window_at_point(state.windows, at.x + origin.x, at.y + origin.y);
    if (hit != state.hovered || state.magnifier) {
        state.hovered = hit;
        act.invalidate = true;
    }
    return act;
}

OverlayActions choose_hovered(OverlayState& state, OverlaySelection& selection) {
    OverlayActions act;
    if (!state.hovered || *state.hovered >= state.windows.size()) return act;
    const Rect& w = state.windows[*state.hovered].rect;
    selection.ready = true;
    selection.rect = {w.left, w.top, w.right, w.bottom};
    act.post_done = true;
    return act;
}

}  // namespace

std::int32_t overlay_bitmap_width(const OverlayState& state) {
    return state.bitmap ? clamp_dimension(state.bitmap->width) : 0;
}

std::int32_t overlay_bitmap_height(const OverlayState& state) {
    return state.bitmap ? clamp_dimension(state.bitmap->height) : 0;
}

void reset_overlay_state(OverlayState& state, OverlaySelection& selection, const Bitmap& bitmap,
                         CaptureMode mode, std::vector<WindowEntry> windows, const IRect& monitor) {
    state = OverlayState{};
    state.paint_state = OverlayPaintState::NotPainted;
    state.mode = mode;
    state.bitmap = &bitmap;
    state.windows = std::move(windows);
    state.hint = std::string(overlay_hint(mode));
    state.pill = hint_pill_rect(state.hint, monitor, {bitmap.x, bitmap.y});
    state.last_invalidated = rect_inflate(state.pill, 2);
    selection = OverlaySelection{};
}

OverlayActions overlay_mouse_move(OverlayState& state, IPoint at) {
    OverlayActions act;
    if (state.paint_state == OverlayPaintState::Closed) return act;
    state.cursor = at;
    switch (state.mode) {
        case CaptureMode::WindowSnip:
            act = update_hover(state, at);
            break;
        case CaptureMode::HybridSnip:
            if (state.hybrid_pressed) {
                if (std::abs(at.x - state.hybrid_press.x) > HYBRID_DRAG_THRESHOLD ||
                    std::abs(at.y - state.hybrid_press.y) > HYBRID_DRAG_THRESHOLD) {
                    state.dragging = true;
                    state.selection_shown = true;
                    state.current = at;
                    state.hovered.reset();
                    act.invalidate = true;
                }
            } else {
                act = update_hover(state, at);
            }
            if (state.dragging) {
                state.current = at;
                state.selection_shown = true;
                act.invalidate = true;
            }
            break;
        default:
            if (state.dragging) {
                state.current = at;
                state.selection_shown = true;
                act.invalidate = true;
            } else {
                act.invalidate = state.magnifier;
            }
            break;
    }
    return act;
}

OverlayActions overlay_left_down(OverlayState& state, OverlaySelection& selection, IPoint at) {
    OverlayActions act;
    if (state.paint_state == OverlayPaintState::Closed) return act;
    state.cursor = at;
    switch (state.mode) {
        case CaptureMode::WindowSnip:
            act = choose_hovered(state, selection);
            break;
        case CaptureMode::HybridSnip:
            state.hybrid_pressed = true;
            state.hybrid_press = state.press = state.current = at;
            act.capture_mouse = true;
            act.invalidate = true;
            break;
        default:
            state.press = state.current = at;
            state.dragging = true;
            state.selection_shown = false;
            act.capture_mouse = true;
            act.invalidate = true;
            break;
    }
    return act;
}

OverlayActions overlay_left_up(OverlayState& state, OverlaySelection& selection) {
    OverlayActions act;
    if (state.paint_state == OverlayPaintState::Closed) return act;
    switch (state.mode) {
        case CaptureMode::WindowSnip:
            break;
        case CaptureMode::HybridSnip:
            if (state.dragging) {
                state.dragging = false;
                state.hybrid_pressed = false;
                act = finish_drag(state, selection);
            } else if (state.hybrid_pressed) {
                // A release whose press came before the overlay opened chooses nothing.
                state.hybrid_pressed = false;
                act = choose_hovered(state, selection);
                act.invalidate = !act.post_done;  // the hint comes back after a click on no window
            }
            act.release_capture = true;
            break;
        default:
            if (state.dragging) {
                state.dragging = false;
                act = finish_drag(state, selection);
                act.release_capture = true;
            }
            break;
    }
    return act;
}

OverlayActions overlay_right_down() {
    OverlayActions act;
    act.post_cancel = true;
    return act;
}

OverlayActions overlay_key_press(OverlayState& state, std::uint32_t vk, bool shift_down) {
    OverlayActions act;
    const bool closed = state.paint_state == OverlayPaintState::Closed;
    const std::int32_t step = shift_down ? 10 : 1;
    switch (vk) {
        case VKEY_SPACE:
            if (!closed) {
                state.magnifier = !state.magnifier;
                act.invalidate = true;
            }
            break;
        case VKEY_ESCAPE:
            if (!closed && (state.dragging || state.hybrid_pressed)) act.release_capture = true;
            act.post_cancel = true;
            break;
        case VKEY_LEFT:
            act.cursor_step = {-step, 0};
            break;
        case VKEY_UP:
            act.cursor_step = {0, -step};
            break;
        case VKEY_RIGHT:
            act.cursor_step = {step, 0};
            break;
        case VKEY_DOWN:
            act.cursor_step = {0, step};
            break;
        default:
            break;
    }
    return act;
}

OverlayActions finish_drag(OverlayState& state, OverlaySelection& selection) {
    OverlayActions act;
    const std::int32_t dx = std::abs(state.current.x - state.press.x);
    const std::int32_t dy = std::abs(state.current.y - state.press.y);
    if (dx >= MIN_SELECTION_PX && dy >= MIN_SELECTION_PX) {
        const IRect s = selection_rect(state);
        const IPoint origin = overlay_origin(state);
        selection.ready = true;
        selection.rect = {s.left + origin.x, s.top + origin.y, s.right + origin.x, s.bottom + origin.y};
        act.post_done = true;
    } else {
        act.post_cancel = true;
    }
    return act;
}

IRect selection_rect(const OverlayState& state) {
    return {std::min(state.press.x, state.current.x), std::min(state.press.y, state.current.y),
            std::max(state.press.x, state.current.x), std::max(state.press.y, state.current.y)};
}

std::optional<IRect> hovered_client_rect(const OverlayState& state) {
    if (!state.hovered || *state.hovered >= state.windows.size()) return std::nullopt;
    const Rect& w = state.windows[*state.hovered].rect;
    const IPoint o = overlay_origin(state);
    return IRect{w.left - o.x, w.top - o.y, w.right - o.x, w.bottom - o.y};
}

// A press hides the hint at once, also a hybrid press that may still become a click.
bool hint_visible(const OverlayState& state) {
    return !state.selection_shown && !state.dragging && !state.hybrid_pressed;
}

IRect overlay_dirty_area(const OverlayState& state) {
    const std::int32_t W = overlay_bitmap_width(state);
    const std::int32_t H = overlay_bitmap_height(state);
    IRect area;
    if (state.selection_shown) {
        const IRect s = selection_rect(state);
        area = rect_union(area, rect_inflate(s, 6));
        area = rect_union(area, rect_inflate(size_label_rect(s, W, H), 2));
    } else if (const auto r = hovered_client_rect(state)) {
        area = rect_union(area, rect_inflate(size_label_rect(*r, W, H), 2));
        area = rect_union(area, rect_inflate(*r, 4));
        const std::u16string& title = state.windows[*state.hovered].title;
        if (!title.empty())
            area = rect_union(area, rect_inflate(title_label_rect(r->left, r->top, utf16_to_utf8_lossy(title), W), 2));
    }
    if (state.magnifier) {
        const IPoint c = state.cursor;
        area = rect_union(area, {c.x - 228, c.y - 228, c.x + 228, c.y + 228});
    }
    if (hint_visible(state)) area = rect_union(area, rect_inflate(state.pill, 2));
    return area;
}

std::optional<IRect> take_invalidation(OverlayState& state) {
    const IRect area = overlay_dirty_area(state);
    const IRect both = rect_union(area, state.last_invalidated);
    state.last_invalidated = area;
    if (both.empty()) return std::nullopt;
    return both;
}

std::string size_label_text(const IRect& r) {
    return std::to_string(r.width()) + " x " + std::to_string(r.height());
}

IRect size_label_rect(const IRect& r, std::int32_t W, std::int32_t H) {
    const auto n = static_cast<std::int32_t>(size_label_text(r).size());
    const std::int32_t w = 9 * n + 28;
    const std::int32_t h = 28;
    std::int32_t left = std::min(W - w - 8, (r.left + r.right) / 2 - w / 2);
    left = std::max(left, 8);
    std::int32_t top = r.top - 38;
    if (top <= 7) top = std::min(r.bottom + 10, H - 36);
    return {left, top, left + w, top + h};
}

std::string truncate_title(std::string_view title) {
    constexpr std::size_t MAX_CHARS = 60;
    if (utf8_char_count(title) <= MAX_CHARS) return std::string(title);
    // Cut after the 60th character, on a code-point boundary.
    std::size_t i = 0;
    for (std::size_t chars = 0; chars < MAX_CHARS && i < title.size(); ++chars) {
        const auto lead = static_cast<unsigned char>(title[i]);
        std::size_t len = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 1;
        // A malformed sequence counts as one character per byte, as in utf8_char_count.
        if (utf8_char_count(title.substr(i, std::min(len, title.size() - i))) != 1) len = 1;
        i += len;
    }
    return std::string(title.substr(0, i)) + "\u2026";
}

IRect title_label_rect(std::int32_t left, std::int32_t top, std::string_view title, std::int32_t W) {
    const auto n = static_cast<std::int32_t>(utf8_char_count(truncate_title(title)));
    const std::int32_t w = std::min(7 * n, 480);
    std::int32_t x = std::min(W - w - 24, left);
    x = std::max(x, 4);
    const std::int32_t y = top - 32 >= 4 ? top - 32 : top + 6;
    return {x, y, x + w + 20, y + 26};
}

IPoint magnifier_origin(IPoint c, std::int32_t W, std::int32_t H) {
    IPoint p{c.x + 28, c.y + 28};
    if (c.x + 168 > W - 8) p.x = c.x - 168;
    if (c.y + 212 > H - 8) p.y = c.y - 212;
    return {std::max(p.x, 8), std::max(p.y, 8)};
}

MagnifierLayout magnifier_layout(IPoint c, std::int32_t W, std::int32_t H) {
    const IPoint p = magnifier_origin(c, W, H);
    MagnifierLayout m;
    m.origin = p;
    m.panel = {p.x, p.y, p.x + 140, p.y + 140};
    m.zoom = {p.x + 4, p.y + 4, p.x + 136, p.y + 136};
    m.centre = {p.x + 63, p.y + 63, p.x + 77, p.y + 77};
    m.label = {p.x, p.y + 146, p.x + 140, p.y + 180};
    m.swatch = {p.x + 8, p.y + 158, p.x + 18, p.y + 168};
    return m;
}

namespace {

// Byte offset of pixel (x, y) when all four of its bytes are in the buffer.
std::optional<std::size_t> pixel_offset(const Bitmap& b, std::int64_t x, std::int64_t y) {
    if (x < 0 || y < 0 || x >= b.width || y >= b.height) return std::nullopt;
    const std::uint64_t off = (static_cast<std::uint64_t>(y) * b.width + static_cast<std::uint64_t>(x)) * 4;
    if (off + 4 > b.pixels.size()) return std::nullopt;
    return static_cast<std::size_t>(off);
}

}  // namespace

std::uint32_t magnifier_pixel(const Bitmap& b, IPoint at) {
    const auto off = pixel_offset(b, at.x, at.y);
    if (!off) return 0;
    const std::uint8_t* px = b.pixels.data() + *off;
    return rgb_colorref(px[2], px[1], px[0]);
}

std::array<std::uint8_t, MAGNIFIER_SOURCE_PX * MAGNIFIER_SOURCE_PX * 4> magnifier_source(const Bitmap& b,
                                                                                          IPoint c) {
    std::array<std::uint8_t, MAGNIFIER_SOURCE_PX * MAGNIFIER_SOURCE_PX * 4> out{};
    for (std::int32_t row = 0; row < MAGNIFIER_SOURCE_PX; ++row) {
        for (std::int32_t col = 0; col < MAGNIFIER_SOURCE_PX; ++col) {
            std::uint8_t* dst = out.data() + (row * MAGNIFIER_SOURCE_PX + col) * 4;
            dst[3] = 255;
            const auto off = pixel_offset(b, std::int64_t{c.x} - 5 + col, std::int64_t{c.y} - 5 + row);
            if (!off) continue;
            const std::uint8_t* src = b.pixels.data() + *off;
            dst[0] = src[0];
            dst[1] = src[1];
            dst[2] = src[2];
        }
    }
    return out;
}

std::string hex_colour_text(std::uint32_t colorref) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%02X%02X%02X", colorref & 0xFF, (colorref >> 8) & 0xFF, (colorref >> 16) & 0xFF);
    return buf;
}

std::string magnifier_label_text(IPoint screen, std::uint32_t colorref) {
    return std::to_string(screen.x) + ", " + std::to_string(screen.y) + "   " + hex_colour_text(colorref);
}

IRect bitmap_copyable_rect(const Bitmap& b, const IRect& r) {
    if (b.width == 0 || b.height == 0) return {};
    const std::uint64_t row_bytes = std::uint64_t{b.width} * 4;
    const std::uint64_t rows = std::min<std::uint64_t>(b.height, b.pixels.size() / row_bytes);
    const IRect whole{0, 0, clamp_dimension(b.width), static_cast<std::int32_t>(std::min<std::uint64_t>(rows, INT32_MAX))};
    return rect_intersect(whole, r);
}

void dim_pixels(const Bitmap& b, std::uint8_t* dst, std::size_t dst_size) {
    std::array<std::uint8_t, 256> table{};
    for (int v = 0; v < 256; ++v) table[v] = static_cast<std::uint8_t>((v * (255 - DIM_ALPHA) + 127) / 255);
    const std::size_t n = std::min({b.pixels.size(), dst_size, std::size_t{b.width} * b.height * 4}) / 4 * 4;
    const std::uint8_t* src = b.pixels.data();
    for (std::size_t i = 0; i < n; i += 4) {
        dst[i] = table[src[i]];
        dst[i + 1] = table[src[i + 1]];
        dst[i + 2] = table[src[i + 2]];
        dst[i + 3] = 255;
    }
}

}  // namespace zorvek
