/*
 * Builds the clipboard formats of a dragged image file as plain byte vectors, draws the small card
 * shown during the drag, and words its log lines. The block functions start from a zero-filled
 * vector and write the fields they need at the fixed offsets of the Windows structures, so unused
 * fields and terminators are already in place. draw_drag_card sizes the picture, centres it and
 * writes it onto a rounded card. No state is kept between calls.
 */
#include "library/drag_source.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "editor/units.hpp"
#include "base/imageops.hpp"
#include "base/text.hpp"
#include "shell/toast.hpp"

namespace zorvek {

namespace {

// Stores the low byte first, as the Windows structures expect: 0x1234 becomes 34 12. `out` must
// already be large enough, since nothing here grows it.
void put_u16(std::vector<std::uint8_t>& out, std::size_t at, std::uint16_t v) {
    out[at] = static_cast<std::uint8_t>(v);
    out[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

void put_u32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

void put_units(std::vector<std::uint8_t>& out, std::size_t at, std::u16string_view units) {
    for (std::size_t i = 0; i < units.size(); ++i) put_u16(out, at + 2 * i, units[i]);
}

std::u16string without_unpaired_surrogates(std::u16string_view text) {
    // The round trip through UTF-8 does the replacing: the lossy step turns a lone surrogate into
    // U+FFFD and leaves proper pairs whole. The dereference relies on its output being valid
    // UTF-8.
    return *utf8_to_utf16(utf16_to_utf8_lossy(text));
}

}  // namespace

std::vector<std::uint8_t> hdrop_block(std::u16string_view path) {
    // Of the two extra units, one ends the path and the other the list of paths. A path of 10
    // units gives 20 + 2 * 12 = 44 bytes.
    std::vector<std::uint8_t> out(DROPFILES_SIZE + 2 * (path.size() + 2), 0);
    put_u32(out, 0, DROPFILES_SIZE);  // pFiles; pt and fNC stay 0
    put_u32(out, 16, 1);              // fWide
    put_units(out, DROPFILES_SIZE, path);
    return out;
}

std::u16string drag_file_name(std::u16string_view path) {
    while (!path.empty() && (path.back() == u'\\' || path.back() == u'/')) path.remove_suffix(1);
    const std::size_t cut = path.find_last_of(u"\\/");
    const std::u16string_view last = cut == std::u16string_view::npos ? path : path.substr(cut + 1);
    // Catches what is no usable file name: `C:\` is stripped to `C:` and gets the fallback, while
    // `D:\pics\a.png\` still gives `a.png`.
    if (last.empty() || last == u"." || last == u".." || last.back() == u':') return u"screenshot.png";
    return without_unpaired_surrogates(last);
}

std::vector<std::uint8_t> file_group_descriptor_block(std::u16string_view path, std::uint64_t file_size) {
    std::vector<std::uint8_t> out(FILE_GROUP_DESCRIPTOR_SIZE, 0);
    put_u32(out, 0, 1);  // cItems
    // The descriptor follows the 4-byte count, and the offsets below are relative to it. With the
    // name field, 4 + 72 + 2 * 260 makes the block's 596 bytes.
    constexpr std::size_t descriptor = 4;
    put_u32(out, descriptor + 0, FD_FILESIZE_FLAG);
    put_u32(out, descriptor + 68, static_cast<std::uint32_t>(file_size));  // nFileSizeLow; the high part stays 0
    std::u16string name = drag_file_name(path);
    if (name.size() > FILE_DESCRIPTOR_NAME_UNITS - 1) name.resize(FILE_DESCRIPTOR_NAME_UNITS - 1);
    put_units(out, descriptor + 72, name);
    return out;
}

std::vector<std::uint8_t> dib_block(std::uint32_t width, std::uint32_t height, const std::uint8_t* bgra, bool v5) {
    const std::size_t header = v5 ? 124 : 40;
    const std::size_t pixel_bytes = std::size_t{width} * height * 4;
    std::vector<std::uint8_t> out(header + pixel_bytes, 0);
    put_u32(out, 0, static_cast<std::uint32_t>(header));
    put_u32(out, 4, width);
    // A negative height marks the rows as top-down, so the pixels can be copied without flipping:
    // 50 is stored as -50.
    put_u32(out, 8, static_cast<std::uint32_t>(-static_cast<std::int32_t>(height)));
    put_u16(out, 12, 1);
    put_u16(out, 14, 32);
    put_u32(out, 16, v5 ? 3 : 0);  // BI_BITFIELDS : BI_RGB
    put_u32(out, 20, static_cast<std::uint32_t>(pixel_bytes));
    if (v5) {
        // Masks for red, green, blue and alpha, in that order, for a pixel whose bytes lie in
        // memory as B, G, R, A.
        put_u32(out, 40, 0x00FF0000);
        put_u32(out, 44, 0x0000FF00);
        put_u32(out, 48, 0x000000FF);
        put_u32(out, 52, 0xFF000000);
    }
    // Without pixels `bgra` may be null, which memcpy must not be given.
    if (pixel_bytes) std::memcpy(out.data() + header, bgra, pixel_bytes);
    return out;
}

std::vector<std::uint8_t> unicode_text_block(std::u16string_view path) {
    const std::u16string text = without_unpaired_surrogates(path);
    std::vector<std::uint8_t> out(2 * (text.size() + 1), 0);
    put_units(out, 0, text);
    return out;
}

// ---- the drag card --------------------------------------------------------------

PixelSize drag_card_picture_size(std::uint32_t width, std::uint32_t height) {
    // The limit below is 84 / 52: wider images fill the width, the others the height. 1920 x 1080
    // has an aspect of 1.78 and gives 84 x 47; 1080 x 1920 gives 29 x 52.
    const float aspect = static_cast<float>(width) / static_cast<float>(height);
    // The computed side lies between 1 and 84: the truncation cannot go negative.
    if (aspect > 1.6153846f) return {84, static_cast<std::uint32_t>(trunc_i32(std::max(84.0f / aspect, 1.0f)))};
    return {static_cast<std::uint32_t>(trunc_i32(std::max(aspect * 52.0f, 1.0f))), 52};
}

IPoint drag_card_picture_origin(PixelSize picture) {
    // An odd remainder is rounded down: a picture of 84 x 47 starts at (6, 8), with 8 rows above
    // it and 9 below.
    return {(DRAG_CARD_WIDTH - static_cast<std::int32_t>(picture.width)) / 2,
            (DRAG_CARD_HEIGHT - static_cast<std::int32_t>(picture.height)) / 2};
}

std::vector<std::uint8_t> draw_drag_card(const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height) {
    std::vector<std::uint8_t> card(std::size_t{DRAG_CARD_WIDTH} * DRAG_CARD_HEIGHT * 4, 0);
    for (int py = 0; py < DRAG_CARD_HEIGHT; ++py) {
        for (int px = 0; px < DRAG_CARD_WIDTH; ++px) {
            // An 82 x 50 box grown by a radius of 7 fills the 96 x 64 card exactly, and taking the
            // distance from 7.5 fades the rim over one pixel. Pixel (4, 0) is 6.96 away, so its
            // coverage is 0.54 and its alpha 128.
            const float coverage = std::max(0.0f, 7.5f - box_distance(px, py, 48.0f, 32.0f, 41.0f, 25.0f));
            if (coverage <= 0.0f) continue;
            const auto a = static_cast<std::uint8_t>(coverage > 1.0f ? 240.0f : coverage * 240.0f);
            // The same value in all four bytes is premultiplied white at alpha a.
            std::memset(&card[(std::size_t(py) * DRAG_CARD_WIDTH + px) * 4], a, 4);
        }
    }
    const PixelSize picture = drag_card_picture_size(width, height);
    const IPoint origin = drag_card_picture_origin(picture);
    const std::vector<std::uint8_t> resized =
        resize_image(pixels, width, height, 4, picture.width, picture.height, ResizeFilter::Triangle);
    for (std::uint32_t r = 0; r < picture.height; ++r) {
        const std::int32_t y = origin.y + static_cast<std::int32_t>(r);
        if (y < 0 || y >= DRAG_CARD_HEIGHT) continue;
        for (std::uint32_t c = 0; c < picture.width; ++c) {
            const std::int32_t x = origin.x + static_cast<std::int32_t>(c);
            if (x < 0 || x >= DRAG_CARD_WIDTH) continue;
            premultiply_pixels(&resized[(std::size_t{r} * picture.width + c) * 4],
                               &card[(std::size_t(y) * DRAG_CARD_WIDTH + x) * 4], 1);
        }
    }
    return card;
}

// ---- drag.log ------------------------------------------------------------------------

std::string drag_start_line(std::string_view path_utf8) { return "start_drag: path=" + std::string(path_utf8); }

std::string drag_preview_line(std::uintptr_t window) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "  custom preview hwnd=0x%llx", static_cast<unsigned long long>(window));
    return buf;
}

std::string drag_result_line(std::int32_t hr, std::uint32_t effect) {
    char buf[80];
    // The cast prints a negative hr in its usual hex form: -2147467259 becomes 0x80004005.
    std::snprintf(buf, sizeof buf, "  DoDragDrop: hr=HRESULT(0x%08X), effect=0x%x", static_cast<unsigned>(hr),
                  static_cast<unsigned>(effect));
    return buf;
}

std::string drag_set_data_line(std::uint32_t format, std::uint32_t aspect, std::uint32_t tymed, bool release) {
    char buf[120];
    std::snprintf(buf, sizeof buf, "  SetData: cf=0x%x aspect=%u tymed=%u frelease=%s", static_cast<unsigned>(format),
                  static_cast<unsigned>(aspect), static_cast<unsigned>(tymed), release ? "true" : "false");
    return buf;
}

void drag_log(std::string_view message) {
    const auto dir = toast_data_dir();
    if (!dir) return;
    append_toast_log(*dir / "drag.log", message);
}

}  // namespace zorvek
