// The editor's settings as it hands them back when it closes, the process-wide
// slot they wait in, and how the main thread takes them into Config.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "shell/config.hpp"

namespace zorvek {

struct EditorSettings {
    std::uint32_t editor_color = 255;
    std::int32_t editor_width = 3;
    std::int32_t editor_font_size = 24;
    std::string editor_font = "Sans";  // label of the font row
    bool editor_bold = false;
    std::vector<std::uint32_t> recent_colors;
    bool operator==(const EditorSettings&) const = default;
};

// Replaces the slot's content (a value not yet taken is dropped). Any thread.
void put_pending_editor_settings(EditorSettings settings);
// Takes the slot's content, leaving it empty.
std::optional<EditorSettings> take_pending_editor_settings();

// Stores the six editor fields into Config; the layout stays the shell's.
void apply_editor_settings(Config& config, EditorSettings settings);

}  // namespace zorvek
