#pragma once
// The few file operations saving needs, behind an interface so tests can make
// any of them fail; the real one uses the C runtime of either platform.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zorvek {

// Why a file could not be replaced: the system's text, and whether another
// program's open handle was in the way, which passes and is worth trying again.
struct ReplaceFailure {
    std::string error;
    bool in_use = false;

    bool operator==(const ReplaceFailure&) const = default;
};

class SaveFileSystem {
public:
    enum class OpenStatus { Opened, Exists, Failed };
    struct OpenResult {
        OpenStatus status = OpenStatus::Failed;
        int handle = -1;
        std::string error;  // the system's text when status is Failed
    };

    virtual ~SaveFileSystem() = default;
    // Creates the folder and every missing parent; the system's error text on failure.
    virtual std::optional<std::string> create_directories(const std::filesystem::path& dir) = 0;
    // Opens a new file for writing; fails with Exists when the name is taken.
    virtual OpenResult open_new(const std::filesystem::path& path) = 0;
    virtual std::optional<std::string> write(int handle, const std::uint8_t* data, std::size_t size) = 0;
    virtual std::optional<std::string> close(int handle) = 0;
    virtual void remove(const std::filesystem::path& path) = 0;
    // Moves `from` over `to` in one step, so `to` is always whole: the old or
    // the new. The platform's move_file_over unless a test says otherwise.
    virtual std::optional<ReplaceFailure> move_over(const std::filesystem::path& from,
                                                    const std::filesystem::path& to);
};

// Moves `from` over `to` in one step (one implementation per platform).
std::optional<ReplaceFailure> move_file_over(const std::filesystem::path& from, const std::filesystem::path& to);

// The file system of the running platform.
SaveFileSystem& real_save_file_system();

// The system's text for the error of this thread's last failed C runtime file call.
std::string crt_error_text();

}  // namespace zorvek
