/*
 * Turns a folder listing into a ranked set of thumbnails and runs a rotating carousel over them as
 * plain state changes, with the clock, pointer and decoder supplied by the caller. The listing is
 * filtered and cut first, then matched against the kept thumbnails so that only new or changed
 * files reach the decoder, whose memory can be bounded by a shared budget. The resulting items go
 * into a GalleryState, which the press, move, release, wheel, reload and tick functions change in
 * place. Drawing and hit testing both derive from the same layout of that state, so a click lands
 * on what was drawn.
 */
#include "library/gallery.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "editor/units.hpp"
#include "base/imageops.hpp"
#include "base/text.hpp"

namespace zorvek {

// Item k stands at angle k * GALLERY_ITEM_ANGLE + scroll, so the last item reaches the front at a
// negative scroll: with 24 items, 23 * -0.41887903, about -9.63. The test for zero keeps
// item_count - 1 from wrapping to a huge unsigned value.
float gallery_min_scroll(std::size_t item_count) {
    return item_count == 0 ? 0.0f : static_cast<float>(item_count - 1) * -GALLERY_ITEM_ANGLE;
}

namespace {

float clamp_scroll(float scroll, std::size_t item_count) {
    return std::clamp(scroll, gallery_min_scroll(item_count), 0.0f);
}

// Turns the carousel by d; at either end it stops there and stops coasting.
// True when it stayed inside the range.
bool turn_within_range(GalleryState& state, float d) {
    state.scroll += d;
    const float min_scroll = gallery_min_scroll(state.items.size());
    if (state.scroll >= min_scroll && state.scroll <= 0.0f) return true;
    // Velocity is cleared along with the clamp; otherwise the next tick would push against the
    // same end again and keep asking for redraws.
    state.scroll = state.scroll < min_scroll ? min_scroll : 0.0f;
    state.velocity = 0;
    return false;
}

}  // namespace

// ---- listing -------------------------------------------------------------------

bool is_gallery_file_name(std::u16string_view name) {
    // "a.b.PNG" yields "PNG" and passes, while "name." yields an empty extension and fails the
    // length test. The length counts UTF-8 bytes.
    const std::size_t dot = name.rfind(u'.');
    if (dot == std::u16string_view::npos || dot == 0) return false;
    const std::optional<std::string> ext = utf16_to_utf8(name.substr(dot + 1));
    if (!ext || ext->size() != 3) return false;
    std::string lower = *ext;
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower == "png";
}

std::vector<GalleryListEntry> pick_gallery_files(std::vector<GalleryListEntry> entries) {
    // The filter runs before the cut, so other files cannot use up the places of PNG files, and
    // the sort runs before it too, so what is dropped is the oldest.
    std::erase_if(entries, [](const GalleryListEntry& e) { return !is_gallery_file_name(e.name); });
    std::stable_sort(entries.begin(), entries.end(),
                     [](const GalleryListEntry& a, const GalleryListEntry& b) { return a.write_time > b.write_time; });
    if (entries.size() > GALLERY_MAX_ITEMS) entries.resize(GALLERY_MAX_ITEMS);
    return entries;
}

PixelSize gallery_thumbnail_size(std::uint32_t width, std::uint32_t height) {
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    // The smaller of the two ratios wins so that both sides fit: 1296 x 416 gives 0.25 and 0.5,
    // hence 324 x 104. A zero side divides to infinity, which the cap at 1 absorbs, and the result
    // is still at least one pixel each way.
    float s = static_cast<float>(GALLERY_THUMB_MAX_WIDTH) / w;
    const float sh = static_cast<float>(GALLERY_THUMB_MAX_HEIGHT) / h;
    if (sh < s || std::isnan(s)) s = sh;
    s = std::min(s, 1.0f);
    // At least 1 and at most 324 by 208: the truncation cannot go negative.
    return {static_cast<std::uint32_t>(trunc_i32(std::max(w * s, 1.0f))),
            static_cast<std::uint32_t>(trunc_i32(std::max(h * s, 1.0f)))};
}

void make_gallery_thumbnail(const std::uint8_t* src, std::uint32_t width, std::uint32_t height, PixelSize size,
                            std::uint8_t* dst, std::size_t dst_stride) {
    struct Target {
        std::uint8_t* dst;
        std::size_t stride;
        std::uint32_t width;
    } target{dst, dst_stride, size.width};
    // Rows are scaled with straight alpha and premultiplied only as each finished row arrives. The
    // callback captures nothing and gets its destination through ctx; dst must hold size.height
    // rows, dst_stride bytes apart.
    resize_rows(src, width, height, 4, size.width, size.height, ResizeFilter::Triangle,
                [](void* ctx, std::uint32_t y, const std::uint8_t* row) {
                    auto* t = static_cast<Target*>(ctx);
                    premultiply_pixels(row, t->dst + std::size_t{y} * t->stride, t->width);
                },
                &target);
}

// ---- decoding and the thumbnails kept between openings -------------------------

namespace {

// Saturating: a header's sides multiply past 64 bits (2^31 - 1 squared at 8
// bytes a pixel), and a wrapped estimate would pass every memory check.
std::uint64_t saturating_mul(std::uint64_t a, std::uint64_t b) {
    // The overflow test divides instead of multiplying, since the product itself would already
    // have wrapped; a zero `a` is handled first to avoid dividing by it.
    return a != 0 && b > UINT64_MAX / a ? UINT64_MAX : a * b;
}
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) { return b > UINT64_MAX - a ? UINT64_MAX : a + b; }

}  // namespace

