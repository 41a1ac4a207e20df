#include "capture/windetect_win.hpp"

#include <dwmapi.h>


namespace zorvek {

BOOL CALLBACK collect_window(HWND window, LPARAM list) {
    auto* windows = reinterpret_cast<std::vector<WindowEntry>*>(list);
    if (!IsWindowVisible(window)) return TRUE;
    if (GetAncestor(window, GA_ROOT) != window) return TRUE;
    if (GetWindowLongW(window, GWL_STYLE) & WS_DISABLED) return TRUE;
    if (GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_TOOLWINDOW) return TRUE;
    // The extended frame leaves out the invisible resize borders; systems
    // without a compositor (Wine) refuse it and the window rectangle serves.
    RECT frame{};
    if (FAILED(DwmGetWindowAttribute(window, DWMWA_EXTENDED_FRAME_BOUNDS, &frame, sizeof frame)))
        if (!GetWindowRect(window, &frame)) frame = RECT{};
    if (window == GetShellWindow()) return TRUE;
    DWORD cloaked = 0;
    if (FAILED(DwmGetWindowAttribute(window, DWMWA_CLOAKED, &cloaked, sizeof cloaked))) cloaked = 0;
    if (cloaked != 0) return TRUE;
    if (frame.right - frame.left <= 0 || frame.bottom - frame.top <= 0) return TRUE;
    try {
        windows->push_back({window_title(window), {frame.left, frame.top, frame.right, frame.bottom}});
    } catch (...) {
        // Nothing may leave a system callback; the window is just not listed.
    }
    return TRUE;
}

std::u16string window_title(HWND window) {
    const int n = GetWindowTextLengthW(window);
    if (n <= 0) return {};
    std::u16string text(static_cast<std::size_t>(n) + 1, u'\0');
    const int copied = GetWindowTextW(window, reinterpret_cast<wchar_t*>(text.data()), n + 1);
    if (copied <= 0) return {};
    text.resize(static_cast<std::size_t>(copied));
    return text;
}

std::vector<WindowEntry> collect_top_level_windows() {
    std::vector<WindowEntry> windows;
    EnumWindows(collect_window, reinterpret_cast<LPARAM>(&windows));
    return windows;
}

}  // namespace zorvek
