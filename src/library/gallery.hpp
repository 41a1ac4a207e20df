// The right-edge gallery's portable core: which files it lists, thumbnail
// sizes, the carousel's layout and backdrop, and the window's animation and
// pointer input as a state machine with time and input handed in.
#pragma once
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "geometry.hpp"

namespace zorvek {

inline constexpr std::size_t GALLERY_MAX_ITEMS = 24;
inline constexpr std::uint32_t GALLERY_THUMB_MAX_WIDTH = 324;
inline constexpr std::uint32_t GALLERY_THUMB_MAX_HEIGHT = 208;
// 24 degrees between neighbouring thumbnails on the carousel.
inline constexpr float GALLERY_ITEM_ANGLE = 0.41887903f;
inline constexpr float GALLERY_MAX_ANGLE = 1.55f;
inline constexpr float GALLERY_RADIUS_X = 132.0f;
inline constexpr float GALLERY_SLOT_WIDTH = 162.0f;
inline constexpr float GALLERY_SLOT_HEIGHT = 104.0f;
inline constexpr std::int32_t GALLERY_WIDTH = 460;
inline constexpr float GALLERY_AXIS_X = 414.0f;
// Presses further left than this (axis 414 - radius 132 - half box 81 - margin 24) are ignored.
inline constexpr std::int32_t GALLERY_PRESS_MIN_X = 177;
inline constexpr std::uint64_t GALLERY_SLIDE_MS = 220;
inline constexpr std::uint32_t GALLERY_TICK_MS = 16;
// A press moves this far (in x or y) before it scrolls or drags.
inline constexpr std::int32_t GALLERY_DRAG_THRESHOLD = 4;
inline constexpr float GALLERY_DRAG_PIXELS_PER_RADIAN = 180.0f;

enum class GalleryPressMode : std::uint8_t { Idle = 0, Pressed = 1, Scrolling = 2, DraggingOut = 3 };

// Releases a platform thumbnail (the Win32 side deletes a DIB section); the
// portable core only moves it around.
struct ThumbnailDeleter {
    void (*release)(void*) = nullptr;
    void operator()(void* thumbnail) const {
        if (release) release(thumbnail);
    }
};
// Shared by the open gallery's items and the thumbnails kept between openings;
// the last owner releases it.
using ThumbnailHandle = std::shared_ptr<void>;

struct GalleryItem {
    std::filesystem::path path;
    ThumbnailHandle thumbnail;  // premultiplied 32-bit top-down DIB section
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// One thumbnail as drawn in the current frame, in client pixels.
struct CarouselSlot {
    std::uint64_t item_index = 0;
    float x = 0, y = 0;  // centre
    float width = 0, height = 0;
    float depth = 0;  // cosine of the slot's angle: 1 in front
    std::uint8_t alpha = 0;
};

struct GalleryState {
    std::optional<std::uint64_t> pressed_item;
    std::vector<GalleryItem> items;  // newest first
    std::int32_t press_x = 0, press_y = 0;
    std::uint64_t slide_start_ms = 0;
    float scroll = 0;  // within [gallery_min_scroll, 0]
    float velocity = 0;
    std::int32_t last_drag_y = 0;
    float axis_x = GALLERY_AXIS_X;
    float centre_y = 0;
    float radius_y = 0;
    std::int32_t target_x = 0, start_x = 0, current_x = 0;  // screen x of the window's left edge
    std::int32_t width = GALLERY_WIDTH, height = 0;
    bool button_was_down = true;  // so the press that opened the gallery does not close it
    bool escape_was_down = true;  // likewise for an Esc still held when it opened
    GalleryPressMode press_mode = GalleryPressMode::Idle;
};

// The rotation that brings the oldest of n items to the front.
float gallery_min_scroll(std::size_t item_count);

// ---- listing -------------------------------------------------------------------

struct GalleryListEntry {
    std::u16string name;  // as the folder listing gave it
    std::filesystem::path path;
    std::uint64_t write_time = 0;  // FILETIME as one count
    std::uint64_t size = 0;        // bytes, as the listing gave them
};

// "png" after ASCII lower-casing, as the part after the name's last dot;
// ".png" and ".." have no extension, and one that is not valid Unicode never matches.
bool is_gallery_file_name(std::u16string_view name);

// The PNG entries, newest first (stable for equal times), at most 24: the
// cut happens before any decoding.
std::vector<GalleryListEntry> pick_gallery_files(std::vector<GalleryListEntry> entries);

struct PixelSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    friend bool operator==(const PixelSize&, const PixelSize&) = default;
};

// Fits an image into 324 x 208 keeping its aspect ratio, never enlarging.
PixelSize gallery_thumbnail_size(std::uint32_t width, std::uint32_t height);

// Resizes straight-alpha 4-byte pixels (any channel order) to `size` with the
// triangle filter and premultiplies them; rows go to `dst` with `dst_stride`.
void make_gallery_thumbnail(const std::uint8_t* src, std::uint32_t width, std::uint32_t height, PixelSize size,
                            std::uint8_t* dst, std::size_t dst_stride);

// ---- decoding and the thumbnails kept between openings -------------------------

// Sources of more pixels than this are decoded straight to the thumbnail's
// size by the codec's own (linear) scaler; smaller ones are decoded whole and
// reduced with the triangle filter.
inline constexpr std::uint64_t GALLERY_FULL_DECODE_MAX_PIXELS = 16'777'216;

struct GalleryDecodePlan {
    bool scaled = false;  // straight to the thumbnail's size
    PixelSize thumbnail;
    // Bytes the decode may hold at its peak, the codec's own included; a sum
    // too large for 64 bits stays at the largest value rather than wrapping.
    std::uint64_t memory = 0;
};

// How an image of width x height is made a thumbnail, and the memory that
// takes; a codec is taken to hold the whole image at `codec_bytes_per_pixel`
// (at least 4) while it decodes.
GalleryDecodePlan plan_gallery_decode(std::uint32_t width, std::uint32_t height, std::uint32_t codec_bytes_per_pixel);

// Shares memory among the decodes that run at once: each reserves what its
// plan needs before it starts and gives it back when done. A decode waits
// while the others hold too much; one alone always starts.
class GalleryDecodeBudget {
public:
    explicit GalleryDecodeBudget(std::uint64_t capacity) : capacity_(capacity) {}
    GalleryDecodeBudget(const GalleryDecodeBudget&) = delete;
    GalleryDecodeBudget& operator=(const GalleryDecodeBudget&) = delete;

