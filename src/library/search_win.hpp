// The search index as the program uses it: the Win32 view of the screenshots
// folder, the index file under %APPDATA%, and the entry of a newly saved image.
#pragma once
#include <filesystem>
#include <optional>
#include <string>

#include "library/search.hpp"

namespace zorvek {

// File times to the 100 ns the system keeps; links followed by opening them.
SearchFileSystem& win32_search_file_system();

// The Win32 file system, the system clock and the index file named by APPDATA now.
SearchContext app_search_context();

// Adds or refreshes the search index entry of an image just saved (a snip,
// or the editor's "Save as new PNG"); the error text on failure.
std::optional<std::string> refresh_search_entry(const std::filesystem::path& image);

}  // namespace zorvek
