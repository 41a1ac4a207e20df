#include "capture/capture.hpp"

#include <mutex>

#include "shell/hotkey.hpp"

namespace zorvek {

std::atomic<bool> capture_ready{false};

namespace {
std::mutex g_pre_grab_lock;
std::optional<PreGrab> g_pre_grab_slot;
}  // namespace

void store_pre_grab(std::optional<PreGrab> content) {
    std::lock_guard lock(g_pre_grab_lock);
    g_pre_grab_slot = std::move(content);
}

TakenPreGrab take_pre_grab() {
    TakenPreGrab taken;
    if (!capture_ready.load(std::memory_order_relaxed)) return taken;
    std::lock_guard lock(g_pre_grab_lock);
    taken.ready = true;
    taken.content = std::move(g_pre_grab_slot);
    g_pre_grab_slot.reset();
    capture_ready.store(false, std::memory_order_relaxed);
    capture_pending.store(false, std::memory_order_release);
    return taken;
}

void run_capture_worker(Receiver<CaptureRequest>& requests, const CaptureWorkerPlatform& platform) {
    while (requests && requests.recv()) {
        std::optional<PreGrab> content;
        try {
            content = platform.grab();
        } catch (const std::bad_alloc&) {
            // No memory for the grab: the main thread grabs by itself.
            content.reset();
        }
        store_pre_grab(std::move(content));
        capture_ready.store(true, std::memory_order_relaxed);
        if (!platform.tell_main_thread()) capture_pending.store(false, std::memory_order_release);
    }
    requests.reset();
}

}  // namespace zorvek
