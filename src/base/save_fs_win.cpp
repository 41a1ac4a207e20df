// Replacing a file on Windows. It belongs to the core in the Windows tree, so the
// portable writers reach it through save_fs.hpp.
#include <windows.h>

#include <system_error>

#include "base/save_fs.hpp"

namespace zorvek {

std::optional<ReplaceFailure> move_file_over(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) return std::nullopt;
    const DWORD code = GetLastError();
    // Another program holding the file open: an editor, a backup or sync tool
    // or a virus scanner that opened it without delete sharing (under Wine any
    // open handle) makes the replace fail until it lets go.
    const bool in_use = code == ERROR_ACCESS_DENIED || code == ERROR_SHARING_VIOLATION ||
                        code == ERROR_LOCK_VIOLATION || code == ERROR_USER_MAPPED_FILE;
    return ReplaceFailure{std::system_category().message(static_cast<int>(code)), in_use};
}

}  // namespace zorvek
