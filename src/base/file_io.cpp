/*
 * Reads whole files into memory and replaces files by way of a temporary one. A replacement runs
 * in a fixed order: create the temporary file, write, flush, close, then move it over the target.
 * The first error met is the one reported, and later steps only clean up. File operations go
 * through a SaveFileSystem that the caller can supply, except the flush, which acts on the handle
 * directly.
 */
#include "base/file_io.hpp"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#include <stdlib.h>
#else
#include <unistd.h>
#endif

#include "base/save_fs.hpp"

namespace zorvek {

namespace fs = std::filesystem;

FileBytes read_whole_file(const fs::path& path) {
    FileBytes out;
    // Cleared before each system call, so that a value left by an earlier call is not reported as
    // this one's error.
    errno = 0;
#ifdef _WIN32
    _doserrno = 0;
    // Binary mode keeps the C runtime from translating line ends and from stopping at a Ctrl-Z
    // byte.
    const int fd = _wopen(path.c_str(), _O_RDONLY | _O_BINARY);
#else
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
#endif
    if (fd < 0) {
        out.error = crt_error_text();
        return out;
    }
    char buffer[1 << 16];
    for (;;) {
        errno = 0;
#ifdef _WIN32
        _doserrno = 0;
        const int n = _read(fd, buffer, sizeof buffer);
#else
        const auto n = ::read(fd, buffer, sizeof buffer);
        // A signal interrupted the read before any data came; that is no error, so it is tried
        // again.
        if (n < 0 && errno == EINTR) continue;
#endif
        if (n == 0) break;
        if (n < 0) {
            out.error = crt_error_text();
            break;
        }
        out.bytes.append(buffer, static_cast<std::size_t>(n));
    }
#ifdef _WIN32
    _close(fd);
#else
    ::close(fd);
#endif
    // A read that fails halfway returns the error alone, never a partial file.
    if (out.error) out.bytes.clear();
    return out;
}

namespace {

// Hands what was written to the disk itself before the file is renamed into
// place: after a power loss the rename may survive while unflushed data does
// not. On Windows _commit is FlushFileBuffers on the file's handle.
std::optional<std::string> flush_to_disk(int handle) {
    errno = 0;
#ifdef _WIN32
    _doserrno = 0;
    if (_commit(handle) != 0) return crt_error_text();
#else
    if (::fsync(handle) != 0) return crt_error_text();
#endif
    return std::nullopt;
}

}  // namespace

std::optional<ReplaceFailure> replace_file_contents(const fs::path& path, std::string_view bytes) {
    return replace_file_contents(path, bytes, real_save_file_system());
}

std::optional<ReplaceFailure> replace_file_contents(const fs::path& path, std::string_view bytes,
                                                    SaveFileSystem& files) {
    fs::path temp = path;
    // Appended to the full name, so "a.json" gives "a.json.tmp" in the same folder, where moving
    // it over the target needs no copy between volumes.
    temp += ".tmp";
    // A temporary file left by an interrupted write is stale: start it again.
    SaveFileSystem::OpenResult opened = files.open_new(temp);
    if (opened.status == SaveFileSystem::OpenStatus::Exists) {
        files.remove(temp);
        // Tried once more only; if the name is still taken, the failure is returned and the target
        // is untouched.
        opened = files.open_new(temp);
    }
    if (opened.status != SaveFileSystem::OpenStatus::Opened)
        return ReplaceFailure{opened.status == SaveFileSystem::OpenStatus::Exists
                                  ? std::string("the temporary file is in the way")
                                  : opened.error};
    std::optional<std::string> error =
        files.write(opened.handle, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    if (!error) error = flush_to_disk(opened.handle);
    // Closed even when writing failed, since Windows does not normally move or delete a file that
    // is still open. A close error counts only if nothing failed earlier.
    std::optional<std::string> closed = files.close(opened.handle);
    if (!error) error = std::move(closed);
    std::optional<ReplaceFailure> failure;
    if (error) failure = ReplaceFailure{std::move(*error)};
    else failure = files.move_over(temp, path);
    if (failure) files.remove(temp);
    return failure;
}

}  // namespace zorvek
