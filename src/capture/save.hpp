#pragma once
// Saving snips as new PNG files in the screenshots folder, never overwriting.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/save_fs.hpp"

namespace zorvek {

// Taken (fetch-and-add) by every attempt to create a file, by every caller;
// never reset, so names stay unique within the process.
extern std::atomic<std::uint64_t> SAVE_COUNTER;

// How many names one save tries before it gives up.
inline constexpr int SAVE_NAME_ATTEMPTS = 1000;

struct LocalTime {
    int year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0, millisecond = 0;
};

LocalTime local_time_now();
// The local time of a Unix time in milliseconds; none when the calendar cannot hold it.
std::optional<LocalTime> local_time_of_unix_ms(std::int64_t unix_ms);
// "%Y-%m-%d_%H-%M-%S_%3f"
std::string save_time_text(const LocalTime& t);
// "Zorvek_" + time text + "_" + n + ".png"
std::string save_file_name(std::string_view time_text, std::uint64_t n);

// Receives the encoded bytes in order; an error text stops the encoder.
using PngSink = std::function<std::optional<std::string>(const std::uint8_t* data, std::size_t size)>;

// Encodes an 8-bit RGBA PNG (adaptive row filters, fast deflate, rows
// compressed in parallel bands). Returns the error text, or none.
std::optional<std::string> encode_png(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba,
                                      const PngSink& sink);
std::optional<std::string> encode_png_to(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba,
                                         std::vector<std::uint8_t>& out);

struct SaveResult {
    std::filesystem::path path;
    std::string error;  // empty on success
    bool ok() const { return error.empty(); }
};

// Writes the image as a new PNG in the folder (made with all its parents);
// a file that could not be written completely is removed again.
SaveResult save_png(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba,
                    const std::filesystem::path& folder);
SaveResult save_png(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba,
                    const std::filesystem::path& folder, SaveFileSystem& fs, const LocalTime& time);

}  // namespace zorvek
