/*
 * Shows a folder's PNG files as a carousel in a layered window and turns presses, drags and wheel
 * turns into changes of its state. Loader threads decode under a shared memory budget, a cache
 * keeps the resulting premultiplied thumbnails, and each frame blends them over a backdrop drawn
 * once. A timer drives the animation and polls mouse and Escape, because the window is shown
 * without taking the focus. Opening an item takes two steps: the window procedure stores the path
 * and posts a message, then the main loop's handler closes the gallery and starts the editor.
 */
#include "library/gallery_win.hpp"

#include <wincodec.h>
#include <windowsx.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <functional>
#include <system_error>
#include <thread>
#include <utility>

#include "shell/app_win.hpp"
#include "library/drag_source_win.hpp"
#include "editor/units.hpp"
#include "base/handles_win.hpp"
#include "base/imagefile_win.hpp"
#include "library/layered_win.hpp"
#include "library/png_header.hpp"
#include "library/sentinel_win.hpp"
#include "capture/snip_win.hpp"
#include "base/text.hpp"

namespace zorvek {

// Raised once window and backdrop are ready and lowered after the window is destroyed, so it
// trails `gallery` slightly at both ends; refresh_gallery tests both.
std::atomic<bool> gallery_open{false};
std::optional<std::filesystem::path> gallery_open_request;

std::uint64_t now_unix_ms() {
    FILETIME ft;
    GetSystemTimePreciseAsFileTime(&ft);
    const std::uint64_t t = (std::uint64_t{ft.dwHighDateTime} << 32) | ft.dwLowDateTime;
    // FILETIME counts 100 ns ticks from 1601, and this is its value at 1970-01-01. Testing before
    // subtracting keeps the unsigned difference from wrapping; 25'000 ticks past the epoch give 2
    // ms, the rest is cut off.
    constexpr std::uint64_t UNIX_EPOCH = 116'444'736'000'000'000;
    return t < UNIX_EPOCH ? 0 : (t - UNIX_EPOCH) / 10'000;
}

// ---- loading ---------------------------------------------------------------------

namespace {

void delete_thumbnail(void* thumbnail) { DeleteObject(static_cast<HBITMAP>(thumbnail)); }

// Returns whatever the folder holds, subfolders and dot entries included, as attributes are not
// looked at; choosing is left to pick_gallery_files. A folder that cannot be opened gives an empty
// list.
std::vector<GalleryListEntry> list_folder(const std::filesystem::path& folder) {
    std::vector<GalleryListEntry> entries;
    WIN32_FIND_DATAW found;
    const std::wstring pattern = (folder / L"*").wstring();
    HANDLE find = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr,
                                   FIND_FIRST_EX_LARGE_FETCH);
    if (find == INVALID_HANDLE_VALUE) return entries;
    do {
        const std::u16string name(reinterpret_cast<const char16_t*>(found.cFileName));
        // keep_snip_thumbnail joins the halves of time and size the same way; the two must agree,
        // or a kept thumbnail would not match its file in the next listing.
        const std::uint64_t written =
            (std::uint64_t{found.ftLastWriteTime.dwHighDateTime} << 32) | found.ftLastWriteTime.dwLowDateTime;
        const std::uint64_t size = (std::uint64_t{found.nFileSizeHigh} << 32) | found.nFileSizeLow;
        entries.push_back({name, folder / found.cFileName, written, size});
    } while (FindNextFileW(find, &found));
    FindClose(find);
    return entries;
}

// The header a PNG file begins with; none when it cannot be read or is no PNG.
std::optional<PngHeader> read_png_header_of(const std::filesystem::path& path) {
    // Sharing read, write and delete lets the open succeed while another program still holds the
    // file for writing, and does not block a rename or delete meanwhile.
    UniqueFile file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return std::nullopt;
    char bytes[PNG_HEADER_BYTES];
    DWORD got = 0;
    if (!ReadFile(file.get(), bytes, sizeof bytes, &got, nullptr)) return std::nullopt;
    // A file shorter than the header leaves the end of `bytes` unset, so the view covers just the
    // `got` bytes that were read.
    return read_png_header(std::string_view(bytes, got));
}

// Decodes the file straight to width x height with the codec's linear scaler,
// handing the scaler one row at a time: the scaler reads only the source rows
// that row needs, so no full-size copy of the image is made here. Straight
// BGRA, rows top-down.
std::optional<Bitmap> decode_scaled(const std::filesystem::path& path, std::uint32_t width, std::uint32_t height) {
    // Needs COM on the calling thread: run_on_loader_threads initialises it for its helpers, and
    // the caller's own thread must already have it.
    ComPtr<IWICImagingFactory> factory;
    if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                factory.put_void())))
        return std::nullopt;
    ComPtr<IWICStream> stream;
    ComPtr<IWICBitmapDecoder> decoder;
    if (FAILED(factory->CreateStream(stream.put())) || FAILED(stream->InitializeFromFilename(path.c_str(), GENERIC_READ)) ||
        FAILED(factory->CreateDecoder(GUID_ContainerFormatPng, nullptr, decoder.put())) ||
        FAILED(decoder->Initialize(stream.get(), WICDecodeMetadataCacheOnDemand)))
        return std::nullopt;
    ComPtr<IWICBitmapFrameDecode> frame;
    ComPtr<IWICFormatConverter> converter;
    ComPtr<IWICBitmapScaler> scaler;
    // Converting comes before scaling, so that the scaler blends real colours rather than palette
    // indices and delivers the four bytes a pixel that `stride` counts on.
    if (FAILED(decoder->GetFrame(0, frame.put())) || FAILED(factory->CreateFormatConverter(converter.put())) ||
        FAILED(converter->Initialize(frame.get(), GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone, nullptr, 0,
                                     WICBitmapPaletteTypeCustom)) ||
        FAILED(factory->CreateBitmapScaler(scaler.put())) ||
        FAILED(scaler->Initialize(converter.get(), width, height, WICBitmapInterpolationModeLinear)))
        return std::nullopt;
    Bitmap out;
    out.width = width;
    out.height = height;
    out.pixels.resize(std::size_t{width} * height * 4);
    const UINT stride = width * 4;
    constexpr UINT STRIP_ROWS = 1;
    for (UINT y = 0; y < height; y += STRIP_ROWS) {
        // The minimum matters once STRIP_ROWS is above 1: with 4 rows a strip and a height of 10,
        // the strips are 4, 4 and 2 rows.
        const UINT rows = std::min(STRIP_ROWS, height - y);
        const WICRect strip{0, INT(y), INT(width), INT(rows)};
        // Rows are packed without padding: at width 200 the stride is 800 bytes, so row 3 lands at
        // byte 2400. A failure midway drops the whole image rather than returning it half filled.
        if (FAILED(scaler->CopyPixels(&strip, stride, stride * rows, out.pixels.data() + std::size_t{y} * stride)))
            return std::nullopt;
    }
    return out;
}

