// What the capture worker prepares when the hotkey fires, and the slot where
// it waits until the main thread takes it.
#pragma once
#include <atomic>
#include <functional>
#include <optional>
#include <vector>

#include "base/bitmap.hpp"
#include "base/channel.hpp"
#include "capture/windetect.hpp"

namespace zorvek {

struct PreGrab {
    std::vector<WindowEntry> windows;
    Bitmap screen;  // the whole virtual screen
    Rect monitor;   // the monitor under the cursor
};

// The hotkey thread's request to grab; it carries nothing.
struct CaptureRequest {};

// Set by the worker after it stored into the slot (also when it stored
// nothing); cleared by the main thread when it takes the slot.
extern std::atomic<bool> capture_ready;

// Replaces (and frees) what the slot held; the lock is held for that alone.
void store_pre_grab(std::optional<PreGrab> content);

struct TakenPreGrab {
    bool ready = false;              // capture_ready was set
    std::optional<PreGrab> content;  // none also when the worker's grab failed
};

// When capture_ready is set: empties the slot and clears capture_ready and
// capture_pending under the slot's lock.
TakenPreGrab take_pre_grab();

// What the worker needs from the platform.
struct CaptureWorkerPlatform {
    std::function<std::optional<PreGrab>()> grab;  // none when the screen could not be read
    std::function<bool()> tell_main_thread;        // post WM_CAPTURE_READY; false when it could not
};

// Serves requests until every sender is gone: grab, store, tell the main
// thread. When it cannot be told, capture_pending is cleared so the hotkey
// works again, and the main loop's per-turn check picks the grab up.
void run_capture_worker(Receiver<CaptureRequest>& requests, const CaptureWorkerPlatform& platform);

}  // namespace zorvek
