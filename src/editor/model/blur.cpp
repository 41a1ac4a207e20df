#include "editor/model/blur.hpp"

#include <algorithm>
#include <cmath>
#include <memory>

#include "editor/editor_state.hpp"
#include "editor/model/history.hpp"
#include "editor/textsel/text_selection.hpp"
#include "editor/units.hpp"

namespace zorvek {

namespace {

constexpr float BLUR_MARGIN = 2;

// The Gaussian of sigma 1.5 at offsets -3..3 in 1/256ths: each tap within one
// unit of exp(-x^2 / 4.5) normalised, and summing to exactly 256.
constexpr std::array<std::uint16_t, 7> KERNEL{9, 28, 56, 70, 56, 28, 9};

// One 8-bit pass of the kernel: the weighted sum in 1/256ths, rounded.
constexpr std::uint8_t kernel_round(std::uint32_t weighted) { return static_cast<std::uint8_t>((weighted + 128) >> 8); }

}  // namespace

const std::array<std::uint16_t, 7>& blur_kernel() { return KERNEL; }

std::vector<IRect> blur_rects(const std::vector<FRect>& boxes) {
    std::vector<IRect> out;
    out.reserve(boxes.size());
    for (const FRect& b : boxes)
        out.push_back({saturate_i32(std::floor(static_cast<double>(b.left - BLUR_MARGIN))),
                       saturate_i32(std::floor(static_cast<double>(b.top - BLUR_MARGIN))),
                       saturate_i32(std::ceil(static_cast<double>(b.right + BLUR_MARGIN))),
                       saturate_i32(std::ceil(static_cast<double>(b.bottom + BLUR_MARGIN)))});
    return out;
}

std::uint32_t blur_block_size(std::uint32_t patch_height) { return std::clamp<std::uint32_t>(patch_height / 3, 6, 14); }

// After pixelation every row of a band of k rows is the same row, so each
// band is pixelated and blurred across once. An output row whose vertical
// taps all fall in one band is that band's row; the few rows near a band's
// edge mix the two bands with the summed weights of their taps. In integers
// this is exactly the pixelation followed by the two passes.
std::optional<Bitmap> blur_patch(const Bitmap& image, const IRect& rect) {
    const std::int64_t image_w = image.width, image_h = image.height;
    const std::int64_t l = std::clamp<std::int64_t>(rect.left, 0, image_w);
    const std::int64_t r = std::clamp<std::int64_t>(rect.right, 0, image_w);
    const std::int64_t t = std::clamp<std::int64_t>(rect.top, 0, image_h);
    const std::int64_t b = std::clamp<std::int64_t>(rect.bottom, 0, image_h);
    if (l >= r || t >= b) return std::nullopt;
    const auto w = static_cast<std::size_t>(r - l), h = static_cast<std::size_t>(b - t);
    const std::size_t k = blur_block_size(static_cast<std::uint32_t>(h));
    const std::size_t row_bytes = w * 4, bands = (h + k - 1) / k;

    // A row the image's buffer is too short for reads as transparent black.
    const auto source_row = [&](std::size_t y) -> const std::uint8_t* {
        const std::uint64_t start = ((static_cast<std::uint64_t>(t) + y) * image.width + static_cast<std::uint64_t>(l)) * 4;
        return start + row_bytes <= image.pixels.size() ? image.pixels.data() + start : nullptr;
    };

    std::vector<std::uint8_t> across(bands * row_bytes);  // each band pixelated, then blurred across
    std::vector<std::uint8_t> flat((w + 6) * 4);          // one pixelated row, edges repeated 3 pixels out
    std::vector<std::uint16_t> columns(row_bytes);        // a band's sums down each byte column (k x 255 fits)
    for (std::size_t band = 0; band < bands; ++band) {
        const std::size_t y0 = band * k, y1 = std::min(y0 + k, h);
        std::fill(columns.begin(), columns.end(), 0);
        for (std::size_t y = y0; y < y1; ++y)
            if (const std::uint8_t* row = source_row(y))
                for (std::size_t i = 0; i < row_bytes; ++i) columns[i] = static_cast<std::uint16_t>(columns[i] + row[i]);
        for (std::size_t x0 = 0; x0 < w; x0 += k) {
            const std::size_t x1 = std::min(x0 + k, w);
            std::uint32_t sum[4] = {0, 0, 0, 0};
            for (std::size_t x = x0; x < x1; ++x)
                for (std::size_t c = 0; c < 4; ++c) sum[c] += columns[x * 4 + c];
            const auto count = static_cast<std::uint32_t>((x1 - x0) * (y1 - y0));
            for (std::size_t x = x0; x < x1; ++x)
                for (std::size_t c = 0; c < 4; ++c) flat[(x + 3) * 4 + c] = static_cast<std::uint8_t>(sum[c] / count);
        }
        for (std::size_t x = 0; x < 3; ++x)
            for (std::size_t c = 0; c < 4; ++c) {
                flat[x * 4 + c] = flat[3 * 4 + c];
                flat[(w + 3 + x) * 4 + c] = flat[(w + 2) * 4 + c];
            }
        std::uint8_t* out = across.data() + band * row_bytes;
        for (std::size_t i = 0; i < row_bytes; ++i) {
            std::uint32_t weighted = 0;
            for (std::size_t tap = 0; tap < 7; ++tap) weighted += KERNEL[tap] * flat[i + tap * 4];
            out[i] = kernel_round(weighted);
        }
    }

    Bitmap patch;
    patch.width = static_cast<std::uint32_t>(w);
    patch.height = static_cast<std::uint32_t>(h);
    patch.x = static_cast<std::int32_t>(l);
    patch.y = static_cast<std::int32_t>(t);
    patch.pixels.resize(row_bytes * h);
    for (std::size_t y = 0; y < h; ++y) {
        // The bands this row's vertical taps reach (at most two: k >= 6) and their weights.
        std::size_t first_band = 0, second_band = 0;
        std::uint16_t first_weight = 0, second_weight = 0;
        for (std::size_t tap = 0; tap < 7; ++tap) {
            const std::size_t yy =
                std::clamp<std::int64_t>(std::int64_t(y) + std::int64_t(tap) - 3, 0, std::int64_t(h) - 1);
            if (tap == 0) first_band = yy / k;
            if (yy / k == first_band) {
                first_weight += KERNEL[tap];
            } else {
                second_band = yy / k;
                second_weight += KERNEL[tap];
            }
        }
        const std::uint8_t* a = across.data() + first_band * row_bytes;
        std::uint8_t* out = patch.pixels.data() + y * row_bytes;
        if (second_weight == 0) {
            std::copy_n(a, row_bytes, out);  // (256 a + 128) >> 8 is a
            continue;
        }
        const std::uint8_t* c = across.data() + second_band * row_bytes;
        for (std::size_t i = 0; i < row_bytes; ++i)
            out[i] = static_cast<std::uint8_t>((std::uint16_t(first_weight * a[i]) + std::uint16_t(second_weight * c[i]) + 128) >> 8);
    }
    return patch;
}

bool rebuild_blur_patch(EditorState& state, std::size_t index) {
    if (!state.image || index >= state.annotations.size()) return false;
    auto* blur = std::get_if<ann::Blur>(&state.annotations[index]);
    if (!blur) return false;
    std::optional<Bitmap> patch = blur_patch(*state.image, blur->rect);
    if (!patch) return false;
    blur->rect = {patch->x, patch->y, patch->x + static_cast<std::int32_t>(patch->width),
                  patch->y + static_cast<std::int32_t>(patch->height)};
    blur->patch = std::make_shared<const Bitmap>(std::move(*patch));
    return true;
}

bool blur_selected_text(EditorState& state) {
    TextLayer& layer = state.text_layer;
    if (!state.image || !layer.chars || layer.chars->empty()) return false;
    std::vector<Annotation> blurs;
    for (const IRect& rect : blur_rects(selection_rects(layer, layer.selected))) {
        std::optional<Bitmap> patch = blur_patch(*state.image, rect);
        if (!patch) continue;
        const IRect placed{patch->x, patch->y, patch->x + static_cast<std::int32_t>(patch->width),
                           patch->y + static_cast<std::int32_t>(patch->height)};
        blurs.push_back(ann::Blur{std::make_shared<const Bitmap>(std::move(*patch)), placed});
    }
    if (blurs.empty()) return false;
    push_undo_snapshot(state);
    for (std::size_t i = 0; i < blurs.size(); ++i) insert_annotation(state, i, std::move(blurs[i]));
    state.selection.reset();
    clear_text_selection(layer);
    ++state.change_counter;
    refresh_text_layer(state);
    return true;
}

}  // namespace zorvek
