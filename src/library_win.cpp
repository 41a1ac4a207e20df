// The screenshot library is not part of this build: the search index, the
// keyword search and the gallery keep their interfaces with no behaviour.
#include "library_win.hpp"

namespace zorvek {

std::atomic<bool> gallery_open{false};
std::atomic<bool> gallery_feature_enabled{true};
std::optional<std::filesystem::path> gallery_open_request;

std::optional<std::string> refresh_search_entry(const std::filesystem::path&) { return std::nullopt; }

void run_keyword_search(const Config&) {
    MessageBoxW(nullptr, L"Keyword search is not available in this build.", L"Zorvek", MB_OK | MB_ICONINFORMATION | MB_TOPMOST);
}

void create_sentinel(DWORD) {}
void highlight_sentinel(DWORD) {}
void set_sentinel_mode(SentinelMode, int) {}
void refresh_gallery(const std::string&) {}
void show_gallery(DWORD, const std::string&) {}
void close_gallery() {}
bool gallery_window_exists() { return false; }

}  // namespace zorvek