    // Waits until `bytes` fit beside what the running decodes hold, or none runs.
    void reserve(std::uint64_t bytes);
    void release(std::uint64_t bytes);

private:
    std::mutex lock_;  // guards reserved_ and running_
    std::condition_variable released_;
    const std::uint64_t capacity_;
    std::uint64_t reserved_ = 0;
    std::size_t running_ = 0;
};

// The budget of one loading: half the free physical memory, at most 512 MiB.
std::uint64_t gallery_decode_capacity(std::uint64_t free_physical_bytes);

// One decoded thumbnail; `bitmap` is null when the file could not be made one.
struct GalleryThumbnail {
    ThumbnailHandle bitmap;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// What the machine has, read once per loading.
struct GalleryMemoryLimits {
    std::uint64_t total_physical = 0;
    std::uint64_t free_virtual = 0;
    std::uint64_t free_physical = 0;
};

// Runs one file's `decode` under the shared budget: none, without reserving,
// when the plan needs more memory than the machine has at all; otherwise the
// plan's memory is reserved first and given back however `decode` ends, a
// thrown exception (which goes on to the caller) included.
GalleryThumbnail decode_within_budget(const GalleryDecodePlan& plan, const GalleryMemoryLimits& limits,
                                      GalleryDecodeBudget& budget, const std::function<GalleryThumbnail()>& decode);

// The thumbnails of the files last listed, kept between openings and reloads
// under the path, size and last-write time they were made from: a file
// changed in any of them is decoded again, an unchanged one never. A file
// that could not be made a thumbnail is noted the same way, so the reloads
// of one opening leave it be, until forget_failures (at the next opening)
// lets it be tried again. Main thread only.
class GalleryThumbnailCache {
public:
    // Decodes the files given, one thumbnail each, in their order.
    using Decode = std::function<std::vector<GalleryThumbnail>(const std::vector<GalleryListEntry>& files)>;

