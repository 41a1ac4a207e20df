/*
 * Builds the opening bytes of PNG files in memory and checks what read_png_header makes of them: a
 * header with size, depth and colour type, or nothing. One table holds accepted and rejected
 * inputs, and png_bytes_per_pixel is checked on the header just read.
 */
#include "library/png_header.hpp"

#include <gtest/gtest.h>

#include <string>

namespace zorvek {
namespace {

// The casts to char keep the low byte of each shifted value, so the most significant byte comes
// first, as PNG stores integers: 3840 (0x0F00) becomes 00 00 0F 00.
std::string be32(std::uint32_t v) {
    return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

// A file's first bytes: the signature and an IHDR chunk (its CRC left off).
std::string png_start(std::uint32_t w, std::uint32_t h, int depth, int type, std::uint32_t length = 13,
                      const char* chunk = "IHDR") {
    // The three zero bytes fill the compression, filter and interlace fields and bring the total
    // to 29: 8 of signature, 4 of length, 4 of chunk name, 13 of data. The "cut short" case keeps
    // 28, so it lacks just the last one.
    return std::string("\x89PNG\r\n\x1A\n", 8) + be32(length) + chunk + be32(w) + be32(h) + char(depth) + char(type) +
           std::string(3, '\0');
}

TEST(PngHeader, SizeAndLayoutAreReadFromTheFirstChunkOnly) {
    struct Case {
        const char* what;
        std::string bytes;
        std::optional<PngHeader> header;
        // Stays 0 in the rejected cases, where no header is expected and so none is measured.
        std::uint32_t bytes_per_pixel = 0;
    };
    const Case cases[] = {
        {"RGBA", png_start(3840, 2160, 8, 6), PngHeader{3840, 2160, 8, 6}, 4},
        {"RGB", png_start(12000, 12000, 8, 2), PngHeader{12000, 12000, 8, 2}, 3},
        {"16-bit RGBA", png_start(10, 20, 16, 6), PngHeader{10, 20, 16, 6}, 8},
        {"palette", png_start(1, 1, 4, 3), PngHeader{1, 1, 4, 3}, 1},
        {"grey and alpha", png_start(5, 5, 16, 4), PngHeader{5, 5, 16, 4}, 4},
        {"more bytes follow", png_start(7, 9, 8, 0) + "rest of the file", PngHeader{7, 9, 8, 0}, 1},
        {"largest side", png_start(0x7FFFFFFF, 1, 8, 6), PngHeader{0x7FFFFFFF, 1, 8, 6}, 4},
        {"zero width", png_start(0, 5, 8, 6), std::nullopt},
        {"side over 2^31 - 1", png_start(5, 0x80000000u, 8, 6), std::nullopt},
        {"RGB at 4 bits", png_start(5, 5, 4, 2), std::nullopt},
        {"palette at 16 bits", png_start(5, 5, 16, 3), std::nullopt},
        {"no such colour type", png_start(5, 5, 8, 5), std::nullopt},
        {"IHDR of another length", png_start(5, 5, 8, 6, 14), std::nullopt},
        {"another chunk first", png_start(5, 5, 8, 6, 13, "IDAT"), std::nullopt},
        {"cut short", png_start(5, 5, 8, 6).substr(0, 28), std::nullopt},
        {"not a PNG", "GIF89a" + std::string(40, 'x'), std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<PngHeader> got = read_png_header(c.bytes);
        EXPECT_EQ(got, c.header) << c.what;
        if (got) {
            EXPECT_EQ(png_bytes_per_pixel(*got), c.bytes_per_pixel) << c.what;
        }
    }
}

}  // namespace
}  // namespace zorvek