GalleryDecodePlan plan_gallery_decode(std::uint32_t width, std::uint32_t height, std::uint32_t codec_bytes_per_pixel) {
    GalleryDecodePlan plan;
    const std::uint64_t pixels = std::uint64_t{width} * height;
    // The limit is inclusive: 4096 x 4096 is exactly 16,777,216 pixels and is still decoded whole.
    plan.scaled = pixels > GALLERY_FULL_DECODE_MAX_PIXELS;
    plan.thumbnail = gallery_thumbnail_size(width, height);
    const std::uint64_t codec = saturating_mul(pixels, std::max<std::uint64_t>(codec_bytes_per_pixel, 4));
    // Row buffers: a few source rows and the thumbnail, generously.
    const std::uint64_t rows = std::uint64_t{width} * 4 * 128 + std::uint64_t{plan.thumbnail.width} * plan.thumbnail.height * 8;
    // A whole decode adds a second full image at 4 bytes a pixel to the codec's own. For 4096 x
    // 4096 at 4 bytes that is 64 + 64 MiB plus about 2.3 MiB of row buffers; a scaled decode
    // leaves out the second 64.
    plan.memory = saturating_add(saturating_add(codec, rows), plan.scaled ? 0 : saturating_mul(pixels, 4));
    return plan;
}

void GalleryDecodeBudget::reserve(std::uint64_t bytes) {
    std::unique_lock guard(lock_);
    // When nothing runs, any size is admitted, or a decode larger than the capacity would wait
    // forever. Testing bytes against capacity_ first keeps the subtraction from wrapping. With 512
    // MiB and decodes of 130 MiB, three run together and the fourth waits.
    released_.wait(guard, [&] { return running_ == 0 || (bytes <= capacity_ && reserved_ <= capacity_ - bytes); });
    reserved_ += bytes;
    ++running_;
}

void GalleryDecodeBudget::release(std::uint64_t bytes) {
    {
        std::lock_guard guard(lock_);
        reserved_ -= std::min(bytes, reserved_);
        if (running_ > 0) --running_;
    }
    // All waiters are woken because they ask for different amounts: a single woken one might still
    // not fit while another would.
    released_.notify_all();
}

std::uint64_t gallery_decode_capacity(std::uint64_t free_physical_bytes) {
    // 600 MiB free gives a budget of 300 MiB, and from 1 GiB upward it stays at 512 MiB. A
    // capacity of zero still works, as reserve then lets decodes that need memory run one at a
    // time.
    return std::min<std::uint64_t>(free_physical_bytes / 2, std::uint64_t{512} << 20);
}

GalleryThumbnail decode_within_budget(const GalleryDecodePlan& plan, const GalleryMemoryLimits& limits,
                                      GalleryDecodeBudget& budget, const std::function<GalleryThumbnail()>& decode) {
    if (plan.memory > limits.total_physical || plan.memory > limits.free_virtual) return {};
    budget.reserve(plan.memory);
    // Built only after reserve has returned, so its destructor gives back exactly what was taken,
    // and the early return above gives back nothing.
    struct Release {
        GalleryDecodeBudget& budget;
        std::uint64_t bytes;
        ~Release() { budget.release(bytes); }
    } release{budget, plan.memory};
    return decode();
}

