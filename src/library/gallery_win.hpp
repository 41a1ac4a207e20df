// The right-edge gallery window: opening it from the edge tab, its slide-in
// and carousel animation, clicks that open a snip in the editor, drags that
// take one out, closing, and reloading after a snip. Main thread only; its
// messages to the main loop go through post_main_message, so that they
// survive the modal loops of menus and drags.
#pragma once
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/bitmap_win.hpp"
#include "library/gallery.hpp"
#include "shell/config.hpp"

namespace zorvek {

struct AppState;

// Set while the gallery window exists; the tray toggle and the update
// install gate read it from the main thread, others may too.
extern std::atomic<bool> gallery_open;
// Main thread only: the thumbnail a click asked the main loop to open.
extern std::optional<std::filesystem::path> gallery_open_request;

inline constexpr UINT_PTR GALLERY_TIMER_ID = 10769;
inline constexpr const wchar_t* GALLERY_CLASS = L"ZorvekGallery";

// The system time as whole milliseconds since 1970-01-01 UTC (0 for earlier times).
std::uint64_t now_unix_ms();

// The newest PNG files of the folder (not its subfolders) as premultiplied
// thumbnails, newest first, at most 24; whatever cannot be read is left out.
// Thumbnails are kept between calls: only files new or changed (in size or
// last-write time) since the last call are decoded, on up to four threads at
// once, this one included, which must have COM initialised; the decodes
// running at once share one memory budget. A file that could not be read is
// tried again at the next opening of the gallery (show_gallery), not by the
// reloads while it is open. Main thread only.
std::vector<GalleryItem> load_gallery_items(const std::filesystem::path& folder);
// Drops the kept thumbnails: the next loading decodes every file.
void forget_gallery_thumbnails();
// While the gallery is open: keeps the thumbnail of the snip just saved at
// `path`, made from its own pixels, so the reload that follows decodes
// nothing (the file is taken by its size and last-write time as now).
void keep_snip_thumbnail(const std::filesystem::path& path, const Bitmap& image);

inline constexpr std::size_t GALLERY_MAX_LOADER_THREADS = 4;
// How many threads load_gallery_items uses for that many files.
unsigned gallery_loader_threads(std::size_t files);
// Runs job(0) .. job(count - 1) on that many threads (the caller's one of
// them; the others with COM initialised), returning when all are done.
void run_on_loader_threads(std::size_t count, const std::function<void(std::size_t)>& job);

// WM_GALLERY_SHOW: opens the gallery on the screenshots folder of `config`
// unless it is turned off there, an editor is open, it is open already or the
// folder holds no PNG.
void show_gallery(const Config& config, bool editor_open);
// Closes an open gallery and tells the main loop; does nothing otherwise.
void close_gallery();
// Reloads an open gallery with the newest snip in front.
void refresh_gallery(const std::string& screenshots_dir);
// Draws the current frame into the gallery window.
void render_gallery();
// The main loop's handling of WM_GALLERY_SHOW, WM_GALLERY_CLOSED and WM_GALLERY_OPEN_ITEM.
void handle_gallery_message(AppState& state, UINT message);

// The open gallery's window and state; null while it is closed.
HWND gallery_window();
GalleryState* gallery_state();
// Draws the frame render_gallery hands to UpdateLayeredWindow (backdrop and
// thumbnails, premultiplied) into the gallery's frame surface and returns
// that surface; null while the gallery is closed.
const DibSurface* compose_gallery_frame();

}  // namespace zorvek
