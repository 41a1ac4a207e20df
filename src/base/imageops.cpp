/*
 * Resamples 8-bit interleaved images with a separable filter, and premultiplies colour by alpha.
 * For each axis resample_taps works out which source pixels feed each output pixel and with what
 * weight; resize_rows blends source rows into one float row, then blends along that row and hands
 * the finished bytes to a sink. resize_image is a sink that gathers the rows into one buffer.
 * Working row by row keeps the extra memory to one float row, one output row and the weight
 * tables.
 */
#include "base/imageops.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zorvek {
namespace {

// Weight at distance x from the centre, in filter units. Triangle gives 0.75 at 0.25. The cubic
// gives 1 at 0, 0.5625 at 0.5 and -0.0625 at 1.5; those negative lobes sharpen edges and can push
// sums outside 0 to 255.
float filter_kernel(ResizeFilter filter, float x) {
    float a = std::fabs(x);
    if (filter == ResizeFilter::Triangle) return a < 1.0f ? 1.0f - a : 0.0f;
    // Catmull-Rom: the B-C cubic with B = 0, C = 0.5.
    const float b = 0.0f, c = 0.5f;
    float k;
    if (a < 1.0f) {
        k = (12.0f - 9.0f * b - 6.0f * c) * a * a * a + (-18.0f + 12.0f * b + 6.0f * c) * a * a + (6.0f - 2.0f * b);
    } else if (a < 2.0f) {
        k = (-b - 6.0f * c) * a * a * a + (6.0f * b + 30.0f * c) * a * a + (-12.0f * b - 48.0f * c) * a +
            (8.0f * b + 24.0f * c);
    } else {
        k = 0.0f;
    }
    // The coefficients above are written six times too large, so at a = 0 the value 6 becomes 1.
    return k / 6.0f;
}

float filter_support(ResizeFilter filter) { return filter == ResizeFilter::Triangle ? 1.0f : 2.0f; }

uint8_t to_byte(float v) {
    // Clamping lets NaN through, and converting NaN to an integer is undefined, so it is handled
    // first.
    if (std::isnan(v)) return 0;
    v = std::clamp(v, 0.0f, 255.0f);
    // Round half away from zero without a library call: v - trunc(v) is exact here.
    const int i = static_cast<int>(v);
    // 127.5 becomes 128. The largest input, 255, has no fraction, so i + 1 cannot pass 255.
    return static_cast<uint8_t>(v - static_cast<float>(i) >= 0.5f ? i + 1 : i);
}

}  // namespace

// Weights for all output pixels lie in one flat array; offset and count mark each pixel's run,
// start its first source pixel. in_size must be at least 1, or the clamp bounds below cross.
ResampleTaps resample_taps(uint32_t in_size, uint32_t out_size, ResizeFilter filter) {
    ResampleTaps taps;
    taps.start.resize(out_size);
    taps.count.resize(out_size);
    taps.offset.resize(out_size);
    const float ratio = static_cast<float>(in_size) / static_cast<float>(out_size);
    // Shrinking widens the filter by the ratio so that no source pixel is skipped; enlarging keeps
    // its natural width. For 8 to 4 with Triangle, output 1 has centre 3 and support 2, takes
    // source pixels 1 to 4, and weighs them 0.125, 0.375, 0.375, 0.125.
    const float sratio = ratio < 1.0f ? 1.0f : ratio;
    const float support = filter_support(filter) * sratio;
    const int64_t n = in_size;
    for (uint32_t o = 0; o < out_size; ++o) {
        float centre = (static_cast<float>(o) + 0.5f) * ratio;
        int64_t left = static_cast<int64_t>(std::floor(centre - support));
        left = std::clamp<int64_t>(left, 0, n - 1);
        int64_t right = static_cast<int64_t>(std::ceil(centre + support));
        // Together the clamps keep the run inside the source and at least one pixel long;
        // resize_rows relies on that when it reads the first weight unconditionally.
        right = std::clamp<int64_t>(right, left + 1, n);
        // Pixel j has its centre at j + 0.5, so moving the half to this side lets the loop compare
        // whole indexes.
        float shifted = centre - 0.5f;
        taps.start[o] = static_cast<uint32_t>(left);
        taps.offset[o] = static_cast<uint32_t>(taps.weights.size());
        float sum = 0.0f;
        for (int64_t j = left; j < right; ++j) {
            float w = filter_kernel(filter, (static_cast<float>(j) - shifted) / sratio);
            taps.weights.push_back(w);
            sum += w;
        }
        taps.count[o] = static_cast<uint32_t>(right - left);
        // Scaling the sum to 1 keeps flat areas at their value, also at borders where the run is
        // cut short. For 8 to 4, output 0 has raw weights 0.75, 0.75, 0.25 and divides by 1.75.
        if (sum != 0.0f)
            for (uint32_t k = 0; k < taps.count[o]; ++k) taps.weights[taps.offset[o] + k] /= sum;
    }
    return taps;
}

