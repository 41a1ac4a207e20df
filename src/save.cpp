/*
 * Encodes RGBA pixels as a PNG and stores it under a fresh name in a folder. save_png opens a new
 * file, gives encode_png a sink that writes through BufferedFile, and removes the file if a later
 * step fails. encode_png cuts the image into bands of rows, has threads filter and deflate them
 * side by side, then joins the pieces in order into one zlib stream with one checksum. The sink is
 * called on the calling thread alone, so it needs no locking.
 */
#include "save.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <memory>
#include <thread>

#include <zlib.h>

#include "text.hpp"

namespace zorvek {

// Shared by all saves in the process. Each fetch_add hands out a different number, so two saves in
// the same millisecond still get different names.
std::atomic<std::uint64_t> SAVE_COUNTER{0};

LocalTime local_time_now() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    // Taken from the same instant as the calendar fields, so the milliseconds belong to the second
    // shown.
    const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    const std::time_t tt = system_clock::to_time_t(now);
    std::tm tm{};
#ifdef _WIN32
    // The two platforms' functions take their arguments in opposite order.
    localtime_s(&tm, &tt);
#else
    localtime_r(&tt, &tm);
#endif
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms)};
}

// Fields are padded with zeros, month 3 as 03 and millisecond 42 as 042, so names sort by time as
// plain text. Hyphens stand in for colons, which Windows does not allow in file names.
std::string save_time_text(const LocalTime& t) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d_%02d-%02d-%02d_%03d", t.year, t.month, t.day, t.hour, t.minute,
                  t.second, t.millisecond);
    return buf;
}

std::string save_file_name(std::string_view time_text, std::uint64_t n) {
    std::string name = "Zorvek_";
    name += time_text;
    name += '_';
    name += std::to_string(n);
    name += ".png";
    return name;
}

namespace {

// PNG and zlib trailers store numbers with the highest byte first: 0x01020304 becomes 01 02 03 04.
void put_be32(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v >> 24);
    p[1] = static_cast<std::uint8_t>(v >> 16);
    p[2] = static_cast<std::uint8_t>(v >> 8);
    p[3] = static_cast<std::uint8_t>(v);
}

// Writes length, type, data and CRC. The length counts the data alone, while the CRC covers type
// and data. The size must fit in 32 bits, which encode_png ensures by cutting its output into
// pieces. The first sink error is returned and nothing more is written.
std::optional<std::string> write_chunk(const PngSink& sink, const char type[4], const std::uint8_t* data,
                                       std::size_t size) {
    std::uint8_t head[8];
    put_be32(head, static_cast<std::uint32_t>(size));
    std::copy(type, type + 4, head + 4);
    uLong crc = crc32(0, head + 4, 4);
    // Skipped for empty chunks: given a null pointer, zlib returns its starting value and the CRC
    // of the type would be lost.
    if (size > 0) crc = crc32_z(crc, data, size);
    std::uint8_t tail[4];
    put_be32(tail, static_cast<std::uint32_t>(crc));
    if (auto e = sink(head, 8)) return e;
    if (size > 0)
        if (auto e = sink(data, size)) return e;
    return sink(tail, 4);
}

// Reads the byte as a signed difference, so 255 is -1 and counts as 1. Working in int lets -128
// become 128.
inline unsigned abs_signed(std::uint8_t v) {
    const int s = static_cast<std::int8_t>(v);
    return static_cast<unsigned>(s < 0 ? -s : s);
}

