// The snip controller: every snip from start to delivery, and opening images.
#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "capture.hpp"

namespace zorvek {

struct AppState;

void start_snip(AppState& state, std::optional<PreGrab> pre_grab);
void on_overlay_done(AppState& state);
void on_overlay_cancel(AppState& state);
void handle_activation(AppState& state, std::vector<std::wstring> args, bool forwarded);
void open_image_in_editor(AppState& state, const std::filesystem::path& path);

}  // namespace zorvek
