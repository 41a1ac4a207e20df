// Area-averaging resize in fixed point: columns of source rows are summed into
// one row per output row, then that row is summed across, each on bands of
// output rows that share nothing but the source.
#include "area_scale.hpp"

#include <algorithm>
#include <thread>

namespace zorvek {

namespace {

// Weights are sixteenth-bit fractions summing to exactly ONE per output pixel,
// so a flat area comes out unchanged.
constexpr std::uint32_t ONE = 1u << 16;

// Per output index along one axis: the first source index, how many follow,
// and where their weights start.
struct AxisTaps {
    std::vector<std::uint32_t> first, count, offset, weight;
};

AxisTaps axis_taps(std::uint32_t in, std::uint32_t out) {
    AxisTaps taps;
    taps.first.resize(out);
    taps.count.resize(out);
    taps.offset.resize(out);
    // Positions in units of 1/out source pixel: output i covers [i*in, (i+1)*in),
    // source j covers [j*out, (j+1)*out).
    for (std::uint32_t i = 0; i < out; ++i) {
        const std::uint64_t from = std::uint64_t{i} * in, to = from + in;
        const auto j0 = static_cast<std::uint32_t>(from / out);
        const auto j1 = static_cast<std::uint32_t>(std::min<std::uint64_t>((to + out - 1) / out, in));
        taps.first[i] = j0;
        taps.offset[i] = static_cast<std::uint32_t>(taps.weight.size());
        std::uint32_t sum = 0;
        std::size_t heaviest = taps.weight.size();
        for (std::uint32_t j = j0; j < j1; ++j) {
            const std::uint64_t overlap = std::min<std::uint64_t>(std::uint64_t{j + 1} * out, to) -
                                          std::max<std::uint64_t>(std::uint64_t{j} * out, from);
            const auto w = static_cast<std::uint32_t>((overlap * ONE + in / 2) / in);
            if (taps.weight.size() > heaviest && w > taps.weight[heaviest]) heaviest = taps.weight.size();
            taps.weight.push_back(w);
            sum += w;
        }
        // Rounding leftovers (either sign, modulo 2^32) go to the heaviest tap, where they matter least.
        taps.weight[heaviest] += ONE - sum;
        taps.count[i] = j1 - j0;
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

void scale_rows(const Job& job, std::uint32_t row_from, std::uint32_t row_to) {
    const std::size_t in_stride = std::size_t{job.width} * 4;
    std::vector<std::uint32_t> column(in_stride);
    const AxisTaps& rows = *job.rows;
    const AxisTaps& cols = *job.cols;
    for (std::uint32_t y = row_from; y < row_to; ++y) {
        // Down the columns: sum of up to 255 x ONE fits 32 bits; keep 8 bits of fraction.
        const std::uint32_t* wy = &rows.weight[rows.offset[y]];
        const std::uint8_t* line = job.src + std::size_t{rows.first[y]} * in_stride;
        std::uint32_t* acc = column.data();
        for (std::size_t i = 0; i < in_stride; ++i) acc[i] = wy[0] * line[i];
        for (std::uint32_t k = 1; k < rows.count[y]; ++k) {
            line += in_stride;
            const std::uint32_t w = wy[k];
            for (std::size_t i = 0; i < in_stride; ++i) acc[i] += w * line[i];
        }
        for (std::size_t i = 0; i < in_stride; ++i) acc[i] = (acc[i] + 128) >> 8;
        // Across: 255 x 256 x ONE still fits 32 bits.
        std::uint8_t* out = job.dst + std::size_t{y} * job.new_width * 4;
        for (std::uint32_t x = 0; x < job.new_width; ++x) {
            const std::uint32_t* wx = &cols.weight[cols.offset[x]];
            const std::uint32_t* p = acc + std::size_t{cols.first[x]} * 4;
            std::uint32_t b = 0, g = 0, r = 0, a = 0;
            for (std::uint32_t k = 0; k < cols.count[x]; ++k, p += 4) {
                b += wx[k] * p[0];
                g += wx[k] * p[1];
                r += wx[k] * p[2];
                a += wx[k] * p[3];
            }
            constexpr std::uint32_t half = 1u << 23;
            out[x * 4 + 0] = static_cast<std::uint8_t>((b + half) >> 24);
            out[x * 4 + 1] = static_cast<std::uint8_t>((g + half) >> 24);
            out[x * 4 + 2] = static_cast<std::uint8_t>((r + half) >> 24);
            out[x * 4 + 3] = static_cast<std::uint8_t>((a + half) >> 24);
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
    // Below a few dozen rows a band is not worth a thread.
    const unsigned bands = std::clamp(std::min(threads, new_height / 32), 1u, 64u);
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
