#include "capture/save.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <memory>
#include <thread>

#include <zlib.h>

#include "base/text.hpp"

namespace zorvek {

std::atomic<std::uint64_t> SAVE_COUNTER{0};

namespace {
std::optional<LocalTime> local_time_of(std::time_t tt, int millisecond) {
    std::tm tm{};
#ifdef _WIN32
    if (localtime_s(&tm, &tt) != 0) return std::nullopt;
#else
    if (!localtime_r(&tt, &tm)) return std::nullopt;
#endif
    return LocalTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, millisecond};
}
}  // namespace

LocalTime local_time_now() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    return local_time_of(system_clock::to_time_t(now), static_cast<int>(ms)).value_or(LocalTime{});
}

std::optional<LocalTime> local_time_of_unix_ms(std::int64_t unix_ms) {
    constexpr std::int64_t BEYOND_CALENDARS = std::int64_t{1} << 60;  // far past any calendar year an int holds
    if (unix_ms < -BEYOND_CALENDARS || unix_ms > BEYOND_CALENDARS) return std::nullopt;
    const std::int64_t seconds = unix_ms / 1000 - (unix_ms % 1000 < 0 ? 1 : 0);
    const int ms = static_cast<int>(unix_ms - seconds * 1000);
    return local_time_of(static_cast<std::time_t>(seconds), ms);
}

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

void put_be32(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v >> 24);
    p[1] = static_cast<std::uint8_t>(v >> 16);
    p[2] = static_cast<std::uint8_t>(v >> 8);
    p[3] = static_cast<std::uint8_t>(v);
}

std::optional<std::string> write_chunk(const PngSink& sink, const char type[4], const std::uint8_t* data,
                                       std::size_t size) {
    std::uint8_t head[8];
    put_be32(head, static_cast<std::uint32_t>(size));
    std::copy(type, type + 4, head + 4);
    uLong crc = crc32(0, head + 4, 4);
    if (size > 0) crc = crc32_z(crc, data, size);
    std::uint8_t tail[4];
    put_be32(tail, static_cast<std::uint32_t>(crc));
    if (auto e = sink(head, 8)) return e;
    if (size > 0)
        if (auto e = sink(data, size)) return e;
    return sink(tail, 4);
}

// Sum of the bytes read as signed values, in magnitude: the usual measure of
// how well a filtered row will compress.
unsigned signed_magnitude(const std::uint8_t* v, std::size_t n) {
    unsigned sum = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const int s = static_cast<std::int8_t>(v[i]);
        sum += static_cast<unsigned>(s < 0 ? -s : s);
    }
    return sum;
}

// Fills out[0] with the filter type and out[1..] with the row filtered by the
// type whose bytes, read as signed, sum smallest in magnitude. `up` is the
// previous row, or zeros for the first. A filter that leaves nothing but
// zeros cannot be beaten, so the costlier ones are tried only when the
// cheap ones leave something (screenshots repeat rows a lot). Each filter is
// its own simple loop so the compiler can vectorise it.
void filter_row(const std::uint8_t* __restrict row, const std::uint8_t* __restrict up, std::size_t n,
                std::uint8_t* cand[5], std::uint8_t* out) {
    constexpr std::size_t bpp = 4;
    std::uint8_t* __restrict sub = cand[1];
    std::uint8_t* __restrict upf = cand[2];
    std::uint8_t* __restrict avg = cand[3];
    std::uint8_t* __restrict paeth = cand[4];
    auto choose = [&](int type, const std::uint8_t* bytes) {
        out[0] = static_cast<std::uint8_t>(type);
        std::copy(bytes, bytes + n, out + 1);
    };

    for (std::size_t i = 0; i < n; ++i) upf[i] = static_cast<std::uint8_t>(row[i] - up[i]);
    unsigned sums[5];
    sums[2] = signed_magnitude(upf, n);
    if (sums[2] == 0) return choose(2, upf);
    for (std::size_t i = 0; i < bpp; ++i) sub[i] = row[i];
    for (std::size_t i = bpp; i < n; ++i) sub[i] = static_cast<std::uint8_t>(row[i] - row[i - bpp]);
    sums[1] = signed_magnitude(sub, n);
    if (sums[1] == 0) return choose(1, sub);

    for (std::size_t i = 0; i < bpp; ++i) {
        avg[i] = static_cast<std::uint8_t>(row[i] - (up[i] >> 1));
        paeth[i] = upf[i];  // with no left neighbour the predictor is the byte above
    }
    for (std::size_t i = bpp; i < n; ++i)
        avg[i] = static_cast<std::uint8_t>(row[i] - ((row[i - bpp] + up[i]) >> 1));
    for (std::size_t i = bpp; i < n; ++i) {
        const std::int16_t a = row[i - bpp], b = up[i], c = up[i - bpp];
        const std::int16_t pa = static_cast<std::int16_t>(std::abs(b - c));
        const std::int16_t pb = static_cast<std::int16_t>(std::abs(a - c));
        const std::int16_t pc = static_cast<std::int16_t>(std::abs(a + b - 2 * c));
        // Masks instead of branches, so the loop vectorises.
        const std::int16_t take_b = static_cast<std::int16_t>(-static_cast<std::int16_t>(pb <= pc));
        const std::int16_t b_or_c = static_cast<std::int16_t>((b & take_b) | (c & ~take_b));
        const std::int16_t take_a = static_cast<std::int16_t>(-static_cast<std::int16_t>((pa <= pb) & (pa <= pc)));
        const std::int16_t pred = static_cast<std::int16_t>((a & take_a) | (b_or_c & ~take_a));
        paeth[i] = static_cast<std::uint8_t>(row[i] - pred);
    }
    sums[0] = signed_magnitude(row, n);
    sums[3] = signed_magnitude(avg, n);
    sums[4] = signed_magnitude(paeth, n);
    int best = 0;
    for (int f = 1; f < 5; ++f)
        if (sums[f] < sums[best]) best = f;
    choose(best, best == 0 ? row : cand[best]);
}

