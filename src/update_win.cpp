// Self-updates are not part of this build: the thread ends at once (its
// channel closes) and the gate only drops what it is given.
#include "update_win.hpp"

#include "text.hpp"

namespace zorvek {

namespace {
std::wstring lower(const std::wstring& text) {
    std::wstring out = text;
    if (!out.empty()) CharLowerBuffW(out.data(), DWORD(out.size()));
    return out;
}
}  // namespace

bool is_installed_copy(const std::filesystem::path& exe, const std::optional<std::string>& localappdata) {
    if (!localappdata || !exe.has_parent_path()) return false;
    const std::filesystem::path folder = exe.parent_path();
    std::error_code ec;
    if (!std::filesystem::is_regular_file(folder / L"unins000.exe", ec)) return false;
    // A plain prefix test, as installers place the copy under LOCALAPPDATA.
    return lower(folder.wstring()).starts_with(lower(path_from_utf8(*localappdata).wstring()));
}

void update_thread_main(Sender<ReadyInstaller>) {}

void drain_ready_installers(AppState& state) {
    if (!state.update_receiver) return;
    while (auto installer = state.update_receiver->try_recv()) {
        if (state.pending_install && state.pending_install->installer.version == installer->version) continue;
        state.pending_install = PendingInstall{std::move(*installer), std::chrono::steady_clock::now()};
    }
}

void run_install_gate(AppState&) {}

}  // namespace zorvek
