/*
 * Puts the edge tab on screen and drives it from the main thread. Creation builds the window and
 * its picture and starts a timer; each timer message passes the time, the feature switch and the
 * cursor to sentinel_tick and applies what it returns. A click only posts WM_GALLERY_SHOW. Ticks,
 * highlights and mode changes also publish the state as a window property. All of it hangs on one
 * optional record that WM_DESTROY clears, so entry points check it first, while the timer and
 * placement helpers rely on the window procedure's check.
 */
#include "library/sentinel_win.hpp"

#include <cstring>
#include <utility>

#include "shell/app_win.hpp"
#include "library/gallery_win.hpp"
#include "base/handles_win.hpp"
#include "library/layered_win.hpp"

namespace zorvek {

// Read anew at each tick and click. Once it is off, a hovering tab turns to Hidden at the next
// tick, while a running highlight still lasts its full time.
std::atomic<bool> gallery_feature_enabled{true};

namespace {

// Owns the bitmap but not the window: dropping this record does not destroy hwnd, which lets
// WM_DESTROY reset it.
struct SentinelWindow {
    HWND hwnd = nullptr;  // lives to the end of the process
    UniqueGdi<HBITMAP> bitmap;
    SentinelState state;
};

// Main thread only: present from the first successful create_sentinel on.
std::optional<SentinelWindow> sentinel;

void publish(const SentinelWindow& tab) {
    SetPropW(tab.hwnd, SENTINEL_STATE_PROPERTY, reinterpret_cast<HANDLE>(pack_sentinel_property(tab.state)));
}

// None when the position cannot be read; the tick then treats the cursor as outside the zone and
// not near it.
std::optional<IPoint> cursor_position() {
    POINT p;
    if (!GetCursorPos(&p)) return std::nullopt;
    return IPoint{p.x, p.y};
}

void on_timer() {
    SentinelWindow& tab = *sentinel;
    const SentinelTick tick = sentinel_tick(tab.state, now_unix_ms(),
                                            gallery_feature_enabled.load(std::memory_order_seq_cst), cursor_position());
    // The same window and timer id replace the running timer rather than adding a second one.
    if (tick.new_interval) SetTimer(tab.hwnd, SENTINEL_TIMER_ID, *tick.new_interval, nullptr);
    if (tick.new_alpha) update_sentinel_alpha(*tick.new_alpha);
    publish(tab);
}

// A display or work-area change: the tab goes to the middle of the new work area's right edge.
void place_on_work_area() {
    SentinelWindow& tab = *sentinel;
    const SentinelGeometry geometry = sentinel_geometry(primary_work_area());
    // The hot zone must move with the window, or hovering would still be tested at the old place.
    tab.state.zone = geometry.zone;
    SetWindowPos(tab.hwnd, nullptr, geometry.window.left, geometry.window.top, SENTINEL_WIDTH, SENTINEL_HEIGHT,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    // Comes after the move because it reads the window's origin to place the picture.
    update_sentinel_alpha(tab.state.alpha);
}

LRESULT CALLBACK sentinel_wnd_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    // False for messages that arrive before create_sentinel has stored the record, and for a
    // window given up halfway through creation.
    const bool ours = sentinel && sentinel->hwnd == window;
    switch (message) {
        case WM_TIMER:
            if (wparam != SENTINEL_TIMER_ID) break;
            if (ours) on_timer();
            return 0;
        case WM_LBUTTONDOWN:
            if (ours && gallery_feature_enabled.load(std::memory_order_seq_cst))
                post_main_message(WM_GALLERY_SHOW);
            return 0;
        case WM_DISPLAYCHANGE:
            if (ours) place_on_work_area();
            return 0;
        case WM_SETTINGCHANGE:
            // The taskbar moved, grew or appeared: the work area the tab sits on changed.
            if (wparam != SPI_SETWORKAREA) break;
            if (ours) place_on_work_area();
            return 0;
        case WM_DESTROY:
            KillTimer(window, SENTINEL_TIMER_ID);
            RemovePropW(window, SENTINEL_STATE_PROPERTY);
            // A tab whose window is gone no longer exists; a later create_sentinel makes a new one.
            if (ours) sentinel.reset();
            return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace

// The record is stored only once window and picture both exist, so after a failure a later call
// tries again from the start.
void create_sentinel(DWORD) {
    if (sentinel) return;
    const SentinelGeometry geometry = sentinel_geometry(primary_work_area());
    UniqueWindow window(create_layered_window(SENTINEL_CLASS, sentinel_wnd_proc, LoadCursorW(nullptr, IDC_HAND),
                                              geometry.window));
    if (!window) return;
    std::optional<DibSurface> surface = create_layered_surface(SENTINEL_WIDTH, SENTINEL_HEIGHT);
    if (!surface) return;
    const std::vector<std::uint8_t> picture = draw_sentinel_picture();
    // Copies 18 x 64 x 4 = 4608 bytes in one go; a row of 72 bytes is a multiple of four and needs
    // no padding.
    std::memcpy(surface->bits, picture.data(), picture.size());

    SentinelWindow tab;
    tab.hwnd = window.release();
    tab.bitmap = std::move(surface->bitmap);
    tab.state.zone = geometry.zone;
    tab.state.bitmap_ready = true;
    sentinel = std::move(tab);
    // Needs the stored record, so it follows the assignment. The tab starts fully transparent and
    // stays so until a tick raises its opacity.
    update_sentinel_alpha(0);
    ShowWindow(sentinel->hwnd, SW_SHOWNOACTIVATE);
    // Matches the interval a new state starts with; the tick restarts the timer only when its
    // choice differs from the stored one.
    SetTimer(sentinel->hwnd, SENTINEL_TIMER_ID, SENTINEL_FAST_MS, nullptr);
    publish(*sentinel);
}

void highlight_sentinel(DWORD main_thread_id) {
    create_sentinel(main_thread_id);
    if (!sentinel) return;
    if (sentinel_highlight(sentinel->state, now_unix_ms()))
        SetTimer(sentinel->hwnd, SENTINEL_TIMER_ID, SENTINEL_FAST_MS, nullptr);
    publish(*sentinel);
}

// Only draws: the opacity is not written to the state, which the tick has already updated.
void update_sentinel_alpha(std::uint8_t alpha) {
    if (!sentinel || !sentinel->state.bitmap_ready) return;
    show_layered_bitmap(sentinel->hwnd, sentinel->bitmap.get(), window_origin(sentinel->hwnd),
                        SIZE{SENTINEL_WIDTH, SENTINEL_HEIGHT}, alpha);
}

// Neither draws nor touches the timer. The change shows from the next tick on, which can be up to
// about 250 ms away while the timer is slow.
void set_sentinel_mode(SentinelMode mode, std::optional<std::uint8_t> target_alpha) {
    if (!sentinel) return;
    sentinel->state.mode = mode;
    if (target_alpha) sentinel->state.target_alpha = *target_alpha;
    publish(*sentinel);
}

HWND sentinel_window() { return sentinel ? sentinel->hwnd : nullptr; }

// The pointer is good only until the window is destroyed, so fetch it again rather than keep it.
const SentinelState* sentinel_state() { return sentinel ? &sentinel->state : nullptr; }

}  // namespace zorvek
