// The updates folder: where it is, the names of its files, the removal of
// installers no longer wanted, and update.log's lines and restart.
#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zorvek {

inline constexpr size_t HASH_CHUNK_BYTES = 262'144;
inline constexpr uint64_t UPDATE_LOG_MAX_BYTES = 262'144;

// LOCALAPPDATA\Zorvek\updates, or .\Zorvek\updates without LOCALAPPDATA.
std::filesystem::path updates_dir(const std::optional<std::string>& localappdata);
std::filesystem::path updates_dir();  // from the environment, anew at every use

// "Zorvek-Setup-{version}.exe", the version verbatim.
std::string installer_file_name(std::string_view version);
// The installer path with its extension replaced by "partial".
std::filesystem::path partial_path(const std::filesystem::path& installer);

// Deletes every "*.exe" and "*.partial" file in `dir` except `keep`; never fails.
void remove_stale_installers(const std::filesystem::path& dir, const std::optional<std::filesystem::path>& keep);

// The thread-start cleanup: deletes partial downloads and the installers of
// versions that do not parse or are not newer than `current`; never fails.
void clean_updates_dir(const std::filesystem::path& dir, std::string_view current);

// Creates the folder and deletes update.log when it has grown past
// UPDATE_LOG_MAX_BYTES, so the next line starts it afresh; never fails.
// Returns the log's path.
std::filesystem::path prepare_update_log(const std::filesystem::path& dir);

// "{local time %Y-%m-%d %H:%M:%S} {message}\n".
std::string update_log_line(std::string_view message);

// Appends one line to update.log in the updates folder; never fails. Each
// line is one append, so two threads never overwrite each other's lines.
void append_update_log(std::string_view message);

}  // namespace zorvek
