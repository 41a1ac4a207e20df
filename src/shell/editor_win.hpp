// What the shell needs of the editor: open it on an image, and the settings
// it leaves behind when it closes.
#pragma once
#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/bitmap.hpp"
#include "shell/config.hpp"
#include "editor/editor_settings.hpp"

namespace zorvek {

// Opens the editor on `bitmap` (taken over); null when no window could be
// made (the error box has said why and WM_EDITOR_CLOSED follows).
HWND open_editor(Bitmap* bitmap, const Config& config);

// The application icon at a size, loaded once per size and kept.
HICON app_icon_for_size(int size);

}  // namespace zorvek
