// libFuzzer target: the PNG header reader on any bytes. What it accepts is a
// size of 1 to 2^31 - 1 each way and at most 8 bytes a pixel.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "library/png_header.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::optional<zorvek::PngHeader> header = zorvek::read_png_header(bytes);
    if (!header) return 0;
    if (header->width == 0 || header->height == 0 || header->width > 0x7FFFFFFF || header->height > 0x7FFFFFFF)
        __builtin_trap();
    const std::uint32_t bpp = zorvek::png_bytes_per_pixel(*header);
    if (bpp < 1 || bpp > 8) __builtin_trap();
    return 0;
}