GalleryMemoryLimits memory_limits() {
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    // GlobalMemoryStatusEx fails unless dwLength is set beforehand. When it fails, 2 GiB is
    // assumed for each of the three limits.
    if (!GlobalMemoryStatusEx(&status)) return {std::uint64_t{1} << 31, std::uint64_t{1} << 31, std::uint64_t{1} << 31};
    return {status.ullTotalPhys, status.ullAvailVirtual, status.ullAvailPhys};
}

// The premultiplied thumbnail of straight BGRA pixels; none without a section.
GalleryThumbnail thumbnail_of(const Bitmap& image, PixelSize size) {
    std::optional<DibSurface> surface = create_layered_surface(int(size.width), int(size.height));
    if (!surface) return {};
    make_gallery_thumbnail(image.pixels.data(), image.width, image.height, size, surface->bits,
                           std::size_t{size.width} * 4);
    // release() hands the bitmap from the surface to the thumbnail handle; without it both would
    // own the same HBITMAP. delete_thumbnail is the deleter that goes with it.
    return {ThumbnailHandle(surface->bitmap.release(), ThumbnailDeleter{delete_thumbnail}), size.width, size.height};
}

// One file as a premultiplied thumbnail: large sources straight at the
// thumbnail's size, others decoded whole; each decode first reserves the
// memory it needs from the budget shared by the decodes running at once.
GalleryThumbnail load_thumbnail(const std::filesystem::path& path, GalleryDecodeBudget& budget,
                                const GalleryMemoryLimits& limits) {
    // The header gives the dimensions before any pixel is decoded, so the plan and its memory
    // reservation exist before the costly work starts.
    const std::optional<PngHeader> header = read_png_header_of(path);
    if (!header) return {};
    const GalleryDecodePlan plan = plan_gallery_decode(header->width, header->height, png_bytes_per_pixel(*header));
    return decode_within_budget(plan, limits, budget, [&]() -> GalleryThumbnail {
        std::optional<Bitmap> image;
        if (plan.scaled) {
            image = decode_scaled(path, plan.thumbnail.width, plan.thumbnail.height);
        } else {
            DecodedImage decoded = decode_image_file(path);
            image = std::move(decoded.bitmap);
        }
        if (!image || image->width == 0 || image->height == 0) return {};
        // A scaled decode already has the planned size; a whole one is sized from the pixels
        // actually decoded, not from what the header said. Empty images are turned away above,
        // before a size is derived from them.
        return thumbnail_of(*image, plan.scaled ? plan.thumbnail : gallery_thumbnail_size(image->width, image->height));
    });
}

