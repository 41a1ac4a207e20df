/*
 * Decides which installer waits and when it may start, and builds its command line, using only the
 * values passed in, so clock and window state stay with the caller.
 */
#include "install_gate.hpp"

namespace zorvek {

void take_ready_installer(std::optional<PendingInstall>& pending, ReadyInstaller incoming,
                          std::chrono::steady_clock::time_point now) {
    if (pending && pending->installer.version == incoming.version) return;
    pending = PendingInstall{std::move(incoming), now};
}

// Unsigned subtraction survives the wrap: 0x00000010 minus 0xFFFFFFF0 is 0x20, or 32 ms.
uint32_t idle_millis(uint32_t now_tick, uint32_t last_input_tick) { return now_tick - last_input_tick; }

bool install_gate_open(const GateInputs& in) {
    const bool busy = in.snip_active || in.overlay_open || in.editor_open || in.new_snip_pending || in.gallery_open;
    if (busy || !in.auto_update) return false;
    // The longest wait overrides missing idleness, but not an open window or disabled updates.
    const bool waited = in.waited > INSTALL_MAX_WAIT_SECS;
    const bool idle = in.idle_ms && *in.idle_ms >= INSTALL_IDLE_MS;
    return waited || idle || in.loopback;
}

std::string installer_command_line(std::string_view installer, std::string_view setup_log) {
    std::string line = "\"";
    line += installer;
    line += "\" /VERYSILENT /SUPPRESSMSGBOXES /NORESTART /SP- /relaunch=1 /LOG=\"";
    line += setup_log;
    line += '"';
    return line;
}

}  // namespace zorvek
