// The editor's Win32 window: the borderless `ZorvekEditor` frame with its own
// hit testing, the window procedure that routes every message to the
// editor's portable core, the chrome tooltip window, the OCR reply intake and
// the way settings go back to the main loop when the window closes.
#pragma once
#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/bitmap.hpp"
#include "shell/config.hpp"
#include "editor/editor_state.hpp"

namespace zorvek {

// The seams of opening a window, for tests; an empty member means the real call.
struct EditorWindowHooks {
    std::function<HWND(DWORD ex_style, LPCWSTR class_name, LPCWSTR title, DWORD style, int x, int y, int width,
                       int height)>
        create_window;
    std::function<void(HWND owner, const std::wstring& text)> error_box;
    // Starts the OCR worker of a request; false when no thread could be made.
    std::function<bool(std::shared_ptr<const Bitmap> image, std::uint64_t request_id, HWND editor)> start_ocr_thread;
};
void set_editor_window_hooks(EditorWindowHooks hooks);

// Opens the editor on `image`. When no window can be made the error box says
// why and WM_EDITOR_CLOSED (wParam 1: nothing was open) is posted, so the
// main loop goes on as after a closed editor; the result is then null.
HWND open_editor_window(Bitmap image, const Config& config);

// The open editor's window and state; null while no editor is open.
HWND open_editor_hwnd();
const EditorState* open_editor_state();

// Called once after the first WM_PAINT of each editor (the test build's
// first-paint timestamp); none by default.
void set_editor_first_paint_hook(std::function<void()> hook);

LRESULT CALLBACK editor_wnd_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

}  // namespace zorvek
