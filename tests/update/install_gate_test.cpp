/*
 * Checks when a downloaded installer may run and what is started then. The gate is a function of a
 * plain GateInputs value, and times are passed in as arguments, so the tests cover waits of hours
 * without sleeping. The remaining tests cover the idle time fed to the gate, the pending installer
 * whose arrival starts the wait, and the final command line.
 */
#include "install_gate.hpp"

#include <gtest/gtest.h>

namespace zorvek {
namespace {

using namespace std::chrono_literals;

TEST(InstallGate, OpensOnlyWhenNothingIsBusyAndUpdatesAreOn) {
    const GateInputs idle{.idle_ms = INSTALL_IDLE_MS};
    EXPECT_TRUE(install_gate_open(idle));
    // However long it waited, any busy state or updates turned off keep it shut.
    const std::pair<const char*, bool GateInputs::*> blockers[] = {
        {"snip", &GateInputs::snip_active},       {"overlay", &GateInputs::overlay_open},
        {"editor", &GateInputs::editor_open},     {"new snip countdown", &GateInputs::new_snip_pending},
        {"gallery", &GateInputs::gallery_open},
    };
    // An idle minute, a long wait and a loopback server would each open the gate alone. With all
    // three set, only the flag under test can keep it shut.
    for (const auto& [name, flag] : blockers) {
        GateInputs in = idle;
        in.waited = 1000h;
        in.loopback = true;
        in.*flag = true;
        EXPECT_FALSE(install_gate_open(in)) << name;
    }
    GateInputs off = idle;
    off.waited = 1000h;
    off.auto_update = false;
    EXPECT_FALSE(install_gate_open(off));
}

TEST(InstallGate, WaitsForAMinuteOfIdlenessOrMoreThanADay) {
    struct Case {
        const char* name;
        std::chrono::steady_clock::duration waited;
        std::optional<uint32_t> idle_ms;
        bool loopback;
        bool opens;
    };
    // The two limits differ at their edge: 60,000 ms of idleness is enough, but a wait of exactly
    // 86,400 s is not. An unknown idle time counts as not idle.
    const Case cases[] = {
        {"active user", 1h, 0, false, false},
        {"59.999 s idle", 1h, INSTALL_IDLE_MS - 1, false, false},
        {"60 s idle", 0s, INSTALL_IDLE_MS, false, true},
        {"idle time unknown", 1h, std::nullopt, false, false},
        {"exactly one day", 86'400s, 0, false, false},
        {"one day and a nanosecond", 86'400s + 1ns, 0, false, true},
        {"local test server", 0s, 0, true, true},
        {"local test server, idle time unknown", 0s, std::nullopt, true, true},
    };
    for (const Case& c : cases) {
        GateInputs in;
        in.waited = c.waited;
        in.idle_ms = c.idle_ms;
        in.loopback = c.loopback;
        EXPECT_EQ(install_gate_open(in), c.opens) << c.name;
    }
}

TEST(InstallGate, IdleTimeSurvivesTheTickCounterWrapping) {
    EXPECT_EQ(idle_millis(70'000, 10'000), 60'000u);
    // 0xFFFFFFFF - 29,999 lies 30,000 ticks before the counter returns to 0; with 30,000 after it,
    // unsigned subtraction gives 60,000.
    EXPECT_EQ(idle_millis(30'000, 0xFFFFFFFFu - 29'999), 60'000u);  // last input before the wrap, now after it
    EXPECT_EQ(idle_millis(5, 5), 0u);
}

TEST(InstallGate, SameVersionKeepsItsArrivalAnotherRestartsTheDay) {
    const auto t0 = std::chrono::steady_clock::time_point{} + 1h;
    std::optional<PendingInstall> pending;
    take_ready_installer(pending, ReadyInstaller{"1.0.1", "a.exe", {}}, t0);
    ASSERT_TRUE(pending);
    take_ready_installer(pending, ReadyInstaller{"1.0.1", "b.exe", {1}}, t0 + 6h);
    // Finding the same version again must not push the day-long limit back, so the first arrival
    // and the first path both stay.
    EXPECT_EQ(pending->arrival, t0);
    EXPECT_EQ(pending->installer.installer_path, "a.exe");
    take_ready_installer(pending, ReadyInstaller{"1.0.2", "c.exe", {}}, t0 + 12h);
    EXPECT_EQ(pending->arrival, t0 + 12h);
    EXPECT_EQ(pending->installer.version, "1.0.2");
    // Versions are compared as written.
    take_ready_installer(pending, ReadyInstaller{"1.0.2.0", "d.exe", {}}, t0 + 13h);
    EXPECT_EQ(pending->installer.version, "1.0.2.0");
}

TEST(InstallGate, InstallerCommandLineIsExact) {
    // Both paths are quoted, so a folder name with blanks stays one argument. The end-to-end
    // fixture expects the same switches in the same order.
    EXPECT_EQ(installer_command_line("C:\\U\\Zorvek\\updates\\Zorvek-Setup-1.2.0.exe", "C:\\U\\Zorvek\\updates\\setup.log"),
              "\"C:\\U\\Zorvek\\updates\\Zorvek-Setup-1.2.0.exe\" /VERYSILENT /SUPPRESSMSGBOXES /NORESTART /SP- "
              "/relaunch=1 /LOG=\"C:\\U\\Zorvek\\updates\\setup.log\"");
}

}  // namespace
}  // namespace zorvek
