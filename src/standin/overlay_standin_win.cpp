/*
 * Each call answers as if the overlay had closed without a selection; only destroy_overlay acts,
 * and only on a non-null window.
 */
#include "overlay_win.hpp"

namespace zorvek {

std::atomic<HWND> overlay_hwnd{nullptr};

HWND create_overlay(const Bitmap&, CaptureMode, std::vector<WindowEntry>) { return nullptr; }
void destroy_overlay(HWND window) {
    if (window) DestroyWindow(window);
}
OverlayPaintState overlay_paint_state() { return OverlayPaintState::Closed; }
std::optional<IRect> take_overlay_selection() { return std::nullopt; }

}  // namespace zorvek
