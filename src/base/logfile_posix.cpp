// Log appends outside Windows (the native tree): plain append mode.
#ifndef _WIN32
#include <cstdio>

#include "base/logfile.hpp"

namespace zorvek {

bool append_log_file(const std::filesystem::path& file, std::string_view bytes) {
    std::error_code ec;
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
    std::FILE* f = std::fopen(file.c_str(), "ab");
    if (f == nullptr) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

}  // namespace zorvek
#endif
