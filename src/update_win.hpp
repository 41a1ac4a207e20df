// What the shell needs of self-updates: the update thread of an installed
// copy and the install gate of the main loop.
#pragma once
#include <filesystem>
#include <optional>

#include "app_win.hpp"

namespace zorvek {

// Whether this executable is an installed copy (unins000.exe beside it,
// inside LOCALAPPDATA by a plain text-prefix test).
bool is_installed_copy(const std::filesystem::path& exe, const std::optional<std::string>& localappdata);

void update_thread_main(Sender<ReadyInstaller> installers);
void drain_ready_installers(AppState& state);
void run_install_gate(AppState& state);

}  // namespace zorvek
