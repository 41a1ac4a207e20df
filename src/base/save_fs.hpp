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
};

// The file system of the running platform.
SaveFileSystem& real_save_file_system();

// The system's text for the error of this thread's last failed C runtime file call.
std::string crt_error_text();

}  // namespace zorvek
