// What the shell needs of the editor: open it on an image, and the settings
// it leaves behind when it closes.
#pragma once
#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bitmap.hpp"
#include "config.hpp"

namespace zorvek {

struct EditorSettings {
    uint32_t editor_color = 255;
    int32_t editor_width = 3;
    int32_t editor_font_size = 24;
    std::string editor_font;
    bool editor_bold = false;
    std::vector<uint32_t> recent_colors;
};

// Opens the editor on `bitmap` (taken over); null when no window could be made.
HWND open_editor(Bitmap* bitmap, const Config& config);

// The slot the editor fills as it closes; the main loop empties it.
void put_pending_editor_settings(EditorSettings settings);
std::optional<EditorSettings> take_pending_editor_settings();

// The application icon at a size, loaded once per size and kept.
HICON app_icon_for_size(int size);

}  // namespace zorvek
