/*
 * Shows the frozen screen darkened in a topmost popup and lets the user pick a window or an area
 * on it. Mouse and key messages go to the portable overlay functions, which change the shared
 * state and return actions that `apply` turns into capture, invalidation, cursor moves and posted
 * end messages. Painting layers the picture over a darkened frame that a worker thread fills while
 * the window is being created; a second worker makes the back buffer after the first paint. Both
 * workers must be joined before their surfaces are used or freed, and the bitmap must stay alive
 * until `destroy_overlay` returns.
 */
#include "capture/overlay_win.hpp"

#include <objidl.h>
#include <gdiplus.h>

#include <future>
#include <mutex>
#include <string>
#include <system_error>
#include <utility>

#include "base/bitmap_win.hpp"
#include "base/dib_win.hpp"
#include "base/gfx_win.hpp"
#include "base/handles_win.hpp"
#include "base/text.hpp"

namespace zorvek {

// Holds the window from its successful creation until `destroy_overlay` begins. The relaxed stores
// publish only the handle, so a reader on another thread must not take it as a sign that other
// overlay state is visible to it.
std::atomic<HWND> overlay_hwnd{nullptr};
std::atomic<bool> overlay_expected{true};

namespace {

constexpr wchar_t OVERLAY_CLASS[] = L"ZorvekOverlay";


// A memory DC with its own bitmap selected into it; puts the DC's original
// bitmap back before both are freed.
class MemorySurface {
public:
    // A bitmap compatible with the reference DC: the fastest source for copies to the window.
    static std::optional<MemorySurface> create_compatible(HDC reference, int width, int height) {
        if (width <= 0 || height <= 0) return std::nullopt;
        UniqueMemoryDc dc(CreateCompatibleDC(reference));
        if (!dc) return std::nullopt;
        // The bitmap is made from the reference DC, not from the new memory DC: a fresh memory DC
        // holds a 1 x 1 monochrome bitmap, and one compatible with that would be monochrome too.
        UniqueGdi<HBITMAP> bitmap(CreateCompatibleBitmap(reference, width, height));
        if (!bitmap) return std::nullopt;
        return MemorySurface(std::move(dc), std::move(bitmap), nullptr, width, height);
    }
    // A top-down 32-bit DIB section whose pixels can be written directly.
    static std::optional<MemorySurface> create_dib(HDC reference, int width, int height) {
        if (width <= 0 || height <= 0) return std::nullopt;
        UniqueMemoryDc dc(CreateCompatibleDC(reference));
        if (!dc) return std::nullopt;
        const BITMAPINFO info = top_down_dib_info(width, height);
        void* bits = nullptr;
        UniqueGdi<HBITMAP> bitmap(CreateDIBSection(dc.get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
        if (!bitmap || !bits) return std::nullopt;
        // The pixel pointer belongs to the section and stays valid just as long as the bitmap
        // handle does, so the two travel together.
        return MemorySurface(std::move(dc), std::move(bitmap), static_cast<std::uint8_t*>(bits), width, height);
    }
    // Takes over a DIB section made elsewhere, e.g. by another thread.
    static std::optional<MemorySurface> adopt(DibSurface dib) {
        // An incomplete or empty surface is refused. On that path the DIB is still owned by the
        // by-value parameter and goes away with it.
        if (!dib.bitmap || !dib.bits || dib.width <= 0 || dib.height <= 0) return std::nullopt;
        UniqueMemoryDc dc(CreateCompatibleDC(nullptr));
        if (!dc) return std::nullopt;
        return MemorySurface(std::move(dc), std::move(dib.bitmap), dib.bits, dib.width, dib.height);
    }
    // Clearing the source's `previous_` turns its later `restore` into a no-op. The DC and the
    // bitmap change owner while still selected together, so `bits_` remains valid.
    MemorySurface(MemorySurface&& o) noexcept
        : dc_(std::move(o.dc_)),
          bitmap_(std::move(o.bitmap_)),
          previous_(std::exchange(o.previous_, nullptr)),
          bits_(std::exchange(o.bits_, nullptr)),
          width_(o.width_),
          height_(o.height_) {}
    MemorySurface& operator=(MemorySurface&& o) noexcept {
        if (this != &o) {
            // The old bitmap has to leave the old DC before either handle is replaced, since the
            // assignments below free them.
            restore();
            dc_ = std::move(o.dc_);
            bitmap_ = std::move(o.bitmap_);
            previous_ = std::exchange(o.previous_, nullptr);
            bits_ = std::exchange(o.bits_, nullptr);
            width_ = o.width_;
            height_ = o.height_;
        }
        return *this;
    }
    ~MemorySurface() { restore(); }

    HDC dc() const { return dc_.get(); }
    std::uint8_t* bits() const { return bits_; }
    // Rows of 32-bit pixels need no padding, so the size is width x height x 4: 1920 x 1080 gives
    // 8,294,400 bytes. Widening before the multiplication keeps large desktops from overflowing
    // int. It describes writable memory only for DIB surfaces; `bits` is null for compatible ones.
    std::size_t size_bytes() const { return std::size_t(width_) * std::size_t(height_) * 4; }
    int width() const { return width_; }
    int height() const { return height_; }

private:
    // Expects valid handles, which the factories check first. Selecting the bitmap here means a
    // constructed surface can be drawn on at once, and the bitmap it displaces is kept for
    // `restore`.
    MemorySurface(UniqueMemoryDc dc, UniqueGdi<HBITMAP> bitmap, std::uint8_t* bits, int width, int height)
        : dc_(std::move(dc)), bitmap_(std::move(bitmap)), bits_(bits), width_(width), height_(height) {
        previous_ = SelectObject(dc_.get(), bitmap_.get());
    }
    // A bitmap still selected into a DC cannot be deleted.
    void restore() {
        if (dc_ && previous_) SelectObject(dc_.get(), previous_);
        previous_ = nullptr;
    }
    // Members are destroyed in reverse order, so the bitmap goes before the DC. That is why the
    // destructor body has to deselect it first.
    UniqueMemoryDc dc_;
    UniqueGdi<HBITMAP> bitmap_;
    HGDIOBJ previous_ = nullptr;
    std::uint8_t* bits_ = nullptr;
    int width_ = 0;
    int height_ = 0;
};

// The overlay's process-wide state: the portable input state plus its surfaces.
struct OverlayWindow {
    OverlayState core;
    std::optional<MemorySurface> dimmed;
    // Fills `dimmed` on another thread while the window is being made; joined
    // before the first paint reads it and before the dimmed surface is freed.
    std::future<void> dimming;
    std::optional<MemorySurface> back;
    // Makes `back` after the first paint, which does not need it; joined before any later paint.
    std::future<std::optional<MemorySurface>> backing;
    // Until the first paint the window has nothing on screen, so that paint can draw straight into it.
    bool shown = false;
};

// The grab's own surface, offered for the dimmed frame until the overlay takes it.
std::mutex g_offered_lock;
// Read and replaced only under `g_offered_lock`, so a surface can be offered from a different
// thread than the one that creates the overlay.
std::optional<DibSurface> g_offered;

// Has no lock: the workers never touch it. They are handed plain values instead, the pixel pointer
// and size for darkening and the width and height for the back buffer.
OverlayWindow g_overlay;
// Kept apart from `g_overlay`, so `destroy_overlay` leaves a finished selection in place for
// `take_overlay_selection`.
OverlaySelection g_selection;
std::vector<std::pair<COLORREF, HPEN>> dash_pen_cache;

// The cache owns the pens and never drops them, so callers select the returned pen but must not
// delete it. A linear search is enough for the few colours used.
HPEN cached_dash_pen(COLORREF color) {
    for (const auto& [c, pen] : dash_pen_cache)
        if (c == color) return pen;
    HPEN pen = CreatePen(PS_DASH, 1, color);
    dash_pen_cache.emplace_back(color, pen);
    return pen;
}

RECT to_rect(const IRect& r) { return {r.left, r.top, r.right, r.bottom}; }

// Does nothing once the state is Closed, so callers set Closed after this call and not before;
// otherwise the workers would not be joined and the surfaces would stay allocated.
void release_overlay_resources() {
    if (g_overlay.core.paint_state == OverlayPaintState::Closed) return;
    // The worker writes into the memory of `dimmed` and reads the bitmap, so it must finish before
    // the reset below. `wait` is used rather than `get` because an exception from the worker no
    // longer matters here.
    if (g_overlay.dimming.valid()) g_overlay.dimming.wait();
    g_overlay.dimming = {};
    if (g_overlay.backing.valid()) g_overlay.backing.wait();
    // Replacing the future also destroys a back buffer that was finished but never collected by a
    // paint.
    g_overlay.backing = {};
    g_overlay.dimmed.reset();
    g_overlay.back.reset();
    g_overlay.shown = false;
    g_overlay.core.windows.clear();
    g_overlay.core.windows.shrink_to_fit();
}

// Copies the bitmap's own pixels inside clip to the same client position.
void copy_bitmap_pixels(HDC dc, const Bitmap& bitmap, const IRect& clip) {
    const IRect r = bitmap_copyable_rect(bitmap, clip);
    if (r.empty()) return;
    // Only whole rows that the buffer really holds are handed to GDI.
    const IRect whole = bitmap_copyable_rect(bitmap, {0, 0, INT32_MAX, INT32_MAX});
    const BITMAPINFO info = top_down_dib_info(whole.width(), whole.height());
    // The whole image is passed and clipped to r, so no source-origin convention of top-down DIBs matters.
    const int saved = SaveDC(dc);
    // This narrows the clip the caller already set, so pixels outside the current paint area stay
    // untouched; `RestoreDC` then brings the caller's clip back.
    IntersectClipRect(dc, r.left, r.top, r.right, r.bottom);
    SetDIBitsToDevice(dc, 0, 0, whole.width(), whole.height(), 0, 0, 0, whole.height(), bitmap.pixels.data(), &info,
                      DIB_RGB_COLORS);
    RestoreDC(dc, saved);
}

void draw_overlay_frame(HDC dc, const IRect& r, ThemeColor color, int width) {
    SelectedObject pen(dc, cached_pen(theme_colorref(color), width));
    SelectedObject brush(dc, GetStockObject(HOLLOW_BRUSH));
    Rectangle(dc, r.left, r.top, r.right, r.bottom);
}

void draw_size_label(HDC dc, const IRect& r, std::int32_t W, std::int32_t H) {
    const IRect box = size_label_rect(r, W, H);
    fill_stroke_rounded_rect(dc, to_rect(box), 10, 24, 25);
    draw_theme_text(dc, size_label_text(r), to_rect(box), 5, 7, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

void draw_title_label(HDC dc, std::int32_t left, std::int32_t top, const std::string& title, std::int32_t W) {
    const IRect box = title_label_rect(left, top, title, W);
    fill_stroke_rounded_rect(dc, to_rect(box), 6, 24, 25);
    // The text gets 10 px less on both sides: a box from 100 to 300 leaves 110 to 290. A title
    // still too wide for that ends in an ellipsis.
    const RECT inner{box.left + 10, box.top, box.right - 10, box.bottom};
    draw_theme_text(dc, truncate_title(title), inner, 3, 7, DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
}

void draw_selection(HDC dc, const OverlayState& s, std::int32_t W, std::int32_t H) {
    const IRect r = selection_rect(s);
    // Right after a press the rectangle has no area yet, so only the darkened screen shows.
    if (r.width() < 1 || r.height() < 1) return;
    // The undarkened pixels go down first because they cover everything inside the rectangle; the
    // outlines, handles and label are drawn over them.
    copy_bitmap_pixels(dc, *s.bitmap, r);
    draw_overlay_frame(dc, rect_inflate(r, 1), 28, 1);
    {
        SelectedObject pen(dc, cached_dash_pen(RGB(255, 255, 255)));
        SelectedObject brush(dc, GetStockObject(HOLLOW_BRUSH));
        // Without transparent mode GDI would fill the gaps between the dashes with the background
        // colour instead of leaving the picture visible there.
        SetBkMode(dc, TRANSPARENT);
        Rectangle(dc, r.left, r.top, r.right, r.bottom);
    }
    // The inner outline needs room: a 3 px side shrinks to 1 px when inset by one on both ends,
    // while a 2 px side would shrink to nothing.
    if (r.width() >= 3 && r.height() >= 3) draw_overlay_frame(dc, rect_inflate(r, -1), 28, 1);
    if (r.width() >= 80 && r.height() >= 80) {
        const IPoint corners[4] = {{r.left, r.top}, {r.right, r.top}, {r.left, r.bottom}, {r.right, r.bottom}};
        // Handles are 10 x 10 px and centred on the corners, so half of their width lies outside
        // the selection. Below 80 px in either direction they are left out.
        for (const IPoint& c : corners) fill_stroke_rounded_rect(dc, {c.x - 5, c.y - 5, c.x + 5, c.y + 5}, 3, 27, 28);
    }
    draw_size_label(dc, r, W, H);
}

void draw_hovered(HDC dc, const OverlayState& s, std::int32_t W, std::int32_t H) {
    const auto r = hovered_client_rect(s);
    if (!r || r->empty()) return;
    copy_bitmap_pixels(dc, *s.bitmap, *r);
    draw_overlay_frame(dc, *r, 26, 3);
    draw_size_label(dc, *r, W, H);
    // Reading `hovered` as an index relies on the check above: a client rectangle is only there
    // when a window is hovered.
    const std::u16string& title = s.windows[*s.hovered].title;
    if (!title.empty()) draw_title_label(dc, r->left, r->top, utf16_to_utf8_lossy(title), W);
}

void draw_magnifier(HDC dc, const OverlayState& s, std::int32_t W, std::int32_t H) {
    const IPoint c = s.cursor;
    const MagnifierLayout m = magnifier_layout(c, W, H);
    fill_stroke_rounded_rect(dc, to_rect(m.panel), 10, 3, 25);

    const auto source = magnifier_source(*s.bitmap, c);
    const BITMAPINFO info = top_down_dib_info(MAGNIFIER_SOURCE_PX, MAGNIFIER_SOURCE_PX);
    // COLORONCOLOR keeps the enlarged pixels as hard-edged blocks. Ten source pixels over 132 px
    // make blocks of about 13 px.
    SetStretchBltMode(dc, COLORONCOLOR);
    StretchDIBits(dc, m.zoom.left, m.zoom.top, m.zoom.width(), m.zoom.height(), 0, 0, MAGNIFIER_SOURCE_PX,
                  MAGNIFIER_SOURCE_PX, source.data(), &info, DIB_RGB_COLORS, SRCCOPY);
    // Drawn after the zoomed pixels, which would otherwise cover the marker.
    fill_rect_theme(dc, to_rect(m.centre), 22);

    {
        // The block ends the GDI+ object before plain GDI draws on the same DC again, as the two
        // must not be interleaved while it is alive. The outline comes after the zoom so that the
        // picture cannot overwrite it.
        Gdiplus::Graphics graphics(dc);
        graphics.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
        GraphicsPathPtr path = arc_rounded_rect_path(static_cast<float>(m.panel.left), static_cast<float>(m.panel.top),
                                                     140.0f, 140.0f, 10.0f);
        Gdiplus::Pen pen(Gdiplus::Color(0xFF434447), 1.0f);
        graphics.DrawPath(&pen, path.get());
    }

    const std::uint32_t colour = magnifier_pixel(*s.bitmap, c);
    const IPoint origin = overlay_origin(s);
    fill_stroke_rounded_rect(dc, to_rect(m.label), 6, 24, 25);
    // The label shows screen coordinates, so the overlay's origin is added to the client point:
    // client (100, 50) with origin (-1920, 0) reads (-1820, 50).
    draw_theme_text(dc, magnifier_label_text({c.x + origin.x, c.y + origin.y}, colour), to_rect(m.label), 7, 7,
                    DT_CENTER | DT_VCENTER | DT_SINGLELINE);

    SelectedObject brush(dc, cached_brush(colour));
    // This is the same grey as the panel outline above: a COLORREF stores blue, green, red from
    // the high byte down, so 0x474443 equals the GDI+ colour 0xFF434447.
    SelectedObject pen(dc, cached_pen(0x474443, 1));
    RoundRect(dc, m.swatch.left, m.swatch.top, m.swatch.right, m.swatch.bottom, 3, 3);
}

// The frozen screen darkened once per overlay, straight into a DIB section:
// the same pixels as blending black at DIM_ALPHA over a copy, in one pass.
bool build_dimmed_frame(HDC reference, const Bitmap& bitmap, int W, int H) {
    auto dimmed = MemorySurface::create_dib(reference, W, H);
    if (!dimmed) return false;
    dim_pixels(bitmap, dimmed->bits(), dimmed->size_bytes());
    g_overlay.dimmed = std::move(dimmed);
    g_overlay.core.paint_state = OverlayPaintState::Painted;
    return true;
}

// A back buffer whose memory is already mapped, so the first repaint through it does not stall.
std::optional<MemorySurface> make_back_buffer(int W, int H) {
    // The screen's DC serves as reference because this runs on a worker thread, away from the DC
    // of the paint in progress.
    WindowDc screen(nullptr);
    auto back = MemorySurface::create_compatible(screen.get(), W, H);
    if (back) PatBlt(back->dc(), 0, 0, W, H, BLACKNESS);
    return back;
}

std::optional<DibSurface> take_offered_surface() {
    std::lock_guard lock(g_offered_lock);
    return std::exchange(g_offered, std::nullopt);
}

bool fits(const std::optional<MemorySurface>& surface, int W, int H) {
    return surface && surface->width() == W && surface->height() == H;
}

// Starts darkening the frozen screen while the window is made; the first
// paint builds it itself when this cannot start.
void start_dimming(const Bitmap& bitmap) {
    // The size comes from the core state, so `reset_overlay_state` must already have run for this
    // bitmap.
    const int W = overlay_bitmap_width(g_overlay.core);
    const int H = overlay_bitmap_height(g_overlay.core);
    // The grab's surface already has its memory mapped, which a new one would have to do now.
    std::optional<MemorySurface> offered;
    if (auto dib = take_offered_surface()) offered = MemorySurface::adopt(std::move(*dib));
    if (fits(offered, W, H)) {
        g_overlay.dimmed = std::move(offered);
    } else {
        // A surface of the wrong size is freed before its replacement is allocated, so two
        // full-screen buffers need not exist at once.
        offered.reset();
        WindowDc screen(nullptr);
        g_overlay.dimmed = MemorySurface::create_dib(screen.get(), W, H);
    }
    if (!g_overlay.dimmed) return;
    std::uint8_t* bits = g_overlay.dimmed->bits();
    const std::size_t size = g_overlay.dimmed->size_bytes();
    try {
        // `std::launch::async` demands a real thread; the default policy could postpone the work
        // until the first paint asks for it. The bitmap is captured by reference and must outlive
        // the task.
        g_overlay.dimming = std::async(std::launch::async, [&bitmap, bits, size] { dim_pixels(bitmap, bits, size); });
    } catch (const std::system_error&) {
        // With no worker the buffer holds no darkened picture, so it is dropped and
        // `build_dimmed_frame` makes one during the first paint.
        g_overlay.dimmed.reset();
    }
}

// Draws the overlay's picture inside paint, replacing what target held there.
void draw_scene(HDC target, const RECT& paint) {
    const OverlayState& s = g_overlay.core;
    const std::int32_t W = overlay_bitmap_width(s);
    const std::int32_t H = overlay_bitmap_height(s);
    const int saved = SaveDC(target);
    IntersectClipRect(target, paint.left, paint.top, paint.right, paint.bottom);
    BitBlt(target, paint.left, paint.top, paint.right - paint.left, paint.bottom - paint.top, g_overlay.dimmed->dc(),
           paint.left, paint.top, SRCCOPY);
    if (s.selection_shown) {
        draw_selection(target, s, W, H);
    } else if (s.hovered) {
        draw_hovered(target, s, W, H);
    }
    if (hint_visible(s)) {
        fill_stroke_rounded_rect(target, to_rect(s.pill), s.pill.height(), 24, 25);
        draw_theme_text(target, s.hint, to_rect(s.pill), 3, 7, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
    if (s.magnifier) draw_magnifier(target, s, W, H);
    RestoreDC(target, saved);
}

// The scene is assembled off screen and reaches the window in one copy, so the intermediate layers
// never flicker. The back buffer may be stale outside `paint`, which does no harm because that
// area is redrawn before it is next copied.
void compose(HDC target, const RECT& paint) {
    HDC back = g_overlay.back->dc();
    draw_scene(back, paint);
    BitBlt(target, paint.left, paint.top, paint.right - paint.left, paint.bottom - paint.top, back, paint.left,
           paint.top, SRCCOPY);
}

void apply(HWND window, const OverlayActions& act) {
    if (act.capture_mouse) SetCapture(window);
    if (act.release_capture) ReleaseCapture();
    // Posting rather than sending lets the current input handler return before the overlay's end
    // is processed.
    if (act.post_done) PostMessageW(window, WM_OVERLAY_DONE, 0, 0);
    if (act.post_cancel) PostMessageW(window, WM_OVERLAY_CANCEL, 0, 0);
    if (act.invalidate) invalidate_overlay(window);
    if (act.cursor_step.x != 0 || act.cursor_step.y != 0) {
        POINT p{};
        // Windows reports the new position through an ordinary mouse move, so the overlay's state
        // follows by the same route as a real move.
        if (GetCursorPos(&p)) SetCursorPos(p.x + act.cursor_step.x, p.y + act.cursor_step.y);
    }
}

IPoint mouse_point(LPARAM lparam) {
    // With the mouse captured, coordinates can be negative. The signed cast keeps -5 as -5, where
    // the bare word would read 65531.
    return {static_cast<std::int16_t>(LOWORD(lparam)), static_cast<std::int16_t>(HIWORD(lparam))};
}

LRESULT CALLBACK overlay_wnd_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_OVERLAY_DONE:
        case WM_OVERLAY_CANCEL: {
            // Its end reaches the main loop's handler even when another loop
            // (a message box's, a menu's) dispatched it.
            deliver_main_message(window, message, wparam, lparam);
            return 0;
        }
        case WM_PAINT:
            paint_overlay(window);
            return 0;
        case WM_ERASEBKGND:
            // Claims the background is erased, so Windows does not clear the window before the
            // paint.
            return 1;
        case WM_SETCURSOR:
            SetCursor(LoadCursorW(nullptr, IDC_CROSS));
            return TRUE;
        case WM_KEYDOWN:
        // Both messages carry the virtual key in `wparam`, so a key forwarded as WM_OVERLAY_KEY
        // acts just like one typed into the focused window. Shift is read as it is at this moment,
        // from the high bit.
        case WM_OVERLAY_KEY:
            apply(window, overlay_key_press(g_overlay.core, static_cast<std::uint32_t>(wparam),
                                            (GetAsyncKeyState(VK_SHIFT) & 0x8000) != 0));
            return 0;
        case WM_MOUSEMOVE:
            apply(window, overlay_mouse_move(g_overlay.core, mouse_point(lparam)));
            // WM_SETCURSOR is not sent while the mouse is captured, so during a drag the cross has
            // to be set from here.
            SetCursor(LoadCursorW(nullptr, IDC_CROSS));
            return 0;
        case WM_LBUTTONDOWN:
            apply(window, overlay_left_down(g_overlay.core, g_selection, mouse_point(lparam)));
            return 0;
        case WM_LBUTTONUP:
            apply(window, overlay_left_up(g_overlay.core, g_selection));
            return 0;
        case WM_RBUTTONDOWN:
            apply(window, overlay_right_down());
            return 0;
        default:
            return DefWindowProcW(window, message, wparam, lparam);
    }
}

}  // namespace

HWND create_overlay(const Bitmap& bitmap, CaptureMode mode, std::vector<WindowEntry> windows) {
    HINSTANCE module = GetModuleHandleW(nullptr);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = overlay_wnd_proc;
    wc.hInstance = module;
    wc.hCursor = LoadCursorW(nullptr, IDC_CROSS);
    wc.lpszClassName = OVERLAY_CLASS;
    RegisterClassExW(&wc);  // a class left registered is reused

    POINT cursor{};
    GetCursorPos(&cursor);
    MONITORINFO info{};
    info.cbSize = sizeof info;
    // Stands in for the monitor under the cursor if its details cannot be read: the hint is then
    // centred on the entire captured area.
    IRect monitor{bitmap.x, bitmap.y, bitmap.x + static_cast<std::int32_t>(bitmap.width),
                  bitmap.y + static_cast<std::int32_t>(bitmap.height)};
    if (GetMonitorInfoW(MonitorFromPoint(cursor, MONITOR_DEFAULTTONEAREST), &info))
        monitor = {info.rcMonitor.left, info.rcMonitor.top, info.rcMonitor.right, info.rcMonitor.bottom};

    // A previous session's worker must be joined before the state it belongs to is overwritten and
    // before a new surface takes its place.
    release_overlay_resources();
    reset_overlay_state(g_overlay.core, g_selection, bitmap, mode, std::move(windows), monitor);
    start_dimming(bitmap);

    // The window procedure can run during this call, so the state has to be complete by now. The
    // window is one row shorter than the bitmap, 1079 rows for 1080, while the surfaces keep the
    // bitmap's full height.
    HWND window = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, OVERLAY_CLASS, L"Zorvek Capture",
                                  WS_POPUP | WS_VISIBLE, bitmap.x, bitmap.y, static_cast<int>(bitmap.width),
                                  static_cast<int>(bitmap.height) - 1, nullptr, nullptr, module, nullptr);
    if (!window) {
        release_overlay_resources();
        g_overlay.core.paint_state = OverlayPaintState::Closed;
        return nullptr;
    }
    overlay_hwnd.store(window, std::memory_order_relaxed);
    SetForegroundWindow(window);
    SetFocus(window);
    // Start from where the cursor is, so the first paint already shows the
    // window under it rather than waiting for the first mouse move.
    if (GetCursorPos(&cursor)) overlay_mouse_move(g_overlay.core, {cursor.x - bitmap.x, cursor.y - bitmap.y});
    return window;
}

void destroy_overlay(HWND window) {
    // The handle is withdrawn first, so later readers no longer find a window that is about to go.
    // Closed is set before `DestroyWindow`, which keeps a late paint from using freed surfaces,
    // and the class can be unregistered only after its window is gone.
    overlay_hwnd.store(nullptr, std::memory_order_relaxed);
    release_overlay_resources();
    g_overlay.core.paint_state = OverlayPaintState::Closed;
    DestroyWindow(window);
    UnregisterClassW(OVERLAY_CLASS, GetModuleHandleW(nullptr));
}

void invalidate_overlay(HWND window) {
    if (const auto area = take_invalidation(g_overlay.core)) {
        const RECT r = to_rect(*area);
        InvalidateRect(window, &r, FALSE);
    }
}

void paint_overlay(HWND window) {
    PAINTSTRUCT ps;
    // BeginPaint and EndPaint run even when nothing can be drawn; otherwise the area would stay
    // invalid and WM_PAINT would keep coming.
    HDC dc = BeginPaint(window, &ps);
    OverlayState& s = g_overlay.core;
    if (dc && s.paint_state != OverlayPaintState::Closed && s.bitmap) {
        const int W = overlay_bitmap_width(s);
        const int H = overlay_bitmap_height(s);
        if (g_overlay.dimming.valid()) {
            try {
                // Blocks until the darkening is complete and rethrows an exception from the
                // worker, so Painted is set only for a fully written frame.
                g_overlay.dimming.get();
                s.paint_state = OverlayPaintState::Painted;
            } catch (...) {
                g_overlay.dimmed.reset();  // built again below; nothing leaves the window procedure
            }
            g_overlay.dimming = {};
        }
        // The frame is built here only when the worker did not deliver one. If that fails too,
        // nothing is drawn and `shown` stays false.
        const bool ready = s.paint_state == OverlayPaintState::Painted || build_dimmed_frame(dc, *s.bitmap, W, H);
        if (ready && !g_overlay.shown) {
            draw_scene(dc, ps.rcPaint);
            g_overlay.shown = true;
            if (!fits(g_overlay.back, W, H)) {
                try {
                    g_overlay.backing = std::async(std::launch::async, [W, H] { return make_back_buffer(W, H); });
                } catch (const std::system_error&) {
                    // made on the next paint instead
                }
            }
        } else if (ready) {
            // A second paint that arrives early waits here for the worker instead of allocating a
            // back buffer of its own.
            if (g_overlay.backing.valid()) {
                try {
                    g_overlay.back = g_overlay.backing.get();
                } catch (...) {
                    g_overlay.back.reset();  // made below instead
                }
                g_overlay.backing = {};
            }
            if (!fits(g_overlay.back, W, H)) {
                g_overlay.back.reset();
                g_overlay.back = MemorySurface::create_compatible(dc, W, H);
            }
            if (g_overlay.back) compose(dc, ps.rcPaint);
        }
    }
    EndPaint(window, &ps);
}

void offer_overlay_surface(DibSurface surface) {
    // Declared before the lock so that it is destroyed after it: a surface being replaced is freed
    // once the mutex is already released.
    std::optional<DibSurface> replaced;
    std::lock_guard lock(g_offered_lock);
    replaced = std::exchange(g_offered, std::move(surface));
}

// The returned surface is discarded, which frees it, again outside the lock.
void drop_offered_overlay_surface() { take_offered_surface(); }

OverlayPaintState overlay_paint_state() { return g_overlay.core.paint_state; }

// Hands out a finished selection once: clearing `ready` makes further calls return nothing until
// another selection is completed.
std::optional<IRect> take_overlay_selection() {
    if (!g_selection.ready) return std::nullopt;
    g_selection.ready = false;
    return g_selection.rect;
}

}  // namespace zorvek
