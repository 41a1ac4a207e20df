// Appending to the program's small log files (one implementation per platform).
#pragma once
#include <filesystem>
#include <string_view>

namespace zorvek {

// Appends `bytes` at the end of `file`, creating the file and its folder when
// missing. Other openers may read, write or delete the file meanwhile, so a
// log never blocks a user who wants it gone. False on any failure.
bool append_log_file(const std::filesystem::path& file, std::string_view bytes);

}  // namespace zorvek