std::vector<GalleryItem> GalleryThumbnailCache::items_for(const std::vector<GalleryListEntry>& files,
                                                          const Decode& decode) {
    const auto same_file = [](const GalleryListEntry& a, const GalleryListEntry& b) {
        return a.path == b.path && a.size == b.size && a.write_time == b.write_time;
    };
    std::vector<Kept> next;
    next.reserve(files.size());
    std::vector<GalleryListEntry> missing;
    std::vector<std::size_t> missing_at;
    for (const GalleryListEntry& file : files) {
        const auto kept = std::find_if(kept_.begin(), kept_.end(), [&](const Kept& k) { return same_file(k.file, file); });
        if (kept != kept_.end()) {
            next.push_back({file, kept->thumbnail});
        } else {
            // Remembers which place in `next` the decoded thumbnail belongs to. With files A, B, C
            // and only B kept, `missing` is A, C and `missing_at` is 0, 2, so the order of `files`
            // survives.
            missing_at.push_back(next.size());
            missing.push_back(file);
            next.push_back({file, {}});
        }
    }
    if (!missing.empty()) {
        std::vector<GalleryThumbnail> decoded = decode(missing);
        // If decode returns fewer thumbnails than asked for, the remaining placeholders keep a
        // null bitmap and count as failures.
        for (std::size_t i = 0; i < missing.size() && i < decoded.size(); ++i)
            next[missing_at[i]].thumbnail = std::move(decoded[i]);
    }
    // Replaced only after decode has returned, so an exception from it leaves the earlier
    // thumbnails in place. Failures stay in kept_ but are left out of the items below.
    kept_ = std::move(next);
    std::vector<GalleryItem> items;
    for (const Kept& k : kept_)
        if (k.thumbnail.bitmap) items.push_back({k.file.path, k.thumbnail.bitmap, k.thumbnail.width, k.thumbnail.height});
    return items;
}

void GalleryThumbnailCache::keep(const GalleryListEntry& file, GalleryThumbnail thumbnail) {
    // Matches by path alone, unlike items_for, so an older version of the file cannot remain
    // beside the new one. If the entry's size or time differs from the next listing, items_for
    // decodes the file again.
    std::erase_if(kept_, [&](const Kept& k) { return k.file.path == file.path; });
    kept_.push_back({file, std::move(thumbnail)});
}

void GalleryThumbnailCache::forget_failures() {
    std::erase_if(kept_, [](const Kept& k) { return !k.thumbnail.bitmap; });
}

// ---- placement, layout and backdrop ------------------------------------------

GalleryPlacement place_gallery(const IRect& work, const std::optional<IRect>& tab_window) {
    GalleryPlacement p;
    p.height = trunc_i32(static_cast<float>(std::int64_t{work.bottom} - work.top) * 0.7f);
    const IRect& centre_on = tab_window ? *tab_window : work;
    const std::int32_t cy = static_cast<std::int32_t>((std::int64_t{centre_on.top} + centre_on.bottom) / 2);
    const std::int32_t half = p.height / 2;
    // The window is shifted, not shrunk, to stay in the work area. With a work area from 0 to 1000
    // the height is 700; a tab centred at 900 would put y at 550, so it becomes 300. centre_y is
    // then 600, keeping the carousel level with the tab rather than the window's middle.
    std::int32_t y = std::max(cy - half, work.top);
    if (std::int64_t{y} + p.height > work.bottom) y = work.bottom - p.height;
    p.y = y;
    p.centre_y = static_cast<float>(cy - y);
    // Never below 120, and without a jump at the switch: a half height of 156 would give 120 by
    // the formula as well.
    p.radius_y = half < 157 ? 120.0f : static_cast<float>(half - 36);
    p.target_x = work.right - GALLERY_WIDTH;
    p.start_x = work.right;
    return p;
}

GalleryState new_gallery_state(std::vector<GalleryItem> items, const GalleryPlacement& placement,
                               std::uint64_t now_ms) {
    GalleryState s;
    s.items = std::move(items);
    s.slide_start_ms = now_ms;
    s.centre_y = placement.centre_y;
    s.radius_y = placement.radius_y;
    s.target_x = placement.target_x;
    s.start_x = placement.start_x;
    // Starting away from target_x is what makes gallery_tick run the slide.
    s.current_x = placement.start_x;
    s.height = placement.height;
    return s;
}