// The result lines up with `files` index for index. Each job writes its own slot of a vector that
// is never resized, so the slots need no lock, while limits and budget are set once for the batch.
std::vector<GalleryThumbnail> load_thumbnails(const std::vector<GalleryListEntry>& files) {
    const GalleryMemoryLimits limits = memory_limits();
    GalleryDecodeBudget budget(gallery_decode_capacity(limits.free_physical));
    std::vector<GalleryThumbnail> loaded(files.size());
    run_on_loader_threads(files.size(), [&](std::size_t i) {
        // An exception leaving a helper thread would end the process, and one leaving the caller's
        // share would destroy threads not yet joined, with the same effect. It therefore stops
        // here and the slot stays empty.
        try {
            loaded[i] = load_thumbnail(files[i].path, budget, limits);
        } catch (const std::exception&) {
            // Left out like any file that cannot be drawn.
        }
    });
    return loaded;
}

// Main thread only: the thumbnails kept between openings and reloads.
GalleryThumbnailCache thumbnail_cache;

}  // namespace

unsigned gallery_loader_threads(std::size_t files) {
    // hardware_concurrency may return 0 when the count is unknown. On 8 cores, 2 files give 2
    // threads and 24 files give 4; no files give 0.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    return static_cast<unsigned>(std::min<std::size_t>({files, cores, GALLERY_MAX_LOADER_THREADS}));
}

// Threads draw indices from one shared counter, so a slow file holds up one thread while the
// others go on with the rest. `job` must not throw and must bear being called from several threads
// at once.
void run_on_loader_threads(std::size_t count, const std::function<void(std::size_t)>& job) {
    std::atomic<std::size_t> next{0};
    const auto drain = [&] {
        // fetch_add gives each index out once. With a count of 3 the threads draw 0, 1 and 2
        // between them, and each stops at its first draw of 3 or more.
        for (std::size_t i; (i = next.fetch_add(1)) < count;) job(i);
    };
    std::vector<std::thread> helpers;
    // Starts at 1 because the calling thread is one of those counted: 4 threads mean 3 helpers.
    for (unsigned t = 1; t < gallery_loader_threads(count); ++t) {
        try {
            helpers.emplace_back([&] {
                const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
                drain();
                // Only a successful CoInitializeEx may be balanced by CoUninitialize. The jobs run
                // either way, and a decode that lacks COM just fails for its file.
                if (SUCCEEDED(com)) CoUninitialize();
            });
        } catch (const std::system_error&) {
            break;  // fewer helpers; this thread takes their share
        }
    }
    drain();
    // The helpers use `next`, `drain` and `job` by reference, so none may outlive this call.
    for (std::thread& helper : helpers) helper.join();
}

std::vector<GalleryItem> load_gallery_items(const std::filesystem::path& folder) {
    return thumbnail_cache.items_for(pick_gallery_files(list_folder(folder)), load_thumbnails);
}