// Fills out[0] with the filter type and out[1..] with the row filtered by the
// type whose bytes, read as signed, sum smallest in magnitude.
void filter_row(const std::uint8_t* row, const std::uint8_t* prev, std::size_t n, std::uint8_t* cand[5],
                std::uint8_t* out) {
    constexpr std::size_t bpp = 4;
    std::uint8_t* none = cand[0];
    std::uint8_t* sub = cand[1];
    std::uint8_t* up = cand[2];
    std::uint8_t* avg = cand[3];
    std::uint8_t* paeth = cand[4];
    unsigned sums[5] = {0, 0, 0, 0, 0};
    for (std::size_t i = 0; i < n; ++i) {
        // a is the byte one pixel to the left, b the one above and c the one above left;
        // neighbours outside the image count as 0, as PNG readers assume.
        const int a = i >= bpp ? row[i - bpp] : 0;
        const int b = prev ? prev[i] : 0;
        const int c = (prev && i >= bpp) ? prev[i - bpp] : 0;
        const int x = row[i];
        // Distances from a + b - c to each neighbour, simplified. With a = 10, b = 20, c = 12 the
        // estimate is 18 and the distances are 8, 2 and 6, so b is chosen. Ties must go to a, then
        // b, then c, or readers will rebuild other pixels.
        const int pa = std::abs(b - c);
        const int pb = std::abs(a - c);
        const int pc = std::abs(a + b - 2 * c);
        const int pred = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
        none[i] = static_cast<std::uint8_t>(x);
        sub[i] = static_cast<std::uint8_t>(x - a);
        up[i] = static_cast<std::uint8_t>(x - b);
        // The sum is an int, so 200 + 100 halves to 150 instead of wrapping at 256 first.
        avg[i] = static_cast<std::uint8_t>(x - ((a + b) >> 1));
        paeth[i] = static_cast<std::uint8_t>(x - pred);
        sums[0] += abs_signed(none[i]);
        sums[1] += abs_signed(sub[i]);
        sums[2] += abs_signed(up[i]);
        sums[3] += abs_signed(avg[i]);
        sums[4] += abs_signed(paeth[i]);
    }
    int best = 0;
    // The strict comparison keeps the lowest filter number on a tie, so a row of zeros stays
    // unfiltered.
    for (int f = 1; f < 5; ++f)
        if (sums[f] < sums[best]) best = f;
    out[0] = static_cast<std::uint8_t>(best);
    std::copy(cand[best], cand[best] + n, out + 1);
}

// One slice of rows and the results of compressing it. Each band is written by a single thread and
// read by encode_png after the joins. adler starts at 1, the checksum of no data, and raw_size
// counts the filter bytes too, as combining the checksums needs the full length.
struct Band {
    std::uint32_t first_row = 0;
    std::uint32_t rows = 0;
    bool last = false;
    std::vector<std::uint8_t> out;
    uLong adler = 1;
    std::size_t raw_size = 0;
    std::string error;
};

// Filters and deflates one band of rows into a raw deflate stream that ends
// on a byte boundary, so the bands can simply be joined.
void compress_band(Band& band, std::uint32_t width, const std::uint8_t* pixels) {
    const std::size_t n = static_cast<std::size_t>(width) * 4;
    // Five candidate rows of n bytes, then one output line with its filter byte: a width of 10
    // gives n = 40 and 241 bytes.
    std::vector<std::uint8_t> scratch(n * 5 + n + 1);
    std::uint8_t* cand[5] = {scratch.data(), scratch.data() + n, scratch.data() + 2 * n, scratch.data() + 3 * n,
                             scratch.data() + 4 * n};
    std::uint8_t* line = scratch.data() + 5 * n;

    z_stream zs{};
    // Negative window bits give a raw stream without header or trailer; encode_png adds one of
    // each around the joined bands.
    if (deflateInit2(&zs, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        band.error = "deflate could not start";
        return;
    }
    band.raw_size = (n + 1) * band.rows;
    // A first guess at the compressed size; the loop below grows it when needed.
    band.out.resize(band.raw_size / 8 + 128 * 1024);
    std::size_t used = 0;
    for (std::uint32_t r = 0; r < band.rows; ++r) {
        const std::size_t y = band.first_row + r;
        const std::uint8_t* row = pixels + y * n;
        // The test is on the image row, not the band row, so a band's first row is filtered
        // against the last row of the band before. This reads source pixels, so the bands need not
        // wait for each other.
        filter_row(row, y > 0 ? row - n : nullptr, n, cand, line);
        band.adler = adler32_z(band.adler, line, n + 1);
        const bool final_row = r + 1 == band.rows;
        // A sync flush ends a band on a whole byte without marking the end of the stream. The last
        // band alone finishes it; an earlier end mark would make readers stop there.
        const int flush = final_row ? (band.last ? Z_FINISH : Z_SYNC_FLUSH) : Z_NO_FLUSH;
        zs.next_in = line;
        zs.avail_in = static_cast<uInt>(n + 1);
        for (;;) {
            if (band.out.size() - used < 64 * 1024) band.out.resize(band.out.size() * 2 + 64 * 1024);
            // avail_out is an unsigned int, so the room offered is capped at 2^30.
            const std::size_t room = std::min<std::size_t>(band.out.size() - used, 1u << 30);
            zs.next_out = band.out.data() + used;
            zs.avail_out = static_cast<uInt>(room);
            const int rc = deflate(&zs, flush);
            used += room - zs.avail_out;
            if (rc == Z_STREAM_ERROR) {
                band.error = "deflate failed";
                deflateEnd(&zs);
                return;
            }
            // A full output buffer may mean that deflate still holds data, so a row is done when
            // its input is used up and space is left over. The final flush is repeated until the
            // stream reports its end.
            if (flush == Z_FINISH ? rc == Z_STREAM_END : (zs.avail_in == 0 && zs.avail_out != 0)) break;
        }
    }
    deflateEnd(&zs);
    band.out.resize(used);
}

}  // namespace

