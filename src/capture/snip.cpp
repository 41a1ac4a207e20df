/*
 * Turns launch arguments into a single decision and keeps the editor's waiting list free of
 * duplicates. Nothing is stored here: callers pass in the arguments, flags and queue.
 */
#include "capture/snip.hpp"

#include <algorithm>

namespace zorvek {

ActivationAction decide_activation(const std::vector<std::wstring>& args, bool snip_active, bool overlay_open,
                                   bool editor_open) {
    using Kind = ActivationAction::Kind;
    // Tested first, so it wins over "--background" and a running snip.
    if (std::find(args.begin(), args.end(), L"--edit") != args.end()) {
        const auto path = edit_path_index(args);
        return path ? ActivationAction{Kind::OpenImage, *path} : ActivationAction{Kind::Nothing};
    }
    if (std::find(args.begin(), args.end(), L"--background") != args.end()) return {Kind::Nothing};
    // A snip without its overlay yields Nothing, even with the editor open.
    if (snip_active) return {overlay_open ? Kind::ForegroundOverlay : Kind::Nothing};
    if (editor_open) return {Kind::ForegroundEditor};
    return {Kind::RunningToast};
}

std::optional<std::size_t> edit_path_index(const std::vector<std::wstring>& args) {
    const auto edit = std::find(args.begin(), args.end(), L"--edit");
    if (edit == args.end() || edit + 1 == args.end()) return std::nullopt;
    // For {"app", "--edit", "a.png"} this gives 1 + 1 = 2.
    return static_cast<std::size_t>(edit - args.begin()) + 1;
}

void make_edit_path_absolute(std::vector<std::wstring>& args,
                             const std::function<std::wstring(const std::wstring&)>& absolute) {
    if (const auto at = edit_path_index(args)) {
        std::wstring full = absolute(args[*at]);
        // An empty result leaves the argument as it was.
        if (!full.empty()) args[*at] = std::move(full);
    }
}

bool queue_editor_request(std::deque<std::filesystem::path>& queue, const std::filesystem::path& path) {
    // Paths compare as text, so two spellings of one file both queue.
    if (std::find(queue.begin(), queue.end(), path) != queue.end()) return false;
    queue.push_back(path);
    return true;
}

}  // namespace zorvek
