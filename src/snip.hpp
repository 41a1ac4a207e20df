// The snip controller's decisions that need no window: what launch arguments
// ask for, and the queue of images waiting for the editor.
#pragma once
#include <cstddef>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

namespace zorvek {

struct ActivationAction {
    enum class Kind { OpenImage, Nothing, ForegroundOverlay, ForegroundEditor, RunningToast };
    Kind kind = Kind::Nothing;
    std::size_t path_index = 0;  // for OpenImage: the argument holding the path
};

// "--edit <path>" opens the path ("--edit" alone does nothing); "--background"
// shows nothing; otherwise a running snip or the editor comes forward, or
// the running toast shows.
ActivationAction decide_activation(const std::vector<std::wstring>& args, bool snip_active, bool overlay_open,
                                   bool editor_open);

// Appends the path unless an equal one (component by component) is queued;
// true when it was appended.
bool queue_editor_request(std::deque<std::filesystem::path>& queue, const std::filesystem::path& path);

}  // namespace zorvek
