// Small file helpers for tests: a temporary folder removed at scope end.
#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "base/text.hpp"

namespace zorvek {

class TempDir {
public:
    TempDir() {
        static std::atomic<int> counter{0};
        auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        path_ = std::filesystem::temp_directory_path() /
                ("zorvek-test-" + std::to_string(stamp) + "-" + std::to_string(counter++));
        std::filesystem::create_directories(path_);
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

inline std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline void write_text(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// A 32-bit BMP of 16 bytes of pixels, all of `colour`, whose header declares
// w x h (bottom-up for a positive h): more than 2 x 2 is a size the pixels
// cannot hold.
inline std::string bmp_with_header(int32_t w, int32_t h, uint32_t colour = 0) {
    std::string b(54 + 16, '\0');
    auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); };
    b[0] = 'B';
    b[1] = 'M';
    put32(2, uint32_t(b.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, uint32_t(w));
    put32(22, uint32_t(h));
    b[26] = 1;
    b[28] = 32;
    for (int i = 0; i < 4; ++i) put32(54 + i * 4, colour);
    return b;
}

// A 2 x 2 32-bit bottom-up BMP of one colour: the smallest image every decoder opens.
inline std::string tiny_bmp() { return bmp_with_header(2, 2, 0xFF3366CC); }

}  // namespace zorvek
