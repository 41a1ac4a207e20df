// Replacing a file by a rename outside Windows (the native tree).
#ifndef _WIN32
#include <cerrno>
#include <cstdio>

#include "base/save_fs.hpp"

namespace zorvek {

std::optional<ReplaceFailure> move_file_over(const std::filesystem::path& from, const std::filesystem::path& to) {
    errno = 0;
    if (std::rename(from.c_str(), to.c_str()) == 0) return std::nullopt;
    const bool in_use = errno == EBUSY || errno == ETXTBSY;
    return ReplaceFailure{crt_error_text(), in_use};
}

}  // namespace zorvek
#endif
