// The search index and the keyword search are not part of this build: they
// keep their interfaces with no behaviour.
#include "library_win.hpp"

namespace zorvek {

std::optional<std::string> refresh_search_entry(const std::filesystem::path&) { return std::nullopt; }

void run_keyword_search(const Config&) {
    MessageBoxW(nullptr, L"Keyword search is not available in this build.", L"Zorvek", MB_OK | MB_ICONINFORMATION | MB_TOPMOST);
}

}  // namespace zorvek
