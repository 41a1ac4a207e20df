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

}  // namespace zorvek
