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
#include <optional>
#include <string>
#include <vector>

#include "bitmap_win.hpp"
#include "gallery.hpp"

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
std::vector<GalleryItem> load_gallery_items(const std::filesystem::path& folder);

// WM_GALLERY_SHOW: opens the gallery unless it is turned off, an editor is
// open, it is open already or the folder holds no PNG.
void show_gallery(const AppState& state);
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
// The frame render_gallery hands to UpdateLayeredWindow: backdrop and
// thumbnails, premultiplied; none while the gallery is closed.
std::optional<DibSurface> compose_gallery_frame();

}  // namespace zorvek
