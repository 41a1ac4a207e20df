// The snip controller's decisions that need no window: what launch arguments
// ask for, and the queue of images waiting for the editor.
#pragma once
#include <cstddef>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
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

// The index of the argument "--edit" takes as its path, if any.
std::optional<std::size_t> edit_path_index(const std::vector<std::wstring>& args);

// A second start sends its "--edit" path made absolute against its own
// working folder, which the first instance does not share.
void make_edit_path_absolute(std::vector<std::wstring>& args,
                             const std::function<std::wstring(const std::wstring&)>& absolute);

// Appends the path unless an equal one (component by component) is queued;
// true when it was appended.
bool queue_editor_request(std::deque<std::filesystem::path>& queue, const std::filesystem::path& path);

}  // namespace zorvek
