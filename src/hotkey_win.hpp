// The hotkey listener thread and the values its keyboard hook reads.
#pragma once
#include <windows.h>

#include <atomic>
#include <optional>
#include <string>

#include "capture.hpp"
#include "channel.hpp"

namespace zorvek {

extern std::atomic<uint32_t> hook_modifiers;
extern std::atomic<uint32_t> hook_key;
extern std::atomic<bool> hook_reset;
extern std::atomic<bool> hook_bypass;
extern std::atomic<bool> capture_pending;
extern std::atomic<DWORD> hotkey_thread_id;

// Success (no error) once the hook is installed, or the failure text.
struct HotkeyStartReport {
    std::optional<std::string> error;
};

void hotkey_thread_main(Sender<HotkeyStartReport> report, Sender<CaptureRequest> requests);

// PostMessageW with lParam 0; the error is HRESULT_FROM_WIN32 of the last error.
std::optional<HRESULT> post_window_message(HWND window, UINT message, WPARAM wparam);

// The keyboard layout's name for a key, with the program's own fallbacks.
std::string key_display_name(uint32_t key);
// "Win+Shift+S" for the default shortcut.
std::string format_hotkey(uint32_t modifiers, uint32_t key);

}  // namespace zorvek
