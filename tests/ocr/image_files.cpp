/*
 * Turns PNG and binary PGM/PPM files into four-byte pixels in blue, green, red, alpha order, and
 * writes such pixels back as RGB PNG. Reading loads the whole file into memory and picks a decoder
 * by the leading bytes; a decoder returns either a complete bitmap or nothing, with the reason put
 * in the error string if the caller passed one. Writing builds the complete PNG in memory before
 * the output file is opened. zlib supplies the compression and the chunk checksums.
 */
#include "image_files.hpp"

#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace zorvek {
namespace {

uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

std::optional<Bitmap> decode_png(const std::vector<uint8_t>& f, std::string* error) {
    auto fail = [&](const char* why) -> std::optional<Bitmap> {
        if (error) *error = why;
        return std::nullopt;
    };
    // 33 bytes is the signature (8) plus a whole IHDR chunk: length 4, type 4, data 13, checksum
    // 4.
    if (f.size() < 33 || std::memcmp(f.data(), "\x89PNG\r\n\x1a\n", 8) != 0) return fail("not a PNG");
    size_t pos = 8;
    uint32_t w = 0, h = 0;
    int depth = 0, ctype = 0, interlace = 0;
    std::vector<uint8_t> idat;
    while (pos + 12 <= f.size()) {
        uint32_t len = be32(&f[pos]);
        // The loop condition guarantees pos + 12 <= f.size(), so this subtraction cannot wrap. The
        // 12 bytes are the chunk's length, type and checksum; the checksum is skipped, not
        // compared.
        if (len > f.size() - pos - 12) return fail("truncated chunk");
        const uint8_t* type = &f[pos + 4];
        const uint8_t* data = &f[pos + 8];
        if (!std::memcmp(type, "IHDR", 4) && len >= 13) {
            w = be32(data);
            h = be32(data + 4);
            depth = data[8];
            ctype = data[9];
            interlace = data[12];
        } else if (!std::memcmp(type, "IDAT", 4)) {
            // Image data may be split over several IDAT chunks that form one zlib stream, so they
            // are joined before inflating.
            idat.insert(idat.end(), data, data + len);
        } else if (!std::memcmp(type, "IEND", 4)) {
            break;
        }
        pos += 12 + len;
    }
    // A file in which no IHDR was found still has depth 0 and is refused here too.
    if (depth != 8 || interlace != 0) return fail("only 8-bit non-interlaced PNG is read");
    int channels = ctype == 0 ? 1 : ctype == 4 ? 2 : ctype == 2 ? 3 : ctype == 6 ? 4 : 0;
    if (!channels) return fail("unsupported PNG colour type");
    // Multiplied in 64 bits and checked before the buffers below are sized from these header
    // values.
    if (w == 0 || h == 0 || uint64_t(w) * h > 100'000'000) return fail("bad PNG size");
    const size_t stride = size_t(w) * channels;
    // Each row is preceded by its filter byte: a 3 x 2 RGB image has a stride of 9 and needs (9 +
    // 1) * 2 = 20 bytes.
    std::vector<uint8_t> raw((stride + 1) * h);
    uLongf raw_len = raw.size();
    // raw_len goes in as the capacity and comes out as the bytes produced; a stream that ends
    // short would leave rows unfilled, so the two must match.
    if (uncompress(raw.data(), &raw_len, idat.data(), idat.size()) != Z_OK || raw_len != raw.size())
        return fail("bad PNG data");
    std::vector<uint8_t> img(stride * h), prev(stride, 0);
    for (uint32_t y = 0; y < h; ++y) {
        const uint8_t filter = raw[y * (stride + 1)];
        const uint8_t* src = &raw[y * (stride + 1) + 1];
        uint8_t* cur = &img[y * stride];
        for (size_t i = 0; i < stride; ++i) {
            // a is the same channel of the pixel to the left, b of the one above, c of the one
            // above left. They are already decoded values, and count as 0 outside the image.
            int a = i >= size_t(channels) ? cur[i - channels] : 0, b = prev[i],
                c = i >= size_t(channels) ? prev[i - channels] : 0;
            int v = src[i];
            switch (filter) {
                case 0: break;
                case 1: v += a; break;
                case 2: v += b; break;
                case 3: v += (a + b) / 2; break;
                case 4: {
                    int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
                    // Takes the neighbour nearest to p, ties going to a, then b. With a = 10, b =
                    // 20, c = 12, p is 18 and the distances are 8, 2 and 6, so b is added.
                    v += (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
                    break;
                }
                default: return fail("bad PNG filter");
            }
            // Filter sums wrap modulo 256: 200 + 100 is stored as 44.
            cur[i] = uint8_t(v);
        }
        std::memcpy(prev.data(), cur, stride);
    }
    Bitmap bmp;
    bmp.width = w;
    bmp.height = h;
    bmp.pixels.resize(size_t(w) * h * 4);
    for (size_t i = 0; i < size_t(w) * h; ++i) {
        const uint8_t* s = &img[i * channels];
        uint8_t r, g, b, a = 255;
        if (channels <= 2) { r = g = b = s[0]; if (channels == 2) a = s[1]; }
        else { r = s[0]; g = s[1]; b = s[2]; if (channels == 4) a = s[3]; }
        bmp.pixels[i * 4] = b;
        bmp.pixels[i * 4 + 1] = g;
        bmp.pixels[i * 4 + 2] = r;
        bmp.pixels[i * 4 + 3] = a;
    }
    return bmp;
}

// Needs at least two bytes in f, which the caller's size check ensures.
std::optional<Bitmap> decode_pnm(const std::vector<uint8_t>& f, std::string* error) {
    size_t pos = 2;
    // Skips whitespace and # comments, then reads a decimal number; gives -1 if no digit follows.
    // Digits stop once v reaches a million, so the result stays below ten million.
    auto number = [&]() -> long {
        for (;;) {
            while (pos < f.size() && std::isspace(f[pos])) ++pos;
            if (pos < f.size() && f[pos] == '#') {
                while (pos < f.size() && f[pos] != '\n') ++pos;
            } else {
                break;
            }
        }
        long v = 0;
        bool any = false;
        while (pos < f.size() && std::isdigit(f[pos]) && v < 1'000'000) {
            v = v * 10 + (f[pos++] - '0');
            any = true;
        }
        return any ? v : -1;
    };
    const int channels = f[1] == '5' ? 1 : 3;
    long w = number(), h = number(), maxv = number();
    if (w <= 0 || h <= 0 || maxv != 255 || w * h > 100'000'000) {
        if (error) *error = "unsupported PGM/PPM header";
        return std::nullopt;
    }
    // Exactly one whitespace byte parts the header from the pixels. Skipping more could swallow
    // pixels whose value happens to be a whitespace code.
    ++pos;
    const size_t need = size_t(w) * h * channels;
    if (f.size() < pos + need) {
        if (error) *error = "truncated PGM/PPM data";
        return std::nullopt;
    }
    Bitmap bmp;
    bmp.width = uint32_t(w);
    bmp.height = uint32_t(h);
    bmp.pixels.resize(size_t(w) * h * 4);
    for (size_t i = 0; i < size_t(w) * h; ++i) {
        const uint8_t* s = &f[pos + i * channels];
        bmp.pixels[i * 4] = channels == 1 ? s[0] : s[2];
        bmp.pixels[i * 4 + 1] = channels == 1 ? s[0] : s[1];
        bmp.pixels[i * 4 + 2] = s[0];
        bmp.pixels[i * 4 + 3] = 255;
    }
    return bmp;
}

void put32(std::vector<uint8_t>& v, uint32_t x) {
    for (int s = 24; s >= 0; s -= 8) v.push_back(uint8_t(x >> s));
}

// The checksum covers the type and the data but not the length, hence start is taken after the
// length is written.
void chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
    put32(out, uint32_t(data.size()));
    size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    put32(out, uint32_t(crc32(0, out.data() + start, uInt(out.size() - start))));
}

}  // namespace

