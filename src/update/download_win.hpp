// The updates folder's files on Windows: the verified download of an
// installer and the digest test of one on disk.
#pragma once
#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/handles_win.hpp"
#include "manifest.hpp"

namespace zorvek {

// Opens the partial download for writing, created or truncated. Others may
// read it but neither write, rename nor delete it while it is written.
UniqueFile open_partial_download(const std::filesystem::path& partial);

// Streams the installer into its partial file through SHA-256, checks size
// and digest, flushes, and only then moves it to `path`. On failure no
// partial file is left and `path` is untouched.
std::optional<std::string> download_installer(const std::string& url, const std::filesystem::path& path,
                                              uint64_t size, const Sha256Digest& digest);

// Whether the file exists, can be read and has that digest.
bool file_matches_sha256(const std::filesystem::path& path, const Sha256Digest& digest);

}  // namespace zorvek
