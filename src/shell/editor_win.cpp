// The shell's door to the editor: opening it on an image, and the
// application icon the editor, the tray and the dialogs share.
#include "shell/editor_win.hpp"

#include <mutex>
#include <utility>
#include <vector>

#include "editor/editor_window_win.hpp"

namespace zorvek {

HWND open_editor(Bitmap* bitmap, const Config& config) {
    std::unique_ptr<Bitmap> owned(bitmap);
    return open_editor_window(owned ? std::move(*owned) : Bitmap{}, config);
}

HICON app_icon_for_size(int size) {
    static std::mutex lock;
    static std::vector<std::pair<int, HICON>> icons;  // never destroyed
    std::lock_guard guard(lock);
    for (auto& [s, icon] : icons)
        if (s == size) return icon;
    HMODULE module = GetModuleHandleW(nullptr);
    if (!module) return nullptr;
    auto icon = static_cast<HICON>(LoadImageW(module, MAKEINTRESOURCEW(1), IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
    if (icon) icons.emplace_back(size, icon);
    return icon;
}

}  // namespace zorvek