// Checks the sizes, then sends the whole PNG to sink in file order. On an error the sink may
// already hold part of the file, so the caller has to throw that away.
std::optional<std::string> encode_png(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba,
                                      const PngSink& sink) {
    constexpr std::uint32_t max_dim = 0x7FFFFFFF;
    if (width == 0 || height == 0) return std::string("the image has no pixels");
    if (width > max_dim || height > max_dim) return std::string("the image is too large for PNG");
    const std::size_t row_bytes = static_cast<std::size_t>(width) * 4;
    // Dividing back catches a wrapped product where size_t has 32 bits: a width of 0x40000001
    // times 4 wraps to 4, and 4 / 4 is not the width.
    if (row_bytes / 4 != width || height > std::numeric_limits<std::size_t>::max() / row_bytes)
        return std::string("the image is too large for PNG");
    if (rgba.size() != row_bytes * height) return std::string("the pixel buffer does not match the image size");

    static constexpr std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (auto e = sink(signature, 8)) return e;
    std::uint8_t ihdr[13];
    put_be32(ihdr, width);
    put_be32(ihdr + 4, height);
    ihdr[8] = 8;   // bits per channel
    ihdr[9] = 6;   // RGBA
    ihdr[10] = 0;  // deflate
    ihdr[11] = 0;  // adaptive filtering
    ihdr[12] = 0;  // not interlaced
    if (auto e = write_chunk(sink, "IHDR", ihdr, sizeof ihdr)) return e;

    // Bands of at least 64 rows, one per hardware thread (at most 8).
    const unsigned hw = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
    // With eight threads, 1000 rows give min(8, 15) = 8 bands, while 100 rows give 1.
    const std::uint32_t band_count = std::max<std::uint32_t>(1, std::min<std::uint32_t>(hw, height / 64));
    std::vector<Band> bands(band_count);
    const std::uint32_t per = height / band_count;
    for (std::uint32_t i = 0; i < band_count; ++i) {
        bands[i].first_row = i * per;
        // The last band takes the remainder: 1003 rows in 8 bands are seven of 125 and one of 128.
        bands[i].rows = i + 1 == band_count ? height - i * per : per;
        bands[i].last = i + 1 == band_count;
    }
    if (band_count == 1) {
        compress_band(bands[0], width, rgba.data());
    } else {
        std::vector<std::thread> workers;
        // Room is set aside first, so adding a thread does not have to move the vector.
        workers.reserve(band_count - 1);
        try {
            for (std::uint32_t i = 1; i < band_count; ++i)
                workers.emplace_back(compress_band, std::ref(bands[i]), width, rgba.data());
        } catch (const std::system_error&) {
            // Without more threads the remaining bands run here.
        }
        // Worker k handles band k + 1, so this is the first band without a thread. If starting
        // stops after three workers, bands 4 and up run here.
        for (std::uint32_t i = static_cast<std::uint32_t>(workers.size()) + 1; i < band_count; ++i)
            compress_band(bands[i], width, rgba.data());
        compress_band(bands[0], width, rgba.data());
        for (auto& t : workers) t.join();
    }

    uLong adler = 1;
    for (auto& b : bands) {
        if (!b.error.empty()) return b.error;
        // Combining in band order gives the checksum of the whole filtered image, as if it had
        // been computed in one go.
        adler = adler32_combine(adler, b.adler, static_cast<z_off_t>(b.raw_size));
    }
    // zlib header for a 32K window at the fastest level.
    bands.front().out.insert(bands.front().out.begin(), {0x78, 0x01});
    std::uint8_t trailer[4];
    put_be32(trailer, static_cast<std::uint32_t>(adler));
    // The checksum of the uncompressed bytes closes the zlib stream. With a single band, front and
    // back are the same buffer and both additions still land at the right ends.
    bands.back().out.insert(bands.back().out.end(), trailer, trailer + 4);
    for (auto& b : bands) {
        // Readers join the data of consecutive IDAT chunks, so a cut may fall anywhere; 2^30 stays
        // under PNG's chunk length limit.
        for (std::size_t off = 0; off < b.out.size(); off += 1u << 30) {
            const std::size_t len = std::min<std::size_t>(b.out.size() - off, 1u << 30);
            if (auto e = write_chunk(sink, "IDAT", b.out.data() + off, len)) return e;
        }
        // Swapping with an empty vector frees the memory now, where clear would keep it.
        std::vector<std::uint8_t>().swap(b.out);
    }
    return write_chunk(sink, "IEND", nullptr, 0);
}

