// Whole-file reads and whole-file replacing writes, failing with the system's
// own error texts.
#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/save_fs.hpp"

namespace zorvek {

struct FileBytes {
    std::string bytes;
    std::optional<std::string> error;  // the system's text when the file could not be read
};

FileBytes read_whole_file(const std::filesystem::path& path);

// Writes the bytes to "<path>.tmp" beside the file, flushes them to the disk
// and moves that over the file, so an interrupted write or a power loss never
// leaves a truncated file behind. The folder must exist. On failure the
// system's error text, with in_use set when another program's open handle on
// the file kept it from being replaced; the temporary file is then removed
// again and the file is as it was.
std::optional<ReplaceFailure> replace_file_contents(const std::filesystem::path& path, std::string_view bytes);
std::optional<ReplaceFailure> replace_file_contents(const std::filesystem::path& path, std::string_view bytes,
                                                    SaveFileSystem& files);

}  // namespace zorvek
