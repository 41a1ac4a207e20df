// The size and pixel layout a PNG file declares in its first bytes, read
// before any decoder is given the file, so the memory its decode needs is
// known up front.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace zorvek {

// The signature and the IHDR chunk up to its CRC.
inline constexpr std::size_t PNG_HEADER_BYTES = 29;

struct PngHeader {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint8_t bit_depth = 0;
    std::uint8_t color_type = 0;
    friend bool operator==(const PngHeader&, const PngHeader&) = default;
};

// The header of the bytes a file begins with; none unless they begin with
// the PNG signature and an IHDR chunk of 13 bytes declaring a width and a
// height from 1 to 2^31 - 1 and a bit depth allowed for its colour type.
std::optional<PngHeader> read_png_header(std::string_view bytes);

// Bytes per pixel of the decoded image as the PNG stores it (1 to 8).
std::uint32_t png_bytes_per_pixel(const PngHeader& header);

}  // namespace zorvek
