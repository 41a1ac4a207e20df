/*
 * Decides from the first 29 bytes whether a PNG can be accepted and how many bytes a decoded pixel
 * takes, without running a decoder. The reader checks signature, chunk length and name, sides and
 * depth in turn and gives nothing at the first mismatch; the pixel size is computed from a header
 * that passed.
 */
#include "library/png_header.hpp"

namespace zorvek {

namespace {

std::uint32_t big_endian_u32(std::string_view bytes, std::size_t at) {
    std::uint32_t v = 0;
    // The cast keeps a byte of 0x80 or more from being sign-extended into the higher bits. Bytes
    // 00 00 01 02 give 258.
    for (std::size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<std::uint8_t>(bytes[at + i]);
    return v;
}

bool allowed_depth(std::uint8_t color_type, std::uint8_t depth) {
    switch (color_type) {
        case 0: return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;  // grey
        case 3: return depth == 1 || depth == 2 || depth == 4 || depth == 8;                 // palette
        case 2:                                                                             // RGB
        case 4:                                                                             // grey and alpha
        case 6: return depth == 8 || depth == 16;                                           // RGBA
    }
    return false;
}

std::uint32_t channels(std::uint8_t color_type) {
    switch (color_type) {
        case 2: return 3;
        case 4: return 2;
        case 6: return 4;
    }
    return 1;
}

}  // namespace

std::optional<PngHeader> read_png_header(std::string_view bytes) {
    constexpr std::string_view SIGNATURE("\x89PNG\r\n\x1A\n", 8);
    if (bytes.size() < PNG_HEADER_BYTES || bytes.substr(0, 8) != SIGNATURE) return std::nullopt;
    if (big_endian_u32(bytes, 8) != 13 || bytes.substr(12, 4) != "IHDR") return std::nullopt;
    PngHeader h;
    h.width = big_endian_u32(bytes, 16);
    h.height = big_endian_u32(bytes, 20);
    h.bit_depth = static_cast<std::uint8_t>(bytes[24]);
    h.color_type = static_cast<std::uint8_t>(bytes[25]);
    constexpr std::uint32_t MAX_SIDE = 0x7FFFFFFF;
    if (h.width == 0 || h.height == 0 || h.width > MAX_SIDE || h.height > MAX_SIDE) return std::nullopt;
    if (!allowed_depth(h.color_type, h.bit_depth)) return std::nullopt;
    return h;
}

std::uint32_t png_bytes_per_pixel(const PngHeader& header) {
    // Depths below 8 count as a whole byte per channel: 16-bit RGBA gives 4 * 2 = 8, a 1-bit
    // palette image gives 1.
    const std::uint32_t per_channel = header.bit_depth == 16 ? 2 : 1;
    return channels(header.color_type) * per_channel;
}

}  // namespace zorvek
