// The install gate's decisions: which verified installer waits, when it may
// start, and the setup program's command line.
#pragma once
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "update_check.hpp"

namespace zorvek {

inline constexpr uint32_t INSTALL_IDLE_MS = 60'000;
inline constexpr std::chrono::seconds INSTALL_MAX_WAIT_SECS{86'400};

struct PendingInstall {
    ReadyInstaller installer;
    std::chrono::steady_clock::time_point arrival;
};

// Takes an installer from the update thread: another version replaces the
// pending one and restarts its clock; the same version is dropped, so the
// check every six hours does not restart the one-day wait.
void take_ready_installer(std::optional<PendingInstall>& pending, ReadyInstaller incoming,
                          std::chrono::steady_clock::time_point now);

// Everything the gate weighs, read once per main-loop turn.
struct GateInputs {
    bool snip_active = false;
    bool overlay_open = false;
    bool editor_open = false;
    bool new_snip_pending = false;
    bool gallery_open = false;
    std::chrono::steady_clock::duration waited{};  // since the installer arrived
    std::optional<uint32_t> idle_ms;               // none when the last input time is unknown
    bool auto_update = true;
    bool loopback = false;  // a local test server: no waiting
};

// Milliseconds since the last input from two tick counts, right across the
// counter's wrap-around.
uint32_t idle_millis(uint32_t now_tick, uint32_t last_input_tick);

// Whether the pending installer starts this turn.
bool install_gate_open(const GateInputs& in);

// "\"{installer}\" /VERYSILENT /SUPPRESSMSGBOXES /NORESTART /SP- /relaunch=1 /LOG=\"{setup_log}\"".
std::string installer_command_line(std::string_view installer, std::string_view setup_log);

}  // namespace zorvek
