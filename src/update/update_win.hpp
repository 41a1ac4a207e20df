// Self-updates of an installed copy, as the shell uses them: the update
// thread, and the install gate that the main loop runs every turn.
#pragma once
#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>

#include "shell/app_win.hpp"
#include "base/handles_win.hpp"
#include "install_gate.hpp"

namespace zorvek {

// Starts the thread "zorvek-update" when this is an installed copy; its
// receiving end, or none when no thread runs.
std::optional<Receiver<ReadyInstaller>> start_update_thread();

// Takes the installers that arrived and starts the pending one when the
// gate opens; after a start it posts WM_QUIT so the setup program can
// replace the program. Main thread only.
void run_install_gate(AppState& state);

// Blocks the calling thread for `seconds` on a waitable timer.
void sleep_seconds(uint64_t seconds);

// Opens the installer for its final check so that no other process can
// write, rename or delete it until the setup program has been started from it.
UniqueFile open_installer_for_start(const std::filesystem::path& installer);

// Re-hashes the installer and starts it silently; the error text otherwise.
std::optional<std::string> start_installer(const ReadyInstaller& installer);

// CreateProcessW of the setup program, which runs on its own.
std::optional<std::string> spawn_installer(const std::wstring& application, std::wstring command_line);

}  // namespace zorvek
