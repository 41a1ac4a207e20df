/*
 * Takes a screen grab, lets the user pick a part of it and delivers the result, and also routes
 * activations and image files to the right window. start_snip either takes one monitor straight to
 * finish_snip or calls open_overlay, after which on_overlay_done or on_overlay_cancel closes the
 * snip. AppState carries the work between these calls: snip_active bars a second snip, while
 * snip_bitmap and overlay_window hold the grab and its window. A snip ends in end_snip on success,
 * cancel and failure alike. Opening an image is put off while a snip or an editor is active.
 */
#include "capture/snip_win.hpp"

#include <cstdio>

#include "shell/app_win.hpp"
#include "base/bitmap_win.hpp"
#include "capture/clipboard_win.hpp"
#include "shell/editor_win.hpp"
#include "library/gallery_win.hpp"
#include "base/imagefile_win.hpp"
#include "capture/overlay_win.hpp"
#include "library/sentinel_win.hpp"
#include "capture/save.hpp"
#include "library/search_win.hpp"
#include "capture/snip.hpp"
#include "base/text.hpp"
#include "shell/toast_win.hpp"
#include "shell/tray_win.hpp"
#include "capture/windetect_win.hpp"

namespace zorvek {

namespace {

// The text goes in as an argument, not as the format, so a percent sign in a path prints as it is.
void write_error_line(const char* prefix, const std::string& text) {
    std::fprintf(stderr, "%s%s\n", prefix, text.c_str());
    std::fflush(stderr);
}

// SetForegroundWindow alone leaves a minimised window minimised, so the restore comes first.
void bring_forward(HWND window) {
    ShowWindow(window, SW_RESTORE);
    SetForegroundWindow(window);
}

// Undoes what start_snip set up: until this runs, new snips are refused and the hotkey stays off.
void end_snip(AppState& state) {
    state.snip_active = false;
    rearm_hotkey(state);
}

}  // namespace

// A step that fails is written to stderr and the later ones still run; without a saved file only
// the search entry and the thumbnail are left out.
void finish_snip(AppState& state, Bitmap bitmap) {
    if (auto error = set_clipboard_image(bitmap.width, bitmap.height, bitmap.pixels))
        write_error_line("Clipboard error: ", *error);
    // The clipboard takes the bitmap's own BGRA order, the PNG needs RGBA. The conversion goes to
    // a separate buffer because the bitmap is used again below.
    const std::vector<uint8_t> rgba = bitmap_to_rgba_bytes(bitmap.pixels);

    const SaveResult saved = save_png(bitmap.width, bitmap.height, rgba, path_from_utf8(state.config.screenshots_dir));
    if (!saved.ok()) {
        write_error_line("Save error: ", saved.error);
        show_clipboard_toast();
    } else {
        if (auto error = refresh_search_entry(saved.path)) write_error_line("Search cache error: ", *error);
        show_capture_toast(saved.path);
    }
    if (state.config.gallery_enabled) {
        highlight_sentinel(state.main_thread_id);
        // An open gallery reloads with the snip's thumbnail made from its pixels, not decoded again.
        if (saved.ok()) keep_snip_thumbnail(saved.path, bitmap);
        refresh_gallery(state.config.screenshots_dir);
    }
    // Moved only now, since the clipboard, PNG and thumbnail steps still read the pixels. The tray
    // entry is enabled after it, when there is a capture to edit.
    state.last_capture = std::move(bitmap);
    if (state.tray_menu) set_edit_last_enabled(*state.tray_menu);
}

void start_snip(AppState& state, std::optional<PreGrab> pre_grab) {
    if (state.snip_active) return;  // the PreGrab, if any, is freed here
    hotkey_armed.store(false, std::memory_order_relaxed);
    const CaptureMode mode = state.config.capture_mode;
    overlay_expected.store(mode != CaptureMode::FullScreen, std::memory_order_relaxed);
    if (mode != CaptureMode::FullScreen) {
        open_overlay(state, mode, std::move(pre_grab));
        return;
    }
    state.snip_active = true;
    if (pre_grab) {
        const Bitmap& screen = pre_grab->screen;
        // Origin plus size gives the exclusive right and bottom edges in screen pixels: x -1920
        // with width 3840 ends at 1920. A second monitor makes this larger than the PreGrab's
        // monitor and forces the crop.
        const Rect whole{screen.x, screen.y, static_cast<int32_t>(screen.x + int64_t{screen.width}),
                         static_cast<int32_t>(screen.y + int64_t{screen.height})};
        // With one monitor the grab already is the snip: no copy needed.
        Bitmap monitor = pre_grab->monitor == whole && screen.pixels.size() == size_t{screen.width} * screen.height * 4
                             ? std::move(pre_grab->screen)
                             : crop_bitmap(screen, pre_grab->monitor);
        // Frees the full grab before the delivery starts. The reference `screen` points into it
        // and must not be used after this.
        pre_grab.reset();
        if (monitor.width != 0 && monitor.height != 0) finish_snip(state, std::move(monitor));
    } else if (auto grabbed = grab_screen_rect(monitor_rect_under_cursor())) {
        finish_snip(state, std::move(*grabbed));
    }
    // Reached also when the grab failed or came out empty, so nothing is delivered but the next
    // snip can start. Here snip_active stays set during the delivery, unlike in on_overlay_done.
    end_snip(state);
}

void open_overlay(AppState& state, CaptureMode mode, std::optional<PreGrab> pre_grab) {
    if (state.overlay_window) return;
    state.snip_active = true;
    std::vector<WindowEntry> windows;
    if (pre_grab) {
        state.snip_bitmap = std::move(pre_grab->screen);
        if (mode != CaptureMode::SelectArea) windows = std::move(pre_grab->windows);
        pre_grab.reset();
    } else {
        // Listed before create_overlay runs, so the overlay cannot turn up among its own targets.
        if (mode != CaptureMode::SelectArea) windows = collect_top_level_windows();
        std::optional<Bitmap> screen = grab_screen_rect(virtual_screen_rect());
        if (!screen) {
            end_snip(state);
            return;
        }
        state.snip_bitmap = std::move(*screen);
    }
    state.overlay_window = create_overlay(*state.snip_bitmap, mode, std::move(windows));
    // Without a window nothing could ever end the snip, and the hotkey would
    // stay disarmed for good.
    if (!state.overlay_window) {
        state.snip_bitmap.reset();
        end_snip(state);
    }
}

void on_overlay_done(AppState& state) {
    if (overlay_paint_state() == OverlayPaintState::Closed) return;
    const std::optional<IRect> selection = take_overlay_selection();
    // No selection to take: the overlay and the grab stay as they are and the snip goes on.
    if (!selection) return;
    std::optional<Bitmap> crop;
    if (state.snip_bitmap) {
        // The crop is cut while snip_bitmap still exists; an empty cut closes the overlay but
        // delivers nothing.
        Bitmap cut = crop_bitmap(*state.snip_bitmap, {selection->left, selection->top, selection->right, selection->bottom});
        if (cut.width != 0 && cut.height != 0) crop = std::move(cut);
    }
    // The exchange clears the field first, so code that looks at the state during the destruction
    // finds no overlay.
    if (HWND overlay = std::exchange(state.overlay_window, nullptr)) destroy_overlay(overlay);
    state.snip_bitmap.reset();
    // Ends the snip before the delivery, so a new one need not wait for the PNG to be written.
    end_snip(state);
    if (crop) finish_snip(state, std::move(*crop));
}

void on_overlay_cancel(AppState& state) {
    if (HWND overlay = std::exchange(state.overlay_window, nullptr)) destroy_overlay(overlay);
    state.snip_bitmap.reset();
    end_snip(state);
}

void handle_activation(AppState& state, std::vector<std::wstring> args, bool forwarded) {
    // The choice rests only on the arguments and three flags; path_index refers to a position in
    // `args`.
    const ActivationAction action = decide_activation(args, state.snip_active, state.overlay_window != nullptr,
                                                      state.editor_window != nullptr);
    switch (action.kind) {
        case ActivationAction::Kind::OpenImage:
            open_image_in_editor(state, std::filesystem::path(args[action.path_index]));
            break;
        case ActivationAction::Kind::Nothing:
            break;
        case ActivationAction::Kind::ForegroundOverlay:
            SetForegroundWindow(state.overlay_window);
            break;
        case ActivationAction::Kind::ForegroundEditor:
            bring_forward(state.editor_window);
            break;
        case ActivationAction::Kind::RunningToast:
            show_running_toast(forwarded);
            break;
    }
}

void open_image_in_editor(AppState& state, const std::filesystem::path& path) {
    if (state.snip_active || state.editor_window) {
        // Only one editor is open at a time. A running snip also holds the image back, and then
        // the editor is not raised over it.
        queue_editor_request(state.pending_editor_paths, path);
        if (!state.snip_active && state.editor_window) bring_forward(state.editor_window);
        return;
    }
    DecodedImage decoded = decode_image_file(path);
    if (!decoded.bitmap) {
        const std::u16string reason = utf8_to_utf16(decoded.error).value_or(u"the image could not be read");
        // wchar_t is 16 bits wide on Windows, so the UTF-16 units are copied one by one.
        const std::wstring text =
            L"Could not open " + path.wstring() + L": " + std::wstring(reason.begin(), reason.end());
        MessageBoxW(nullptr, text.c_str(), L"Zorvek Hotkey", MB_TOPMOST | MB_ICONWARNING);
        return;
    }
    state.editor_window = open_editor(new Bitmap(std::move(*decoded.bitmap)), state.config);
}

}  // namespace zorvek
