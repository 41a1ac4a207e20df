/*
 * Carries out the file steps of a save on C runtime descriptors, with the Windows or POSIX calls
 * chosen at compile time. The handle from open_new goes to write and then to close, and move_over
 * hands the final replace to the platform's function. Errors travel through the thread's errno
 * and, on Windows, _doserrno: they are cleared before a call and must be read before another call
 * can change them.
 */
#include "base/save_fs.hpp"

#include <cerrno>
#include <cstring>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <direct.h>
#include <io.h>
#include <stdlib.h>
#else
#include <unistd.h>
#endif

namespace zorvek {

namespace {

// Has to run straight after the failed call. On Windows the system code is tried first, and errno
// decides when it does not match.
bool last_error_is_exists() {
#ifdef _WIN32
    const unsigned long code = _doserrno;
    if (code == 80 || code == 183) return true;
#endif
    return errno == EEXIST;
}

bool is_folder(const std::filesystem::path& p) {
    std::error_code ec;
    return std::filesystem::is_directory(p, ec);
}

int make_directory(const std::filesystem::path& p) {
    errno = 0;
#ifdef _WIN32
    _doserrno = 0;
    return _wmkdir(p.c_str());
#else
    return ::mkdir(p.c_str(), 0777);
#endif
}

class CrtFileSystem final : public SaveFileSystem {
public:
    std::optional<std::string> create_directories(const std::filesystem::path& dir) override {
        // An empty folder would put the file wherever the process happens to run.
        if (dir.empty()) return std::string("the folder path is empty");
        if (is_folder(dir)) return std::nullopt;
        // Walk down from the root so the first component that cannot be made
        // gives its own error (a missing drive, a file in the way).
        std::vector<std::filesystem::path> chain;
        // Collects the missing folders deepest first: for /a/b/c with /a present, the chain is
        // /a/b/c, /a/b. A relative path ends at an empty parent. A root is its own parent, so
        // without the break a missing drive would loop forever.
        for (std::filesystem::path p = dir; !p.empty() && !is_folder(p); p = p.parent_path()) {
            chain.push_back(p);
            if (p == p.parent_path()) break;
        }
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            if (make_directory(*it) == 0) continue;
            const bool exists = last_error_is_exists();
            // Taken before is_folder runs, since that call may change the error variables.
            const std::string text = crt_error_text();
            // Another process may have made the folder since the walk, which is fine; a plain file
            // of that name is still an error.
            if (exists && is_folder(*it)) continue;
            return text;
        }
        return std::nullopt;
    }

    // Exclusive creation checks the name and takes it in one step, so an existing file is never
    // opened or truncated.
    OpenResult open_new(const std::filesystem::path& path) override {
        errno = 0;
#ifdef _WIN32
        _doserrno = 0;
        const int fd = _wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
#else
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
#endif
        if (fd >= 0) return {OpenStatus::Opened, fd, {}};
        if (last_error_is_exists()) return {OpenStatus::Exists, -1, {}};
        return {OpenStatus::Failed, -1, crt_error_text()};
    }

    std::optional<std::string> write(int handle, const std::uint8_t* data, std::size_t size) override {
        while (size > 0) {
            // _write returns its count as an int, so a chunk is at most 1 GiB: 2.5 GiB goes out as
            // 1, 1 and 0.5 when no write falls short.
            const unsigned chunk = size > (1u << 30) ? (1u << 30) : static_cast<unsigned>(size);
            errno = 0;
#ifdef _WIN32
            _doserrno = 0;
            const int n = _write(handle, data, chunk);
#else
            const auto n = ::write(handle, data, chunk);
            if (n < 0 && errno == EINTR) continue;
#endif
            // Zero bytes would leave size unchanged and repeat forever, so that ends the write as
            // an error.
            if (n <= 0) return n == 0 ? std::string("no bytes were written") : crt_error_text();
            data += n;
            size -= static_cast<std::size_t>(n);
        }
        return std::nullopt;
    }

    // The result matters because some file systems report a delayed write failure only at close.
    std::optional<std::string> close(int handle) override {
        errno = 0;
#ifdef _WIN32
        _doserrno = 0;
        if (_close(handle) != 0) return crt_error_text();
#else
        if (::close(handle) != 0) return crt_error_text();
#endif
        return std::nullopt;
    }

    void remove(const std::filesystem::path& path) override {
        std::error_code ec;
        std::filesystem::remove(path, ec);
    }
};

}  // namespace

// On Windows the text comes from the Win32 code behind errno, so it is the system's own.
std::string crt_error_text() {
#ifdef _WIN32
    const unsigned long code = _doserrno;
    // A nonzero code wins over errno, so one left from an earlier call would give the wrong text;
    // hence the clearing before each operation.
    if (code != 0) return std::system_category().message(static_cast<int>(code));
#endif
    return std::generic_category().message(errno);
}

std::optional<ReplaceFailure> SaveFileSystem::move_over(const std::filesystem::path& from,
                                                        const std::filesystem::path& to) {
    return move_file_over(from, to);
}

SaveFileSystem& real_save_file_system() {
    static CrtFileSystem fs;
    return fs;
}

}  // namespace zorvek