void forget_gallery_thumbnails() { thumbnail_cache.clear(); }

void keep_snip_thumbnail(const std::filesystem::path& path, const Bitmap& image) {
    if (!gallery_open.load(std::memory_order_seq_cst) || image.width == 0 || image.height == 0) return;
    // Size and time are read before the thumbnail is made: if the file is rewritten afterwards,
    // they no longer match and the next loading decodes it anew.
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return;
    GalleryThumbnail thumbnail = thumbnail_of(image, gallery_thumbnail_size(image.width, image.height));
    if (!thumbnail.bitmap) return;
    const std::wstring name = path.filename().wstring();
    thumbnail_cache.keep({std::u16string(name.begin(), name.end()), path,
                          (std::uint64_t{data.ftLastWriteTime.dwHighDateTime} << 32) | data.ftLastWriteTime.dwLowDateTime,
                          (std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow},
                         std::move(thumbnail));
}

// ---- the window ---------------------------------------------------------------------

namespace {

// `hwnd` is a plain handle: moving or destroying this struct leaves the window alone, and
// close_gallery has to call DestroyWindow itself.
struct GalleryWindow {
    HWND hwnd = nullptr;
    GalleryState state;
    // The window's size and centre line never change while it is open, so the
    // backdrop is drawn once and every frame starts as a copy of it in `frame`.
    std::vector<std::uint8_t> backdrop;
    std::optional<DibSurface> frame;
};

// Main thread only: present exactly while the gallery is open.
std::optional<GalleryWindow> gallery;

// Needs an open gallery, which gallery_wnd_proc checks. The window moves before it is redrawn,
// because render_gallery places the frame at the window's current origin.
void on_timer() {
    GalleryWindow& g = *gallery;
    const GalleryTick tick = gallery_tick(g.state, now_unix_ms());
    if (tick.moved) {
        const POINT origin = window_origin(g.hwnd);
        SetWindowPos(g.hwnd, nullptr, g.state.current_x, origin.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    if (tick.redraw) render_gallery();

    // GetAsyncKeyState reads the physical buttons: with the buttons swapped
    // the primary one, which presses with, is the physical right button.
    const int primary = GetSystemMetrics(SM_SWAPBUTTON) ? VK_RBUTTON : VK_LBUTTON;
    // The high bit says that the button is down now. Polling is needed because presses outside the
    // gallery go to other windows and send no message here.
    const bool button_down = GetAsyncKeyState(primary) & 0x8000;
    if (gallery_press_began(g.state, button_down)) {
        POINT cursor;
        RECT rect;
        if (GetCursorPos(&cursor) && GetWindowRect(g.hwnd, &rect) &&
            !rect_contains({rect.left, rect.top, rect.right, rect.bottom}, cursor.x, cursor.y)) {
            close_gallery();
            // close_gallery has reset `gallery`, so `g` refers to nothing any more and the Escape
            // test below must not run.
            return;
        }
    }
    if (gallery_escape_pressed(g.state, GetAsyncKeyState(VK_ESCAPE) & 0x8000)) close_gallery();
}

// A press turned into a sideways move: the file goes out through OLE's modal
// drag loop, which keeps dispatching this window's timer meanwhile.
void drag_out(HWND window, const std::filesystem::path& path) {
    // The capture taken at the press is given up first, so that the drag loop can take the mouse.
    ReleaseCapture();
    start_image_drag(path);
    // The gallery may have been closed (or reopened) while the drag ran.
    if (!gallery || gallery->hwnd != window) return;
    gallery->state.press_mode = GalleryPressMode::Idle;
    close_gallery();
}

LRESULT CALLBACK gallery_wnd_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    // False while CreateWindowExW and DestroyWindow send their messages, since `gallery` is set
    // after the one and reset before the other; such messages touch no state.
    const bool open = gallery && gallery->hwnd == window;
    // The signed macros matter under capture, when the pointer may be left of or above the window:
    // -5 would read as 65531 through LOWORD.
    const std::int32_t x = GET_X_LPARAM(lparam);
    const std::int32_t y = GET_Y_LPARAM(lparam);
    switch (message) {
        case WM_TIMER:
            if (wparam != GALLERY_TIMER_ID) break;
            if (open) on_timer();
            return 0;
        case WM_LBUTTONDOWN:
            // Capture keeps moves and the release coming here after the pointer has left the
            // window.
            if (open && gallery_press(gallery->state, x, y)) SetCapture(window);
            return 0;
        case WM_MOUSEMOVE:
            if (open) {
                GalleryMove move = gallery_move(gallery->state, x, y);
                if (move.redraw) render_gallery();
                // The drag may close the gallery, so nothing after this call may use
                // `gallery->state`.
                if (move.drag_out) drag_out(window, *move.drag_out);
            }
            return 0;
        case WM_LBUTTONUP:
            ReleaseCapture();
            if (open) {
                if (std::optional<std::filesystem::path> path = gallery_release(gallery->state)) {
                    // The message carries no path, so the path is stored first. A second click
                    // before the main loop gets there replaces it, and the second message then
                    // finds the request already taken.
                    gallery_open_request = std::move(*path);
                    post_main_message(WM_GALLERY_OPEN_ITEM);
                }
            }
            return 0;
        case WM_MOUSEWHEEL:
            if (open) {
                // The wheel delta is signed: a high word of 0xFF88 means -120, which the cast
                // restores.
                gallery_wheel(gallery->state, static_cast<std::int16_t>(HIWORD(wparam)));
                render_gallery();
            }
            return 0;
        case WM_KEYDOWN:
            if (wparam != VK_ESCAPE) break;
            close_gallery();
            return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace

void show_gallery(const Config& config, bool editor_open) {
    if (!config.gallery_enabled || editor_open || gallery) return;
    // Each opening tries the files that could not be read before once more.
    thumbnail_cache.forget_failures();
    std::vector<GalleryItem> items = load_gallery_items(path_from_utf8(config.screenshots_dir));
    if (items.empty()) return;
    const IRect work = primary_work_area();
    std::optional<IRect> tab;
    RECT tab_rect;
    if (HWND tab_window = sentinel_window(); tab_window && GetWindowRect(tab_window, &tab_rect))
        tab = IRect{tab_rect.left, tab_rect.top, tab_rect.right, tab_rect.bottom};
    const GalleryPlacement placement = place_gallery(work, tab);
    const HWND window =
        create_layered_window(GALLERY_CLASS, gallery_wnd_proc, LoadCursorW(nullptr, IDC_ARROW),
                              {placement.start_x, placement.y, placement.start_x + GALLERY_WIDTH,
                               placement.y + placement.height});
    // Without a window the gallery stays closed; the thumbnails go with `items`.
    if (!window) return;
    // The state starts from the same clock that on_timer later passes to gallery_tick.
    gallery = GalleryWindow{window, new_gallery_state(std::move(items), placement, now_unix_ms()), {}, {}};
    const GalleryState& g = gallery->state;
    // Must have exactly the size of the frame surface, as compose_gallery_frame copies all of it
    // there; zero bytes are fully transparent.
    gallery->backdrop.assign(std::size_t(g.width) * g.height * 4, 0);
    draw_gallery_backdrop(gallery->backdrop.data(), std::size_t(g.width) * 4, g.width, g.height, g.centre_y);
    gallery_open.exchange(true, std::memory_order_seq_cst);
    ShowWindow(window, SW_SHOWNOACTIVATE);
    SetTimer(window, GALLERY_TIMER_ID, GALLERY_TICK_MS, nullptr);
    // A layered window shows nothing until its first UpdateLayeredWindow, which this call makes.
    render_gallery();
    set_sentinel_mode(SentinelMode::GalleryOpen, sentinel_target_alpha(SentinelMode::GalleryOpen));
}

void close_gallery() {
    if (!gallery) return;
    // Closed first, so that messages sent while the window goes find it closed.
    GalleryWindow closing = std::move(*gallery);
    gallery.reset();
    KillTimer(closing.hwnd, GALLERY_TIMER_ID);
    DestroyWindow(closing.hwnd);
    closing.state.items.clear();
    gallery_open.exchange(false, std::memory_order_seq_cst);
    // Whichever way the gallery was closed, the tab is hidden by the handler of this message and
    // not here.
    post_main_message(WM_GALLERY_CLOSED);
}

void refresh_gallery(const std::string& screenshots_dir) {
    if (!gallery_open.load(std::memory_order_seq_cst) || !gallery) return;
    std::vector<GalleryItem> items = load_gallery_items(path_from_utf8(screenshots_dir));
    // Loading pumps no messages, but check again rather than assume it.
    if (!gallery) return;
    reload_gallery_items(gallery->state, std::move(items));
    render_gallery();
}

const DibSurface* compose_gallery_frame() {
    if (!gallery) return nullptr;
    const GalleryState& state = gallery->state;
    // Made at the first frame and reused until the gallery closes; after a failure the next frame
    // tries again.
    if (!gallery->frame) gallery->frame = create_layered_surface(state.width, state.height);
    if (!gallery->frame) return nullptr;
    DibSurface& frame = *gallery->frame;
    GdiFlush();  // the last frame's blends are done before its bytes are overwritten
    std::memcpy(frame.bits, gallery->backdrop.data(), gallery->backdrop.size());

    WindowDc screen(nullptr);
    UniqueMemoryDc frame_dc(CreateCompatibleDC(screen.get()));
    UniqueMemoryDc thumb_dc(CreateCompatibleDC(screen.get()));
    if (frame_dc && thumb_dc) {
        // A bitmap can be selected into only one DC at a time, so the selection is confined to
        // this block: show_layered_bitmap selects the same bitmap afterwards.
        SelectedObject frame_selected(frame_dc.get(), frame.bitmap.get());
        SetStretchBltMode(frame_dc.get(), HALFTONE);
        // Slots are painted in layout order, so a later one covers an earlier one where they
        // overlap.
        for (const CarouselSlot& slot : layout_gallery_carousel(state)) {
            const GalleryItem& item = state.items[slot.item_index];
            if (!item.thumbnail) continue;
            SelectedObject thumb_selected(thumb_dc.get(), item.thumbnail.get());
            const IRect to = carousel_slot_rect(slot);
            // The slot's alpha multiplies the thumbnail's own: at 128, an opaque pixel covers
            // about half of what lies beneath.
            const BLENDFUNCTION blend{AC_SRC_OVER, 0, slot.alpha, AC_SRC_ALPHA};
            AlphaBlend(frame_dc.get(), to.left, to.top, to.width(), to.height(), thumb_dc.get(), 0, 0,
                       int(item.width), int(item.height), blend);
        }
        // GDI may batch its drawing; flushing completes the pixels for callers that read `bits`
        // directly.
        GdiFlush();
    }
    return &frame;
}

void render_gallery() {
    if (!gallery) return;
    const DibSurface* frame = compose_gallery_frame();
    if (!frame) return;
    // Passing the current origin keeps the window where it is, and 255 leaves the frame's own
    // alpha unscaled.
    show_layered_bitmap(gallery->hwnd, frame->bitmap.get(), window_origin(gallery->hwnd),
                        SIZE{gallery->state.width, gallery->state.height}, 255);
}

void handle_gallery_message(AppState& state, UINT message) {
    switch (message) {
        case WM_GALLERY_SHOW:
            show_gallery(state.config, state.editor_window != nullptr);
            break;
        case WM_GALLERY_CLOSED:
            set_sentinel_mode(SentinelMode::Hidden);
            break;
        case WM_GALLERY_OPEN_ITEM:
            // Taking the request empties it, so that one click opens one item. The path is now a
            // local, independent of the gallery closed next.
            if (std::optional<std::filesystem::path> path = std::exchange(gallery_open_request, std::nullopt)) {
                close_gallery();
                open_image_in_editor(state, *path);
            }
            break;
    }
}

HWND gallery_window() { return gallery ? gallery->hwnd : nullptr; }

// Points into `gallery`, so it dangles once close_gallery has run; fetch it again after anything
// that may close the gallery.
GalleryState* gallery_state() { return gallery ? &gallery->state : nullptr; }

}  // namespace zorvek
