#include "capture/capture_win.hpp"

#include "shell/app_win.hpp"
#include "base/bitmap_win.hpp"
#include "capture/overlay_win.hpp"
#include "capture/snip_win.hpp"
#include "capture/windetect_win.hpp"

namespace zorvek {

namespace {

// The screen at the moment of the press: the grab first, then the cursor's
// monitor and the windows, so the three agree with each other.
std::optional<PreGrab> grab_pre_grab() {
    std::optional<Bitmap> screen;
    if (overlay_expected.load(std::memory_order_relaxed)) {
        // The overlay reuses the grab's surface, whose memory is already mapped, for its dimmed frame.
        DibSurface surface;
        screen = grab_screen_rect(virtual_screen_rect(), surface);
        if (surface.bitmap) offer_overlay_surface(std::move(surface));
    } else {
        screen = grab_screen_rect(virtual_screen_rect());
    }
    if (!screen) return std::nullopt;
    PreGrab grab;
    grab.screen = std::move(*screen);
    grab.monitor = monitor_rect_under_cursor();
    grab.windows = collect_top_level_windows();
    return grab;
}

bool post_capture_ready() {
    return post_main_message(WM_CAPTURE_READY);
}

}  // namespace

void capture_worker_main(Receiver<CaptureRequest> requests) {
    run_capture_worker(requests, {grab_pre_grab, post_capture_ready});
}

void on_capture_ready(AppState& state) {
    TakenPreGrab taken = take_pre_grab();
    if (!taken.ready) return;
    start_snip(state, std::move(taken.content));
    drop_offered_overlay_surface();
}

}  // namespace zorvek