// Rows reach the sink in order from 0. The row pointer is good only during the call, since the
// same buffer is refilled for the next row, so a sink must copy what it wants to keep.
void resize_rows(const uint8_t* src, uint32_t width, uint32_t height, uint32_t channels, uint32_t new_width,
                 uint32_t new_height, ResizeFilter filter, ResizedRowSink sink, void* ctx) {
    const size_t out_row = size_t(new_width) * channels;
    // At equal size the sink gets the source rows themselves, unfiltered.
    if (width == new_width && height == new_height) {
        for (uint32_t y = 0; y < new_height; ++y) sink(ctx, y, src + size_t(y) * out_row);
        return;
    }
    if (out_row == 0 || new_height == 0) return;
    std::vector<uint8_t> dst(out_row);
    // An empty source has no pixels to weigh, so each output row is sent as zeros.
    if (width == 0 || height == 0) {
        for (uint32_t y = 0; y < new_height; ++y) sink(ctx, y, dst.data());
        return;
    }
    const ResampleTaps vt = resample_taps(height, new_height, filter);
    const ResampleTaps ht = resample_taps(width, new_width, filter);
    const size_t row_len = size_t(width) * channels;
    // One row of the column pass at a time: width x channels floats.
    std::vector<float> mid(row_len);
    for (uint32_t oy = 0; oy < new_height; ++oy) {
        float* m = mid.data();
        const float* w = &vt.weights[vt.offset[oy]];
        {
            const uint8_t* s = src + size_t(vt.start[oy]) * row_len;
            // The first tap assigns instead of adding, which clears the previous row's sums.
            const float w0 = w[0];
            for (size_t i = 0; i < row_len; ++i) m[i] = w0 * static_cast<float>(s[i]);
        }
        for (uint32_t k = 1; k < vt.count[oy]; ++k) {
            const uint8_t* s = src + size_t(vt.start[oy] + k) * row_len;
            const float wk = w[k];
            for (size_t i = 0; i < row_len; ++i) m[i] += wk * static_cast<float>(s[i]);
        }
        uint8_t* d = dst.data();
        // The three-channel case does the same sums as the general loop below with the channel
        // loop written out.
        if (channels == 3) {
            for (uint32_t ox = 0; ox < new_width; ++ox) {
                const float* hw = &ht.weights[ht.offset[ox]];
                const float* s = m + size_t(ht.start[ox]) * 3;
                float a0 = 0, a1 = 0, a2 = 0;
                for (uint32_t k = 0, n = ht.count[ox]; k < n; ++k) {
                    a0 += hw[k] * s[3 * k];
                    a1 += hw[k] * s[3 * k + 1];
                    a2 += hw[k] * s[3 * k + 2];
                }
                d[3 * ox] = to_byte(a0);
                d[3 * ox + 1] = to_byte(a1);
                d[3 * ox + 2] = to_byte(a2);
            }
        } else {
            for (uint32_t ox = 0; ox < new_width; ++ox) {
                const float* hw = &ht.weights[ht.offset[ox]];
                const float* s = m + size_t(ht.start[ox]) * channels;
                for (uint32_t c = 0; c < channels; ++c) {
                    float a = 0;
                    for (uint32_t k = 0; k < ht.count[ox]; ++k) a += hw[k] * s[k * channels + c];
                    // Rounding and clamping happen only here; the column pass stays in float, so
                    // overshoot and fractions are not lost halfway.
                    d[ox * channels + c] = to_byte(a);
                }
            }
        }
        sink(ctx, oy, d);
    }
}

// Expects four bytes per pixel with alpha last. Division truncates: 200 at alpha 128 gives 25600 /
// 255 = 100. Alpha is read before anything is written, so src and dst may be the same buffer.
void premultiply_pixels(const uint8_t* src, uint8_t* dst, size_t pixel_count) {
    for (size_t i = 0; i < pixel_count * 4; i += 4) {
        const unsigned a = src[i + 3];
        dst[i] = static_cast<uint8_t>(src[i] * a / 255);
        dst[i + 1] = static_cast<uint8_t>(src[i + 1] * a / 255);
        dst[i + 2] = static_cast<uint8_t>(src[i + 2] * a / 255);
        dst[i + 3] = static_cast<uint8_t>(a);
    }
}

std::vector<uint8_t> resize_image(const uint8_t* src, uint32_t width, uint32_t height, uint32_t channels,
                                  uint32_t new_width, uint32_t new_height, ResizeFilter filter) {
    // Casting the first factor carries out the whole product in size_t instead of 32 bits.
    const size_t out_size = size_t(new_width) * new_height * channels;
    if (width == new_width && height == new_height) return std::vector<uint8_t>(src, src + out_size);
    std::vector<uint8_t> out(out_size);
    // An empty source yields a zero-filled image of the requested size.
    if (out_size == 0 || width == 0 || height == 0) return out;
    struct Ctx {
        uint8_t* out;
        size_t row;
    } ctx{out.data(), size_t(new_width) * channels};
    resize_rows(src, width, height, channels, new_width, new_height, filter,
                [](void* c, uint32_t y, const uint8_t* row) {
                    auto* x = static_cast<Ctx*>(c);
                    // The copy is required because resize_rows reuses its row buffer; row y lands
                    // at y times the row length.
                    std::memcpy(x->out + size_t(y) * x->row, row, x->row);
                }, &ctx);
    return out;
}

}  // namespace zorvek