// Appends to out and keeps what it already holds.
std::optional<std::string> encode_png_to(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba,
                                         std::vector<std::uint8_t>& out) {
    return encode_png(width, height, rgba, [&out](const std::uint8_t* data, std::size_t size) {
        out.insert(out.end(), data, data + size);
        return std::optional<std::string>{};
    });
}

namespace {

// Gathers small writes into 8,192-byte blocks; larger writes go straight through.
class BufferedFile {
public:
    BufferedFile(SaveFileSystem& fs, int handle) : fs_(fs), handle_(handle) {}

    std::optional<std::string> write(const std::uint8_t* data, std::size_t size) {
        // Waiting bytes go out first, so a large write that skips the buffer cannot overtake them.
        if (used_ + size > sizeof buffer_) {
            if (auto e = flush()) return e;
        }
        if (size >= sizeof buffer_) return fs_.write(handle_, data, size);
        std::copy(data, data + size, buffer_ + used_);
        used_ += size;
        return std::nullopt;
    }

    std::optional<std::string> flush() {
        if (used_ == 0) return std::nullopt;
        const std::size_t n = used_;
        // Reset before the write, so a block that failed is not sent again by a later flush.
        used_ = 0;
        return fs_.write(handle_, buffer_, n);
    }

private:
    // Not owned: the handle is closed by save_png, and there is no flush on destruction, so
    // save_png has to call flush itself.
    SaveFileSystem& fs_;
    int handle_;
    std::uint8_t buffer_[8192];
    std::size_t used_ = 0;
};

}  // namespace

// Returns the path of the finished file, or an empty path and the error text.
SaveResult save_png(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba,
                    const std::filesystem::path& folder, SaveFileSystem& fs, const LocalTime& time) {
    if (auto e = fs.create_directories(folder)) return {{}, "Failed to create screenshots dir: " + *e};
    const std::string time_text = save_time_text(time);
    std::filesystem::path path;
    SaveFileSystem::OpenResult opened;
    // A name that is already taken leads to another round with the next number, so an existing
    // file is not overwritten.
    for (;;) {
        const std::uint64_t n = SAVE_COUNTER.fetch_add(1);
        path = folder / path_from_utf8(save_file_name(time_text, n));
        opened = fs.open_new(path);
        if (opened.status == SaveFileSystem::OpenStatus::Opened) break;
        if (opened.status == SaveFileSystem::OpenStatus::Failed) return {{}, "Failed to create PNG: " + opened.error};
    }

    // A file that was not written completely is removed: a later scan of the
    // folder would otherwise take it for a screenshot.
    auto discard = [&](std::string error) {
        // Closed before removal, because Windows normally refuses to delete an open file.
        fs.close(opened.handle);
        fs.remove(path);
        return SaveResult{{}, std::move(error)};
    };
    auto file = std::make_unique<BufferedFile>(fs, opened.handle);
    std::optional<std::string> failure;
    try {
        failure = encode_png(width, height, rgba,
                             [&file](const std::uint8_t* data, std::size_t size) { return file->write(data, size); });
    } catch (const std::bad_alloc&) {
        failure = "not enough memory";
    }
    if (failure) return discard("Failed to save PNG: " + *failure);
    if (auto e = file->flush()) return discard("Failed to finish PNG: " + *e);
    // Closing can still report a failed write. The handle has already been given to close here, so
    // discard, which would close it again, is not used.
    if (auto e = fs.close(opened.handle)) {
        fs.remove(path);
        return {{}, "Failed to finish PNG: " + *e};
    }
    return {path, {}};
}

SaveResult save_png(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba,
                    const std::filesystem::path& folder) {
    return save_png(width, height, rgba, folder, real_save_file_system(), local_time_now());
}

}  // namespace zorvek
