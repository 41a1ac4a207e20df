// The capture worker "snip-capture" and its hand-over slot.
#pragma once
#include <atomic>

#include "capture/capture.hpp"
#include "base/channel.hpp"

namespace zorvek {

struct AppState;

extern std::atomic<bool> capture_ready;

// Blocks on `requests`; ends when the channel closes.
void capture_worker_main(Receiver<CaptureRequest> requests);

// Main loop: takes a waiting PreGrab and starts the snip.
void on_capture_ready(AppState& state);

}  // namespace zorvek
