// Area-averaging resize: columns of source rows are summed into one row per
// output row, then that row is summed across, on bands of output rows that
// share nothing but the source.
#include "base/area_scale.hpp"

#include <algorithm>
#include <cstring>
#include <thread>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zorvek {

namespace {

// Per output index along one axis: the first source index and `span` weights
// (the same count for every index, the unused ones zero), so the inner loops
// have a fixed length. A flat area sums to its value within far less than
// half a level, so it rounds back exactly.
struct AxisTaps {
    std::uint32_t span = 0;
    std::vector<std::uint32_t> first;
    std::vector<float> weight;
};

AxisTaps axis_taps(std::uint32_t in, std::uint32_t out) {
    AxisTaps taps;
    // Positions in units of 1/out source pixel: output i covers [i*in, (i+1)*in),
    // source j covers [j*out, (j+1)*out); it meets at most this many sources.
    taps.span = static_cast<std::uint32_t>(std::min<std::uint64_t>((in + out - 1) / out + 1, in));
    taps.first.resize(out);
    taps.weight.assign(std::size_t{out} * taps.span, 0.0f);
    for (std::uint32_t i = 0; i < out; ++i) {
        const std::uint64_t from = std::uint64_t{i} * in, to = from + in;
        // Near the end the window slides back so that it stays inside the source.
        const auto j0 = static_cast<std::uint32_t>(std::min<std::uint64_t>(from / out, in - taps.span));
        taps.first[i] = j0;
        for (std::uint32_t k = 0; k < taps.span; ++k) {
            const std::uint64_t j = j0 + k;
            const std::uint64_t lo = std::max(j * out, from), hi = std::min((j + 1) * out, to);
            if (hi > lo) taps.weight[std::size_t{i} * taps.span + k] = static_cast<float>(double(hi - lo) / double(in));
        }
    }
    return taps;
}

struct Job {
    const std::uint8_t* src;
    std::uint32_t width;
    std::uint8_t* dst;
    std::uint32_t new_width;
    const AxisTaps* rows;
    const AxisTaps* cols;
};

[[maybe_unused]] std::uint8_t to_byte(float v) { return static_cast<std::uint8_t>(std::min(v + 0.5f, 255.0f)); }

void scale_rows(const Job& job, std::uint32_t row_from, std::uint32_t row_to) {
    const std::size_t in_stride = std::size_t{job.width} * 4;
    std::vector<float> column(in_stride);
    const AxisTaps& rows = *job.rows;
    const AxisTaps& cols = *job.cols;
    for (std::uint32_t y = row_from; y < row_to; ++y) {
        // Down the columns into one row of sums.
        const float* wy = &rows.weight[std::size_t{y} * rows.span];
        const std::uint8_t* line = job.src + std::size_t{rows.first[y]} * in_stride;
        float* acc = column.data();
        for (std::size_t i = 0; i < in_stride; ++i) acc[i] = wy[0] * static_cast<float>(line[i]);
        for (std::uint32_t k = 1; k < rows.span; ++k) {
            line += in_stride;
            const float w = wy[k];
            if (w == 0.0f) continue;
            for (std::size_t i = 0; i < in_stride; ++i) acc[i] += w * static_cast<float>(line[i]);
        }
        // Across that row, four channels at a time.
        std::uint8_t* out = job.dst + std::size_t{y} * job.new_width * 4;
        const float* wx = cols.weight.data();
        for (std::uint32_t x = 0; x < job.new_width; ++x, wx += cols.span) {
            const float* p = acc + std::size_t{cols.first[x]} * 4;
#if defined(__SSE2__)
            // One pixel's four channels are one vector (the compiler vectorises
            // this loop across taps, which is slower).
            __m128 sum = _mm_setzero_ps();
            for (std::uint32_t k = 0; k < cols.span; ++k, p += 4)
                sum = _mm_add_ps(sum, _mm_mul_ps(_mm_set1_ps(wx[k]), _mm_loadu_ps(p)));
            const __m128i whole = _mm_cvttps_epi32(_mm_add_ps(sum, _mm_set1_ps(0.5f)));
            const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(whole, whole), whole);
            const int packed = _mm_cvtsi128_si32(bytes);
            std::memcpy(out + std::size_t{x} * 4, &packed, 4);
#else
            float sum[4] = {0, 0, 0, 0};
            for (std::uint32_t k = 0; k < cols.span; ++k, p += 4)
                for (int c = 0; c < 4; ++c) sum[c] += wx[k] * p[c];
            for (int c = 0; c < 4; ++c) out[std::size_t{x} * 4 + c] = to_byte(sum[c]);
#endif
        }
    }
}

}  // namespace

unsigned area_scale_threads() { return std::clamp(std::thread::hardware_concurrency(), 1u, 8u); }

void area_scale(const std::uint8_t* src, std::uint32_t width, std::uint32_t height, std::uint8_t* dst,
                std::uint32_t new_width, std::uint32_t new_height, unsigned threads) {
    if (width == 0 || height == 0 || new_width == 0 || new_height == 0) return;
    const AxisTaps rows = axis_taps(height, new_height), cols = axis_taps(width, new_width);
    const Job job{src, width, dst, new_width, &rows, &cols};
    // A thread costs about a millisecond to start on some systems: each band
    // gets at least a megapixel of source, and a few dozen rows.
    const std::uint64_t megapixels = std::uint64_t{width} * height >> 20;
    const auto bands = static_cast<unsigned>(
        std::clamp<std::uint64_t>(std::min<std::uint64_t>({threads, new_height / 32, megapixels}), 1, 64));
    const auto band_start = [&](unsigned b) { return static_cast<std::uint32_t>(std::uint64_t{new_height} * b / bands); };
    std::vector<std::thread> helpers;
    helpers.reserve(bands);
    std::uint32_t inline_from = band_start(bands - 1);
    for (unsigned b = 0; b + 1 < bands; ++b) {
        try {
            helpers.emplace_back(scale_rows, job, band_start(b), band_start(b + 1));
        } catch (...) {
            // No thread: this band and all later ones run here.
            inline_from = band_start(b);
            break;
        }
    }
    scale_rows(job, inline_from, new_height);
    for (std::thread& t : helpers) t.join();
}

}  // namespace zorvek
