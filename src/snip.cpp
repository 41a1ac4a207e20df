/*
 * Decides what a launch should do and keeps the editor queue free of duplicates, working only on
 * its arguments.
 */
#include "snip.hpp"

#include <algorithm>

namespace zorvek {

ActivationAction decide_activation(const std::vector<std::wstring>& args, bool snip_active, bool overlay_open,
                                   bool editor_open) {
    using Kind = ActivationAction::Kind;
    const auto edit = std::find(args.begin(), args.end(), L"--edit");
    if (edit != args.end()) {
        // With "--edit" at index 1 the path index is 2; as the last argument it has no path.
        if (edit + 1 == args.end()) return {Kind::Nothing};
        return {Kind::OpenImage, static_cast<std::size_t>(edit - args.begin()) + 1};
    }
    if (std::find(args.begin(), args.end(), L"--background") != args.end()) return {Kind::Nothing};
    // A snip without an overlay yet blocks the editor and toast too.
    if (snip_active) return {overlay_open ? Kind::ForegroundOverlay : Kind::Nothing};
    if (editor_open) return {Kind::ForegroundEditor};
    return {Kind::RunningToast};
}

bool queue_editor_request(std::deque<std::filesystem::path>& queue, const std::filesystem::path& path) {
    if (std::find(queue.begin(), queue.end(), path) != queue.end()) return false;
    queue.push_back(path);
    return true;
}

}  // namespace zorvek
