// What the shell needs of the screenshot library's search: the search index
// entry of a new snip and the keyword search command.
#pragma once
#include <windows.h>

#include <filesystem>
#include <optional>
#include <string>

#include "config.hpp"

namespace zorvek {

std::optional<std::string> refresh_search_entry(const std::filesystem::path& png);
void run_keyword_search(const Config& config);

}  // namespace zorvek
