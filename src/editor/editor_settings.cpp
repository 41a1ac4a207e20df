/*
 * Keeps one EditorSettings waiting between put and take behind a mutex, with both statics built on
 * first use; applying a taken value to Config happens outside that lock.
 */
#include "editor/editor_settings.hpp"

#include <mutex>
#include <utility>

namespace zorvek {

namespace {

std::mutex& pending_settings_lock() {
    static std::mutex lock;
    return lock;
}

std::optional<EditorSettings>& pending_settings() {
    static std::optional<EditorSettings> slot;
    return slot;
}

}  // namespace

void put_pending_editor_settings(EditorSettings settings) {
    std::lock_guard guard(pending_settings_lock());
    pending_settings() = std::move(settings);
}

std::optional<EditorSettings> take_pending_editor_settings() {
    std::lock_guard guard(pending_settings_lock());
    // A moved-from optional still holds a value, so the exchange with nullopt is what empties the
    // slot: a second take returns none.
    return std::exchange(pending_settings(), std::nullopt);
}

void apply_editor_settings(Config& config, EditorSettings settings) {
    config.editor_color = settings.editor_color;
    config.editor_width = settings.editor_width;
    config.editor_font_size = settings.editor_font_size;
    config.editor_font = std::move(settings.editor_font);
    config.recent_colors = std::move(settings.recent_colors);
    config.editor_bold = settings.editor_bold;
}

}  // namespace zorvek