struct Band {
    std::uint32_t first_row = 0;
    std::uint32_t rows = 0;
    bool last = false;
    // Room for the worst case, left uninitialised: only the pages deflate
    // writes are ever touched.
    std::unique_ptr<std::uint8_t[]> out;
    std::size_t out_size = 0;
    uLong adler = 1;
    std::size_t raw_size = 0;
    std::string error;
};

// Filters and deflates one band of rows into a raw deflate stream that ends
// on a byte boundary, so the bands can simply be joined.
void compress_band(Band& band, std::uint32_t width, const std::uint8_t* pixels) {
    const std::size_t n = static_cast<std::size_t>(width) * 4;
    std::vector<std::uint8_t> scratch(n * 5 + n + 1 + n);
    std::uint8_t* cand[5] = {scratch.data(), scratch.data() + n, scratch.data() + 2 * n, scratch.data() + 3 * n,
                             scratch.data() + 4 * n};
    std::uint8_t* line = scratch.data() + 5 * n;
    const std::uint8_t* zeros = line + n + 1;

    z_stream zs{};
    if (deflateInit2(&zs, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        band.error = "deflate could not start";
        return;
    }
    band.raw_size = (n + 1) * band.rows;
    // deflateBound's own formula, in 64 bits: zlib's takes a 32-bit length.
    const std::size_t capacity = band.raw_size + (band.raw_size >> 12) + (band.raw_size >> 14) +
                                 (band.raw_size >> 25) + 64 + 6 * (band.raw_size / 16000 + 1);
    band.out.reset(new std::uint8_t[capacity]);
    std::size_t used = 0;
    for (std::uint32_t r = 0; r < band.rows; ++r) {
        const std::size_t y = band.first_row + r;
        const std::uint8_t* row = pixels + y * n;
        filter_row(row, y > 0 ? row - n : zeros, n, cand, line);
        band.adler = adler32_z(band.adler, line, n + 1);
        const bool final_row = r + 1 == band.rows;
        const int flush = final_row ? (band.last ? Z_FINISH : Z_SYNC_FLUSH) : Z_NO_FLUSH;
        zs.next_in = line;
        zs.avail_in = static_cast<uInt>(n + 1);
        for (;;) {
            const std::size_t room = std::min<std::size_t>(capacity - used, 1u << 30);
            zs.next_out = band.out.get() + used;
            zs.avail_out = static_cast<uInt>(room);
            const int rc = deflate(&zs, flush);
            used += room - zs.avail_out;
            if (rc == Z_STREAM_ERROR || (rc == Z_BUF_ERROR && room == 0)) {
                band.error = "deflate failed";
                deflateEnd(&zs);
                return;
            }
            if (flush == Z_FINISH ? rc == Z_STREAM_END : (zs.avail_in == 0 && zs.avail_out != 0)) break;
        }
    }
    deflateEnd(&zs);
    band.out_size = used;
}

}  // namespace

