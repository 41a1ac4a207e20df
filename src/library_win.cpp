// The gallery is not part of this build: it keeps its interface with no behaviour.
#include "library_win.hpp"

namespace zorvek {

std::atomic<bool> gallery_open{false};
std::atomic<bool> gallery_feature_enabled{true};
std::optional<std::filesystem::path> gallery_open_request;

void create_sentinel(DWORD) {}
void highlight_sentinel(DWORD) {}
void set_sentinel_mode(SentinelMode, int) {}
void refresh_gallery(const std::string&) {}
void show_gallery(DWORD, const std::string&) {}
void close_gallery() {}
bool gallery_window_exists() { return false; }

}  // namespace zorvek