std::vector<CarouselSlot> layout_gallery_carousel(const GalleryState& state) {
    std::vector<CarouselSlot> slots;
    for (std::size_t k = 0; k < state.items.size(); ++k) {
        const float angle = static_cast<float>(k) * GALLERY_ITEM_ANGLE + state.scroll;
        // The limit lies just under a quarter turn, so the cosine stays positive and `b` runs from
        // about 0.51 at the sides to 1 in front. That gives alpha 174 to 255 and a scale of about
        // 0.73 to 1.
        if (std::fabs(angle) > GALLERY_MAX_ANGLE) continue;
        const float c = std::cos(angle);
        const float s = std::sin(angle);
        const float b = (c + 1.0f) / 2.0f;
        CarouselSlot slot;
        slot.item_index = k;
        slot.x = state.axis_x - GALLERY_RADIUS_X * c;
        slot.y = state.centre_y + state.radius_y * s;
        slot.alpha = static_cast<std::uint8_t>(std::clamp(std::pow(b, 1.2f) * 145.0f + 110.0f, 0.0f, 255.0f));
        const float scale = std::pow(b, 1.4f) * 0.45f + 0.55f;
        const float box_w = GALLERY_SLOT_WIDTH * scale;
        const float box_h = GALLERY_SLOT_HEIGHT * scale;
        const GalleryItem& item = state.items[k];
        // Needs a non-zero item height. A 324 x 104 thumbnail has aspect 3.12, wider than the 162
        // x 104 front box, so it becomes 162 x 52.
        const float aspect = static_cast<float>(item.width) / static_cast<float>(item.height);
        if (box_w / box_h > aspect) {
            slot.width = box_h * aspect;
            slot.height = box_h;
        } else {
            slot.width = box_w;
            slot.height = box_w / aspect;
        }
        slot.depth = c;
        slots.push_back(slot);
    }
    // Nearer thumbnails must come later so that drawing in order paints them over the farther
    // ones.
    std::stable_sort(slots.begin(), slots.end(),
                     [](const CarouselSlot& a, const CarouselSlot& b) { return a.depth < b.depth; });
    return slots;
}

float gallery_backdrop_radius(std::int32_t height, float centre_y) {
    const float h = static_cast<float>(height);
    // The smallest limit wins: height 700 with centre 350 gives 339.5, but with centre 600 only
    // 94. A very small window can give a negative radius, on which draw_gallery_backdrop draws
    // nothing.
    return std::min({0.485f * h, 456.0f, centre_y - 6.0f, h - centre_y - 6.0f});
}

void draw_gallery_backdrop(std::uint8_t* frame, std::size_t stride, std::int32_t width, std::int32_t height,
                           float centre_y) {
    if (width <= 0 || height <= 0) return;
    const float radius = gallery_backdrop_radius(height, centre_y);
    if (!(radius > 0.0f)) return;
    const float r2 = radius * radius;
    const float edge_x = static_cast<float>(GALLERY_WIDTH);
    for (std::int32_t py = 0; py < height; ++py) {
        const float dy = static_cast<float>(py) + 0.5f - centre_y;
        const float row_r2 = r2 - dy * dy;
        if (row_r2 < 0.0f) continue;
        // Only the columns that can lie inside the disc; each is still tested exactly below.
        const std::int32_t first =
            std::clamp(static_cast<std::int32_t>(std::floor(edge_x - std::sqrt(row_r2) - 1.0f)), 0, width);
        std::uint8_t* row = frame + std::size_t(py) * stride;
        for (std::int32_t px = first; px < width; ++px) {
            const float dx = static_cast<float>(px) + 0.5f - edge_x;
            const float d2 = dx * dx + dy * dy;
            if (d2 > r2) continue;
            // Distance inward from the rim. The outermost pixel fades in through `coverage`, and
            // `base` falls from 217 at the rim to 122 at 8 pixels in: r = 1 gives alpha 205, r =
            // 0.5 gives 105.
            const float r = radius - std::sqrt(d2);
            const float coverage = std::min(1.0f, std::max(0.0f, r));
            if (coverage <= 0.0f) continue;
            const float base = r < 8.0f ? 122.0f + (8.0f - r) * 0.125f * 95.0f : 122.0f;
            const unsigned a = static_cast<unsigned>(std::min(coverage * base, 245.0f));
            std::uint8_t* p = row + std::size_t(px) * 4;
            // Each colour is scaled by alpha, as a premultiplied frame requires: alpha 122 stores
            // 120, 110, 105.
            p[0] = static_cast<std::uint8_t>(a * 252 / 255);
            p[1] = static_cast<std::uint8_t>(a * 232 / 255);
            p[2] = static_cast<std::uint8_t>(a * 220 / 255);
            p[3] = static_cast<std::uint8_t>(a);
        }
    }
}