std::optional<std::string> encode_png(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba,
                                      const PngSink& sink) {
    constexpr std::uint32_t max_dim = 0x7FFFFFFF;
    if (width == 0 || height == 0) return std::string("the image has no pixels");
    if (width > max_dim || height > max_dim) return std::string("the image is too large for PNG");
    const std::size_t row_bytes = static_cast<std::size_t>(width) * 4;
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
    const std::uint32_t band_count = std::max<std::uint32_t>(1, std::min<std::uint32_t>(hw, height / 64));
    std::vector<Band> bands(band_count);
    const std::uint32_t per = height / band_count;
    for (std::uint32_t i = 0; i < band_count; ++i) {
        bands[i].first_row = i * per;
        bands[i].rows = i + 1 == band_count ? height - i * per : per;
        bands[i].last = i + 1 == band_count;
    }
    if (band_count == 1) {
        compress_band(bands[0], width, rgba.data());
    } else {
        std::vector<std::thread> workers;
        workers.reserve(band_count - 1);
        try {
            for (std::uint32_t i = 1; i < band_count; ++i)
                workers.emplace_back(compress_band, std::ref(bands[i]), width, rgba.data());
        } catch (const std::system_error&) {
            // Without more threads the remaining bands run here.
        }
        for (std::uint32_t i = static_cast<std::uint32_t>(workers.size()) + 1; i < band_count; ++i)
            compress_band(bands[i], width, rgba.data());
        compress_band(bands[0], width, rgba.data());
        for (auto& t : workers) t.join();
    }

    uLong adler = 1;
    for (auto& b : bands) {
        if (!b.error.empty()) return b.error;
        adler = adler32_combine(adler, b.adler, static_cast<z_off_t>(b.raw_size));
    }
    // zlib header (32K window, fastest level) before the first band, and the
    // checksum of all filtered rows after the last.
    static constexpr std::uint8_t zlib_header[2] = {0x78, 0x01};
    std::uint8_t trailer[4];
    put_be32(trailer, static_cast<std::uint32_t>(adler));
    if (auto e = write_chunk(sink, "IDAT", zlib_header, 2)) return e;
    for (auto& b : bands) {
        for (std::size_t off = 0; off < b.out_size; off += 1u << 30) {
            const std::size_t len = std::min<std::size_t>(b.out_size - off, 1u << 30);
            if (auto e = write_chunk(sink, "IDAT", b.out.get() + off, len)) return e;
        }
        b.out.reset();
    }
    if (auto e = write_chunk(sink, "IDAT", trailer, 4)) return e;
    return write_chunk(sink, "IEND", nullptr, 0);
}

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
        used_ = 0;
        return fs_.write(handle_, buffer_, n);
    }

private:
    SaveFileSystem& fs_;
    int handle_;
    std::uint8_t buffer_[8192];
    std::size_t used_ = 0;
};

}  // namespace

SaveResult save_png(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba,
                    const std::filesystem::path& folder, SaveFileSystem& fs, const LocalTime& time) {
    if (auto e = fs.create_directories(folder)) return {{}, "Failed to create screenshots dir: " + *e};
    const std::string time_text = save_time_text(time);
    std::filesystem::path path;
    SaveFileSystem::OpenResult opened;
    // A taken name moves the counter on; a name that is always "taken" (the
    // path names a folder, say) must not keep the caller here forever.
    for (int attempt = 0;; ++attempt) {
        if (attempt == SAVE_NAME_ATTEMPTS)
            return {{}, "Failed to create PNG: no free file name after " + std::to_string(SAVE_NAME_ATTEMPTS) +
                            " attempts in " + path_to_utf8(folder)};
        const std::uint64_t n = SAVE_COUNTER.fetch_add(1);
        path = folder / path_from_utf8(save_file_name(time_text, n));
        opened = fs.open_new(path);
        if (opened.status == SaveFileSystem::OpenStatus::Opened) break;
        if (opened.status == SaveFileSystem::OpenStatus::Failed) return {{}, "Failed to create PNG: " + opened.error};
    }

    // A file that was not written completely is removed: a later scan of the
    // folder would otherwise take it for a screenshot.
    auto discard = [&](std::string error) {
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
