/*
 * Turns the bytes of a PNG back into four-byte pixels, row by row. A walk over the chunks comes
 * first and gathers the header fields and the image data. The joined data is then inflated in one
 * call and the rows are unfiltered from the top down, because a row may be predicted from the
 * finished one above it. The first problem ends the read with a text in error, so a test looks
 * there before it trusts the pixels.
 */
#pragma once
// A strict little PNG reader for checking what the encoder wrote: every CRC,
// the zlib checksum, and all five row filters.
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace zorvek::testing {

struct DecodedPng {
    std::uint32_t width = 0, height = 0;
    std::uint8_t bit_depth = 0, color_type = 0, interlace = 0;
    std::vector<std::uint8_t> rgba;
    std::vector<std::string> chunk_types;
    // Empty on success; after a failure the members filled up to that point keep their values.
    std::string error;
};

inline std::uint32_t be32(const std::uint8_t* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

inline DecodedPng read_png(const std::vector<std::uint8_t>& file) {
    DecodedPng out;
    static const std::uint8_t sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (file.size() < 8 || !std::equal(sig, sig + 8, file.begin())) return out.error = "bad signature", out;
    std::vector<std::uint8_t> idat;
    std::size_t pos = 8;
    // Twelve bytes are the length, type and CRC fields around the data. A shorter tail ends the
    // loop and is then reported as bytes after the last chunk.
    while (pos + 12 <= file.size()) {
        const std::uint32_t len = be32(&file[pos]);
        if (pos + 12 + len > file.size()) return out.error = "chunk runs past the end", out;
        const std::string type(file.begin() + pos + 4, file.begin() + pos + 8);
        const std::uint32_t crc = be32(&file[pos + 8 + len]);
        // The CRC covers the type and the data but not the length, so it starts at pos + 4 and
        // runs for len + 4 bytes.
        if (crc32(0, &file[pos + 4], len + 4) != crc) return out.error = "bad CRC in " + type, out;
        out.chunk_types.push_back(type);
        const std::uint8_t* d = &file[pos + 8];
        if (type == "IHDR") {
            out.width = be32(d);
            out.height = be32(d + 4);
            out.bit_depth = d[8];
            out.color_type = d[9];
            out.interlace = d[12];
        } else if (type == "IDAT") {
            // One zlib stream may be split over several IDAT chunks at any byte, so the pieces are
            // joined before inflating.
            idat.insert(idat.end(), d, d + len);
        }
        pos += 12 + len;
    }
    if (pos != file.size()) return out.error = "bytes after the last chunk", out;
    if (out.chunk_types.empty() || out.chunk_types.back() != "IEND") return out.error = "no IEND", out;
    const std::size_t stride = std::size_t(out.width) * 4;
    // A filter byte precedes each row: width 2 and height 3 give (8 + 1) * 3 = 27 bytes.
    std::vector<std::uint8_t> raw((stride + 1) * out.height);
    uLongf raw_len = static_cast<uLongf>(raw.size());
    if (uncompress(raw.data(), &raw_len, idat.data(), static_cast<uLong>(idat.size())) != Z_OK || raw_len != raw.size())
        return out.error = "image data does not inflate to the expected size", out;
    out.rgba.resize(stride * out.height);
    for (std::uint32_t y = 0; y < out.height; ++y) {
        const std::uint8_t f = raw[y * (stride + 1)];
        const std::uint8_t* in = &raw[y * (stride + 1) + 1];
        std::uint8_t* row = &out.rgba[y * stride];
        const std::uint8_t* prev = y ? row - stride : nullptr;
        for (std::size_t i = 0; i < stride; ++i) {
            // The bytes to the left, above and above left, one pixel (4 bytes) away; neighbours
            // outside the image count as 0.
            const int a = i >= 4 ? row[i - 4] : 0, b = prev ? prev[i] : 0, c = prev && i >= 4 ? prev[i - 4] : 0;
            int pred = 0;
            switch (f) {
                case 0: pred = 0; break;
                case 1: pred = a; break;
                case 2: pred = b; break;
                case 3: pred = (a + b) / 2; break;
                case 4: {
                    // Paeth: with a = 10, b = 20, c = 15, p is 15 and c wins at distance 0. Ties
                    // go to a, then b.
                    const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
                    pred = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
                    break;
                }
                default: return out.error = "unknown filter type", out;
            }
            // The sum wraps modulo 256: 250 + 10 gives 4.
            row[i] = static_cast<std::uint8_t>(in[i] + pred);
        }
    }
    return out;
}

}  // namespace zorvek::testing
