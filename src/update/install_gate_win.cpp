// The install gate on Windows: intake from the update channel, the inputs of
// the gate's decision, and the start of the setup program.
#include "crypto_win.hpp"
#include "download_win.hpp"
#include "library/gallery_win.hpp"
#include "base/text.hpp"
#include "base/text_win.hpp"
#include "update_errors_win.hpp"
#include "update_files.hpp"
#include "update_win.hpp"

namespace zorvek {

namespace {

std::optional<uint32_t> idle_time_ms() {
    LASTINPUTINFO last{};
    // GetLastInputInfo fails unless the size is filled in.
    last.cbSize = sizeof last;
    // Without a value the gate cannot count the user as idle, so the start then depends on the
    // longest wait or the loopback case.
    if (!GetLastInputInfo(&last)) return std::nullopt;
    return idle_millis(GetTickCount(), last.dwTime);
}

}  // namespace

UniqueFile open_installer_for_start(const std::filesystem::path& installer) {
    // Sharing only reading blocks writing, renaming and deleting while the handle is open, yet
    // still lets the system open the file to run it.
    return UniqueFile(CreateFileW(installer.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
}

// The command line is taken by value because CreateProcessW may modify the buffer it receives.
// Passing the application separately means its path is not worked out from the command line.
std::optional<std::string> spawn_installer(const std::wstring& application, std::wstring command_line) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(application.c_str(), command_line.data(), nullptr, nullptr, FALSE, CREATE_NEW_PROCESS_GROUP,
                        nullptr, nullptr, &startup, &process))
        return "start installer: " + windows_error_text();
    // Closing these handles does not end the new process; keeping them would leak them.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return std::nullopt;
}

std::optional<std::string> start_installer(const ReadyInstaller& installer) {
    // Held from the re-hash until the process exists, so the file that runs
    // is the file that was hashed.
    UniqueFile file = open_installer_for_start(installer.installer_path);
    if (!file) return "open installer: " + os_error_text();
    auto hashed = sha256_of_file(file.get(), "read installer");
    if (auto* error = std::get_if<std::string>(&hashed)) return *error;
    if (std::get<Sha256Digest>(hashed) != installer.sha256) return "installer changed after it was verified";
    const std::string path_text = path_to_utf8(installer.installer_path);
    const std::string command_line = installer_command_line(path_text, path_to_utf8(updates_dir() / "setup.log"));
    return spawn_installer(widen_lossy(path_text), widen_lossy(command_line));
}

void run_install_gate(AppState& state) {
    if (state.update_receiver) {
        // Empties the channel in one turn. If several versions are queued, each different one
        // replaces the one before, so the last of them stays.
        while (std::optional<ReadyInstaller> ready = state.update_receiver->try_recv())
            take_ready_installer(state.pending_install, std::move(*ready), std::chrono::steady_clock::now());
    }
    if (!state.pending_install) return;

    GateInputs in;
    in.snip_active = state.snip_active;
    in.overlay_open = state.overlay_window != nullptr;
    in.editor_open = state.editor_window != nullptr;
    in.new_snip_pending = state.new_snip_deadline.has_value();
    in.gallery_open = gallery_open.load(std::memory_order_acquire);
    in.waited = std::chrono::steady_clock::now() - state.pending_install->arrival;
    in.idle_ms = idle_time_ms();
    in.auto_update = auto_update_enabled.load(std::memory_order_relaxed);
    in.loopback = is_loopback_update_url(env_utf8("ZORVEK_UPDATE_URL"));
    if (!install_gate_open(in)) return;

    // The pending slot is emptied before the start is tried. A failed start is therefore logged
    // once instead of being repeated every turn, and the next installer from the channel finds the
    // slot free, even with the same version.
    const ReadyInstaller installer = std::move(state.pending_install->installer);
    state.pending_install.reset();
    if (auto error = start_installer(installer)) {
        append_update_log("could not start installer: " + *error);
        return;
    }
    append_update_log("started installer for " + installer.version);
    // Posts WM_QUIT to the calling thread's queue, so this must run on the thread whose message
    // loop is to end.
    PostQuitMessage(0);
}

}  // namespace zorvek
