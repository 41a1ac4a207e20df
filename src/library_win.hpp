// What the shell needs of the right-edge gallery.
#pragma once
#include <windows.h>

#include <atomic>
#include <filesystem>
#include <optional>
#include <string>

#include "config.hpp"

namespace zorvek {

extern std::atomic<bool> gallery_open;
extern std::atomic<bool> gallery_feature_enabled;
// Main thread only: the gallery item to open.
extern std::optional<std::filesystem::path> gallery_open_request;

enum class SentinelMode { Hidden = 0, Highlight = 1, Hover = 2, GalleryOpen = 3 };

void create_sentinel(DWORD thread_id);
void highlight_sentinel(DWORD thread_id);
void set_sentinel_mode(SentinelMode mode, int target_opacity);
void refresh_gallery(const std::string& screenshots_dir);
void show_gallery(DWORD thread_id, const std::string& screenshots_dir);
void close_gallery();
bool gallery_window_exists();

}  // namespace zorvek
