// The hotkey listener thread, its low-level keyboard hook and the key names
// the keyboard layout gives.
#pragma once
#include <windows.h>

#include <atomic>
#include <optional>
#include <string>

#include "capture/capture.hpp"
#include "base/channel.hpp"
#include "shell/hotkey.hpp"

namespace zorvek {

// The open capture overlay, whose keys the hook forwards; the overlay sets it.
extern std::atomic<HWND> overlay_hwnd;

// Success (no error) once the hook is installed, or the failure text.
struct HotkeyStartReport {
    std::optional<std::string> error;
};

// Body of the listener thread that owns the low-level keyboard hook.
void hotkey_thread_main(Sender<HotkeyStartReport> report, Sender<CaptureRequest> requests);

LRESULT CALLBACK hotkey_hook_proc(int code, WPARAM wparam, LPARAM lparam);

// PostMessageW with lParam 0; the error is HRESULT_FROM_WIN32 of the last error.
std::optional<HRESULT> post_window_message(HWND window, UINT message, WPARAM wparam);

// The keyboard layout's name for a key, with the program's own fallbacks.
std::string key_display_name(uint32_t key);
// "Win+Shift+S" for the default shortcut.
std::string format_hotkey(uint32_t modifiers, uint32_t key);

}  // namespace zorvek
