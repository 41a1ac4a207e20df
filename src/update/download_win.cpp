/*
 * Downloads an installer into a partial file and gives it its final name once its size and SHA-256
 * have matched. download_installer prepares the folder and the partial file, then lets
 * write_partial feed each body chunk from http_get first to the hash and then to the disk. Errors
 * travel back as texts, and an empty optional means success. Testing a file already on disk takes
 * a separate path through sha256_of_file.
 */
#include "download_win.hpp"

#include <cstring>
#include <vector>

#include "crypto_win.hpp"
#include "http_win.hpp"
#include "update_errors_win.hpp"
#include "update_files.hpp"

namespace zorvek {

namespace fs = std::filesystem;

namespace {

// Creates a folder and its missing parents; 0 or the first error.
DWORD create_folder_tree(const fs::path& dir) {
    auto is_folder = [&] {
        const DWORD attributes = GetFileAttributesW(dir.c_str());
        return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
    };
    // An empty path counts as done, because the parent of a bare file name is empty.
    if (dir.empty() || CreateDirectoryW(dir.c_str(), nullptr)) return 0;
    DWORD error = GetLastError();
    // Tries the deepest folder first and climbs while a parent is missing. With only C:\a present,
    // C:\a\b\c fails, the inner call creates C:\a\b, and the second attempt creates c. A root has
    // no relative path, which ends the recursion.
    if (error == ERROR_PATH_NOT_FOUND && dir.has_relative_path() && dir.parent_path() != dir) {
        if (const DWORD parent = create_folder_tree(dir.parent_path())) return parent;
        if (CreateDirectoryW(dir.c_str(), nullptr)) return 0;
        error = GetLastError();
    }
    // Windows gives the same error when a plain file has this name, so an existing entry is a
    // success only if it is a folder.
    return error == ERROR_ALREADY_EXISTS && is_folder() ? 0 : error;
}

// The rename of a file whose directory entry MoveFileExW may not replace
// (for instance one that is still open elsewhere): through a handle, with
// the replacing and POSIX flags.
bool rename_by_handle(const fs::path& from, const fs::path& to) {
    constexpr auto FILE_RENAME_INFO_EX = FILE_INFO_BY_HANDLE_CLASS(22);
    constexpr DWORD REPLACE_IF_EXISTS = 0x1, POSIX_SEMANTICS = 0x2;
    // Renaming through a handle needs DELETE access to the source file.
    UniqueFile file(CreateFileW(from.c_str(), DELETE | SYNCHRONIZE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;
    const std::wstring& name = to.native();
    std::vector<uint8_t> buffer(sizeof(FILE_RENAME_INFO) + name.size() * sizeof(wchar_t), 0);
    auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    const DWORD flags = REPLACE_IF_EXISTS | POSIX_SEMANTICS;
    std::memcpy(buffer.data(), &flags, sizeof flags);  // the Flags member shares ReplaceIfExists' place
    info->RootDirectory = nullptr;
    // Counted in bytes, not characters, and without a terminator: a 20-character path gives 40.
    info->FileNameLength = DWORD(name.size() * sizeof(wchar_t));
    std::memcpy(info->FileName, name.data(), name.size() * sizeof(wchar_t));
    return SetFileInformationByHandle(file.get(), FILE_RENAME_INFO_EX, info, DWORD(buffer.size()));
}

UniqueFile open_existing_for_reading(const fs::path& path) {
    // With only reading shared, nobody can write, rename or delete the file while it is being
    // hashed.
    return UniqueFile(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
}

// Writes the download; on any failure before the rename, closes and deletes it.
std::optional<std::string> write_partial(UniqueFile& file, const std::string& url, uint64_t size,
                                         const Sha256Digest& expected) {
    auto begun = sha256_begin();
    if (auto* error = std::get_if<std::string>(&begun)) return *error;
    Sha256Hash& hash = std::get<Sha256Hash>(begun);
    uint64_t received = 0;
    // The expected size doubles as the body limit, so surplus data stops the request before it is
    // written. For a size of 100,000, chunks of 65,536 and 40,000 bytes would total 105,536, and
    // the second one never reaches this lambda.
    const HttpOutcome got = http_get(url, size, [&](std::span<const uint8_t> chunk) -> std::optional<std::string> {
        if (auto error = sha256_update(hash, chunk)) return *error;
        DWORD written = 0;
        if (!WriteFile(file.get(), chunk.data(), DWORD(chunk.size()), &written, nullptr) || written != chunk.size())
            return "write download: " + os_error_text();
        received += chunk.size();
        return std::nullopt;
    });
    if (auto* error = std::get_if<std::string>(&got)) return *error;
    if (const uint32_t status = std::get<uint32_t>(got); status != 200)
        return "installer request returned HTTP " + std::to_string(status);
    // Longer bodies were stopped by the limit, so this catches the ones that ended early.
    if (received != size)
        return "installer is " + std::to_string(received) + " bytes, expected " + std::to_string(size);
    auto finished = sha256_finish(std::move(hash));
    if (auto* error = std::get_if<std::string>(&finished)) return *error;
    if (std::get<Sha256Digest>(finished) != expected) return "installer does not match the signed hash";
    // Flushed before the caller renames, so the final name does not appear ahead of the data on
    // disk.
    if (!FlushFileBuffers(file.get())) return "flush download: " + os_error_text();
    return std::nullopt;
}

}  // namespace

UniqueFile open_partial_download(const fs::path& partial) {
    return UniqueFile(
        CreateFileW(partial.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
}

std::optional<std::string> download_installer(const std::string& url, const fs::path& path, uint64_t size,
                                              const Sha256Digest& digest) {
    if (const DWORD error = create_folder_tree(path.parent_path())) return "create updates folder: " + os_error_text(error);
    const fs::path partial = partial_path(path);
    UniqueFile file = open_partial_download(partial);
    if (!file) return "create download: " + os_error_text();
    if (auto error = write_partial(file, url, size, digest)) {
        // The handle does not share deletion, so it has to be closed before DeleteFileW can
        // succeed.
        file.reset();
        DeleteFileW(partial.c_str());
        return error;
    }
    // The rename needs the handle closed for the same reason.
    file.reset();
    if (!MoveFileExW(partial.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        DWORD error = GetLastError();
        if (error != ERROR_ACCESS_DENIED || !rename_by_handle(partial, path)) {
            if (error == ERROR_ACCESS_DENIED) error = GetLastError();
            // The verified partial file stays; the next cleanup removes it.
            return "finish download: " + os_error_text(error);
        }
    }
    return std::nullopt;
}

bool file_matches_sha256(const fs::path& path, const Sha256Digest& digest) {
    UniqueFile file = open_existing_for_reading(path);
    if (!file) return false;
    // A read error counts as no match, so callers cannot tell it from a different digest.
    auto hashed = sha256_of_file(file.get(), "read");
    return std::holds_alternative<Sha256Digest>(hashed) && std::get<Sha256Digest>(hashed) == digest;
}

}  // namespace zorvek
