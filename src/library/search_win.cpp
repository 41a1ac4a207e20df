/*
 * Answers the search's questions about files through Win32 and supplies the context a search runs
 * in. A single path is looked up with links followed to their target, while a folder listing only
 * marks a link as such and leaves its target unread. Win32 failures come back as text inside the
 * returned result. The context joins this file view with a clock and the index path, and
 * refreshing one entry builds a new context for each call.
 */
#include "library/search_win.hpp"

#include <windows.h>

#include "base/handles_win.hpp"
#include "base/imagefile_win.hpp"
#include "base/text.hpp"

namespace zorvek {

namespace fs = std::filesystem;

namespace {

// Widened before the shift, since shifting a 32-bit value by 32 is undefined. High 1 and low 5
// give 4294967301.
uint64_t file_time_value(const FILETIME& t) { return (uint64_t{t.dwHighDateTime} << 32) | t.dwLowDateTime; }

std::string win32_error_text(DWORD error) { return hresult_text(HRESULT_FROM_WIN32(error)); }

bool is_not_found(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

// Takes the code as an argument so that callers read GetLastError before another call can replace
// it. A missing file or folder is flagged apart from other errors.
MetadataResult failed(DWORD error) {
    MetadataResult r;
    r.error = win32_error_text(error);
    r.not_found = is_not_found(error);
    return r;
}

FileMetadata metadata_of(DWORD attributes, uint64_t size, const FILETIME& written) {
    FileMetadata m;
    m.is_directory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    m.is_regular_file = !m.is_directory && (attributes & FILE_ATTRIBUTE_DEVICE) == 0;
    m.size = size;
    m.modified_unix_ms = file_time_to_unix_ms(file_time_value(written));
    return m;
}

class Win32SearchFileSystem final : public SearchFileSystem {
public:
    // Links need a second step because the first query describes the link itself. CreateFileW
    // follows it, and FILE_FLAG_BACKUP_SEMANTICS lets the open succeed on a folder too.
    MetadataResult metadata(const fs::path& path) override {
        WIN32_FILE_ATTRIBUTE_DATA data{};
        if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return failed(GetLastError());
        MetadataResult r;
        if ((data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
            r.metadata = metadata_of(data.dwFileAttributes,
                                     (uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow, data.ftLastWriteTime);
            return r;
        }
        // A link: what it leads to is what counts.
        UniqueKernelHandle file(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        // CreateFileW signals failure with INVALID_HANDLE_VALUE, not null; release() leaves the
        // wrapper nothing to close.
        if (file.get() == INVALID_HANDLE_VALUE) {
            const DWORD error = GetLastError();
            file.release();
            return failed(error);
        }
        BY_HANDLE_FILE_INFORMATION info{};
        if (!GetFileInformationByHandle(file.get(), &info)) return failed(GetLastError());
        r.metadata = metadata_of(info.dwFileAttributes, (uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow,
                                 info.ftLastWriteTime);
        return r;
    }

    FolderListing list_folder(const fs::path& folder) override {
        FolderListing listing;
        WIN32_FIND_DATAW found{};
        const fs::path pattern = folder / L"*";
        HANDLE find = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr,
                                       FIND_FIRST_EX_LARGE_FETCH);
        if (find == INVALID_HANDLE_VALUE) {
            const DWORD error = GetLastError();
            // Nothing matching the pattern counts as an empty folder, not an error. A folder that
            // does not exist gives ERROR_PATH_NOT_FOUND and is reported.
            if (error != ERROR_FILE_NOT_FOUND) listing.open_error = win32_error_text(error);
            return listing;
        }
        do {
            const std::wstring_view name(found.cFileName);
            if (name == L"." || name == L"..") continue;
            ListedItem item;
            item.path = folder / found.cFileName;
            const DWORD a = found.dwFileAttributes;
            // The link test comes first: a link to a folder carries the directory bit as well and
            // would otherwise be listed as a folder.
            item.kind = (a & FILE_ATTRIBUTE_REPARSE_POINT) ? ListedItem::Kind::Link
                        : (a & FILE_ATTRIBUTE_DIRECTORY)   ? ListedItem::Kind::Folder
                        : (a & FILE_ATTRIBUTE_DEVICE)      ? ListedItem::Kind::Other
                                                           : ListedItem::Kind::File;
            listing.items.push_back(std::move(item));
        } while (FindNextFileW(find, &found));
        // Read before FindClose, which may change it. Items found before a failure stay in the
        // listing beside the error.
        const DWORD error = GetLastError();
        if (error != ERROR_NO_MORE_FILES) listing.item_error = win32_error_text(error);
        FindClose(find);
        return listing;
    }
};

int64_t precise_now_unix_ms() {
    FILETIME now{};
    GetSystemTimePreciseAsFileTime(&now);
    return file_time_to_unix_ms(file_time_value(now));
}

}  // namespace

// Created on first use and kept until the process ends, so the reference stays valid; the object
// holds no data of its own.
SearchFileSystem& win32_search_file_system() {
    static Win32SearchFileSystem files;
    return files;
}

SearchContext app_search_context() {
    return SearchContext{win32_search_file_system(), precise_now_unix_ms, search_index_path(env_utf8("APPDATA"))};
}

// The second argument selects the overload that takes a context, so this is no recursion.
std::optional<std::string> refresh_search_entry(const fs::path& image) {
    return refresh_search_entry(image, app_search_context());
}

}  // namespace zorvek