std::optional<Bitmap> read_image_file(const std::string& path, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error) *error = "cannot open " + path;
        return std::nullopt;
    }
    std::vector<uint8_t> f((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (f.size() >= 8 && f[0] == 0x89 && f[1] == 'P') return decode_png(f, error);
    if (f.size() >= 3 && f[0] == 'P' && (f[1] == '5' || f[1] == '6')) return decode_pnm(f, error);
    if (error) *error = "unknown image format";
    return std::nullopt;
}

bool write_png_file(const std::string& path, const Bitmap& bmp) {
    const size_t stride = size_t(bmp.width) * 3;
    std::vector<uint8_t> raw;
    raw.reserve((stride + 1) * bmp.height);
    for (uint32_t y = 0; y < bmp.height; ++y) {
        // Filter type 0: the row's bytes are stored as they are. Alpha is dropped below.
        raw.push_back(0);
        for (uint32_t x = 0; x < bmp.width; ++x) {
            const uint8_t* p = &bmp.pixels[(size_t(y) * bmp.width + x) * 4];
            raw.push_back(p[2]);
            raw.push_back(p[1]);
            raw.push_back(p[0]);
        }
    }
    uLongf zlen = compressBound(uLong(raw.size()));
    std::vector<uint8_t> z(zlen);
    if (compress2(z.data(), &zlen, raw.data(), uLong(raw.size()), 9) != Z_OK) return false;
    // compress2 replaced the upper bound in zlen with the real size; the unused tail must not end
    // up in the IDAT chunk.
    z.resize(zlen);
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::vector<uint8_t> ihdr;
    put32(ihdr, bmp.width);
    put32(ihdr, bmp.height);
    // Bit depth 8, colour type 2 (RGB), then compression, filter method and interlacing, all 0.
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
    chunk(out, "IHDR", ihdr);
    chunk(out, "IDAT", z);
    chunk(out, "IEND", {});
    std::ofstream o(path, std::ios::binary);
    o.write(reinterpret_cast<const char*>(out.data()), std::streamsize(out.size()));
    // A failed open also ends up here as false, since writing to an unopened stream leaves it in a
    // failed state.
    return bool(o);
}

}  // namespace zorvek