IRect carousel_slot_rect(const CarouselSlot& slot) {
    const std::int32_t left = trunc_i32(slot.x - slot.width / 2.0f);
    const std::int32_t top = trunc_i32(slot.y - slot.height / 2.0f);
    // The size is truncated apart from the position, so a thumbnail does not change size by a
    // pixel as its centre moves by fractions.
    const std::int32_t w = trunc_i32(std::max(slot.width, 1.0f));
    const std::int32_t h = trunc_i32(std::max(slot.height, 1.0f));
    return {left, top, left + w, top + h};
}

// ---- animation and input ---------------------------------------------------------

GalleryTick gallery_tick(GalleryState& state, std::uint64_t now_ms) {
    GalleryTick tick;
    if (state.current_x != state.target_x) {
        const std::uint64_t elapsed = now_ms >= state.slide_start_ms ? now_ms - state.slide_start_ms : 0;
        const float t = std::min(static_cast<float>(elapsed) / static_cast<float>(GALLERY_SLIDE_MS), 1.0f);
        const float rest = 1.0f - t;
        // A cubic ease-out driven by elapsed time, so late ticks catch up. Halfway, at 110 ms,
        // 0.875 of the way is covered: from 1920 to 1460 the window stands at 1517. At t = 1 it
        // lands on target_x, which ends the slide.
        const float eased = 1.0f - rest * rest * rest;
        state.current_x = trunc_i32(static_cast<float>(state.start_x) +
                                       static_cast<float>(state.target_x - state.start_x) * eased);
        tick.moved = tick.redraw = true;
    }
    // While the pointer holds the carousel, coasting or snapping would pull against it; the slide
    // above still goes on.
    if (state.press_mode == GalleryPressMode::Scrolling) return tick;
    const float min_scroll = gallery_min_scroll(state.items.size());
    if (std::fabs(state.velocity) > 0.0008f) {
        if (turn_within_range(state, state.velocity)) state.velocity *= 0.92f;
        tick.redraw = true;
    } else {
        const float target =
            std::clamp(std::round(state.scroll / GALLERY_ITEM_ANGLE) * GALLERY_ITEM_ANGLE, min_scroll, 0.0f);
        const float d = target - state.scroll;
        if (std::fabs(d) > 0.0005f) {
            // Closes 18% of the gap per tick. From -1.0 the nearest stop is -0.838, so the first
            // step is about 0.029.
            state.scroll += 0.18f * d;
            tick.redraw = true;
        }
    }
    return tick;
}

bool gallery_press_began(GalleryState& state, bool button_down) {
    // The state is recorded on every call, even when the answer is false, so skipping ticks could
    // miss or misjudge a press.
    const bool was_down = std::exchange(state.button_was_down, button_down);
    return button_down && !was_down && state.press_mode == GalleryPressMode::Idle;
}

bool gallery_escape_pressed(GalleryState& state, bool escape_down) {
    const bool was_down = std::exchange(state.escape_was_down, escape_down);
    return escape_down && !was_down;
}

std::optional<std::uint64_t> gallery_hit_test(const GalleryState& state, std::int32_t x, std::int32_t y) {
    const float fx = static_cast<float>(x);
    const float fy = static_cast<float>(y);
    std::optional<CarouselSlot> best;
    for (const CarouselSlot& slot : layout_gallery_carousel(state)) {
        const float left = slot.x - slot.width / 2.0f;
        const float top = slot.y - slot.height / 2.0f;
        if (fx < left || fx >= slot.x + slot.width / 2.0f || fy < top || fy >= slot.y + slot.height / 2.0f) continue;
        if (!best || slot.depth > best->depth) best = slot;
    }
    if (!best) return std::nullopt;
    return best->item_index;
}

