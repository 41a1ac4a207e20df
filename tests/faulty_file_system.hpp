// A SaveFileSystem over real files with one operation made to fail, for the
// tests of code that writes through that seam.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/save_fs.hpp"

namespace zorvek {

class FaultyFileSystem final : public SaveFileSystem {
public:
    enum class Fault { None, CreateDir, Open, WriteAfter, Close, MoveInUse };
    Fault fault = Fault::None;
    std::size_t write_budget = 0;  // bytes accepted before writes fail
    // Names whose open answers Exists though nothing is there, as when another
    // process takes the name between a look and the open.
    std::vector<std::filesystem::path> taken;
    std::vector<std::filesystem::path> opened;  // every open_new asked for, in order
    std::vector<std::filesystem::path> removed;

    std::optional<std::string> create_directories(const std::filesystem::path& dir) override {
        if (fault == Fault::CreateDir) return "Access is denied.";
        return real_save_file_system().create_directories(dir);
    }
    OpenResult open_new(const std::filesystem::path& path) override {
        opened.push_back(path);
        if (std::find(taken.begin(), taken.end(), path) != taken.end()) return {OpenStatus::Exists, -1, {}};
        if (fault == Fault::Open) return {OpenStatus::Failed, -1, "Access is denied."};
        return real_save_file_system().open_new(path);
    }
    std::optional<std::string> write(int handle, const std::uint8_t* data, std::size_t size) override {
        if (fault == Fault::WriteAfter) {
            if (size > write_budget) return "There is not enough space on the disk.";
            write_budget -= size;
        }
        return real_save_file_system().write(handle, data, size);
    }
    std::optional<std::string> close(int handle) override {
        auto e = real_save_file_system().close(handle);
        if (fault == Fault::Close) return "The network name is no longer available.";
        return e;
    }
    void remove(const std::filesystem::path& path) override {
        removed.push_back(path);
        real_save_file_system().remove(path);
    }
    // MoveInUse: another program holds the target open, as Windows reports it.
    std::optional<ReplaceFailure> move_over(const std::filesystem::path& from,
                                            const std::filesystem::path& to) override {
        if (fault == Fault::MoveInUse) return ReplaceFailure{"Access is denied.", true};
        return real_save_file_system().move_over(from, to);
    }
};

}  // namespace zorvek