    // The items of `files` (as picked: newest first), decoding only those not
    // kept; afterwards exactly these files are kept.
    std::vector<GalleryItem> items_for(const std::vector<GalleryListEntry>& files, const Decode& decode);
    // Keeps a thumbnail made without decoding (a snip from its own pixels)
    // for that file, in place of any kept for its path.
    void keep(const GalleryListEntry& file, GalleryThumbnail thumbnail);
    // Drops the notes of files that could not be made thumbnails: a file held
    // open by another program, or read while memory was short, may be read now.
    void forget_failures();
    void clear() { kept_.clear(); }
    std::size_t size() const { return kept_.size(); }

private:
    struct Kept {
        GalleryListEntry file;
        GalleryThumbnail thumbnail;
    };
    std::vector<Kept> kept_;
};

// ---- placement, layout and backdrop ------------------------------------------

struct GalleryPlacement {
    std::int32_t start_x = 0;   // just beyond the work area
    std::int32_t target_x = 0;  // where the slide-in ends
    std::int32_t y = 0;
    std::int32_t height = 0;
    float centre_y = 0;
    float radius_y = 0;
    friend bool operator==(const GalleryPlacement&, const GalleryPlacement&) = default;
};

// The window's place on the primary work area, centred on the edge tab when it exists.
GalleryPlacement place_gallery(const IRect& work, const std::optional<IRect>& tab_window);

// A freshly opened gallery's state: sliding in from `start_x` since `now_ms`.
GalleryState new_gallery_state(std::vector<GalleryItem> items, const GalleryPlacement& placement,
                               std::uint64_t now_ms);

// The thumbnails drawn for the current rotation, far to near.
std::vector<CarouselSlot> layout_gallery_carousel(const GalleryState& state);

// The backdrop's radius: the half disc stays 6 pixels inside the window.
float gallery_backdrop_radius(std::int32_t height, float centre_y);

// Draws the translucent half disc into a cleared premultiplied BGRA frame of
// width x height (rows `stride` bytes apart).
void draw_gallery_backdrop(std::uint8_t* frame, std::size_t stride, std::int32_t width, std::int32_t height,
                           float centre_y);

// The destination rectangle of a slot's thumbnail in the frame.
IRect carousel_slot_rect(const CarouselSlot& slot);

// ---- animation and input ---------------------------------------------------------

struct GalleryTick {
    bool moved = false;   // current_x changed: move the window
    bool redraw = false;  // draw a new frame
};

// One 16 ms tick: the slide-in, then coasting or snapping to the nearest thumbnail.
GalleryTick gallery_tick(GalleryState& state, std::uint64_t now_ms);

// Notes the left button's state at a tick; true when a press began while
// nothing else was pressed, which closes the gallery if it lies outside.
bool gallery_press_began(GalleryState& state, bool button_down);

// Notes the Esc key's state at a tick; true when it went down, which closes
// the gallery: the gallery never takes the keyboard focus, so it watches the key.
bool gallery_escape_pressed(GalleryState& state, bool escape_down);

// The thumbnail under client point (x, y): the nearest one on top.
std::optional<std::uint64_t> gallery_hit_test(const GalleryState& state, std::int32_t x, std::int32_t y);

// A left-button press; false when it lies left of the carousel and is ignored.
bool gallery_press(GalleryState& state, std::int32_t x, std::int32_t y);

struct GalleryMove {
    bool redraw = false;
    std::optional<std::filesystem::path> drag_out;  // start dragging this file
};
GalleryMove gallery_move(GalleryState& state, std::int32_t x, std::int32_t y);

// The release of the left button: the file to open when the press stayed a click.
std::optional<std::filesystem::path> gallery_release(GalleryState& state);

// A reload: the new items in place of the old, the newest in front and the
// carousel at rest. A running press keeps its file wherever it now stands; a
// press whose file left the list opens and drags nothing.
void reload_gallery_items(GalleryState& state, std::vector<GalleryItem> items);

// A wheel turn of `delta` (120 per notch, positive away from the user).
void gallery_wheel(GalleryState& state, std::int16_t delta);

}  // namespace zorvek