bool gallery_press(GalleryState& state, std::int32_t x, std::int32_t y) {
    if (x < GALLERY_PRESS_MIN_X) return false;
    state.press_x = x;
    state.press_y = y;
    state.last_drag_y = y;
    // Pressing stops a coasting carousel. A press on a thumbnail waits to learn whether it is a
    // click or a drag, while one beside them scrolls at once.
    state.velocity = 0;
    state.pressed_item = gallery_hit_test(state, x, y);
    state.press_mode = state.pressed_item ? GalleryPressMode::Pressed : GalleryPressMode::Scrolling;
    return true;
}

GalleryMove gallery_move(GalleryState& state, std::int32_t x, std::int32_t y) {
    GalleryMove move;
    if (state.press_mode == GalleryPressMode::Scrolling) {
        const float d = static_cast<float>(y - state.last_drag_y) / GALLERY_DRAG_PIXELS_PER_RADIAN;
        state.last_drag_y = y;
        // The last movement becomes the speed, so the carousel coasts on after release: 18 pixels
        // turn it by 0.1 radian.
        if (turn_within_range(state, d)) state.velocity = d;
        move.redraw = true;
    } else if (state.press_mode == GalleryPressMode::Pressed) {
        const std::int32_t dx = std::abs(x - state.press_x);
        const std::int32_t dy = std::abs(y - state.press_y);
        if (dx < GALLERY_DRAG_THRESHOLD && dy < GALLERY_DRAG_THRESHOLD) return move;
        // Mostly vertical movement scrolls; horizontal movement and ties drag the file out, so (3,
        // 5) scrolls and (5, 5) drags.
        if (dy > dx) {
            state.press_mode = GalleryPressMode::Scrolling;
            // Measured from the press point, so the pixels spent reaching the threshold still
            // count.
            const float d = static_cast<float>(y - state.press_y) / GALLERY_DRAG_PIXELS_PER_RADIAN;
            state.scroll = clamp_scroll(state.scroll + d, state.items.size());
            state.velocity = d;
            state.last_drag_y = y;
            move.redraw = true;
        } else if (state.pressed_item && *state.pressed_item < state.items.size()) {
            move.drag_out = state.items[*state.pressed_item].path;
            state.press_mode = GalleryPressMode::DraggingOut;
        } else {
            // The list was reloaded under the press and lost the item: nothing to drag.
            state.press_mode = GalleryPressMode::Idle;
        }
    }
    return move;
}

std::optional<std::filesystem::path> gallery_release(GalleryState& state) {
    std::optional<std::filesystem::path> open;
    if (state.press_mode == GalleryPressMode::Pressed && state.pressed_item &&
        *state.pressed_item < state.items.size())
        open = state.items[*state.pressed_item].path;
    // Velocity is left alone, so a scroll that ends here coasts from the next tick.
    state.press_mode = GalleryPressMode::Idle;
    return open;
}

void reload_gallery_items(GalleryState& state, std::vector<GalleryItem> items) {
    // The pressed index refers to the old list, so its path must be looked up before state.items
    // is replaced below.
    if (state.pressed_item) {
        std::optional<std::uint64_t> moved;
        if (*state.pressed_item < state.items.size()) {
            const std::filesystem::path& pressed = state.items[*state.pressed_item].path;
            for (std::size_t i = 0; i < items.size() && !moved; ++i)
                if (items[i].path == pressed) moved = i;
        }
        state.pressed_item = moved;
        // A click or drag of a file that is gone does nothing.
        if (!moved && state.press_mode == GalleryPressMode::Pressed) state.press_mode = GalleryPressMode::Idle;
    }
    state.items = std::move(items);
    state.scroll = 0;
    state.velocity = 0;
}

void gallery_wheel(GalleryState& state, std::int16_t delta) {
    const float d = static_cast<float>(delta) / 120.0f * 0.28f;
    state.scroll = clamp_scroll(state.scroll + d, state.items.size());
    // One notch turns 0.28 radian at once and starts a coast of 0.112 per tick, which decays over
    // about 1.4 radians more: some four thumbnails in all, unless an end comes first.
    state.velocity = 0.4f * d;
}

}  // namespace zorvek
