// The snip controller: every snip from start to delivery, and opening images.
#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/bitmap.hpp"
#include "capture/capture.hpp"
#include "shell/config.hpp"

namespace zorvek {

struct AppState;

void start_snip(AppState& state, std::optional<PreGrab> pre_grab);
// Opens the capture overlay over the PreGrab's screen, or over a fresh grab.
void open_overlay(AppState& state, CaptureMode mode, std::optional<PreGrab> pre_grab);
// Delivers a finished snip: clipboard, PNG, search index, toast, edge tab;
// the bitmap becomes last_capture.
void finish_snip(AppState& state, Bitmap bitmap);
void on_overlay_done(AppState& state);
void on_overlay_cancel(AppState& state);
void handle_activation(AppState& state, std::vector<std::wstring> args, bool forwarded);
void open_image_in_editor(AppState& state, const std::filesystem::path& path);

}  // namespace zorvek
