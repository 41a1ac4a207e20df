// Self-updates end to end: an installed copy of the test build (which trusts
// a key pair made here) checks a manifest on the loopback test server,
// downloads a stub setup program, starts it and quits; every broken release
// leaves nothing behind.
#include <algorithm>
#include <functional>

#include "e2e_fixture_win.hpp"

namespace zorvek::e2e {
namespace {

namespace fs = std::filesystem;

// Fixes the installer URL to one file on the loopback server, so a test varies only size, digest
// and version. These are claims about the release: they need not agree with the file served, and
// the broken releases rely on that.
class Update : public InstalledCopy {
protected:
    std::string payload(uint64_t size, const Sha256Digest& digest, const std::string& version = "1.0.1") const {
        // This overload hides the base class's payload, so the call must name InstalledCopy to
        // reach the one that takes a URL.
        return InstalledCopy::payload(size, digest, server.url("/Zorvek-Setup-1.0.1.exe"), version);
    }
};

TEST_F(Update, SignedNewerReleaseIsDownloadedStartedWithTheExactCommandLineAndZorvekQuits) {
    publish_signed(payload(stub.size(), sha256_of(stub)));
    Program program = start_installed();
    const auto code = program.wait_exit(60s);
    // Fatal on a timeout, because the exit code is dereferenced next.
    ASSERT_TRUE(code) << "Zorvek did not quit for the installer; update.log:\n" << update_log();
    EXPECT_EQ(*code, 0u);
    EXPECT_NE(update_log().find(" 1.0.1 is ready to install\n"), std::string::npos) << update_log();
    EXPECT_NE(update_log().find(" started installer for 1.0.1\n"), std::string::npos) << update_log();

    expect_installer_started_exactly();
}

TEST_F(Update, BrokenReleasesAreLoggedAndLeaveNothingBehind) {
    const Sha256Digest digest = sha256_of(stub);
    Sha256Digest wrong = digest;
    // Only the last of the 32 bytes differs, so a comparison that stopped early would accept the
    // installer.
    wrong[31] ^= 0x55;
    const std::string n = std::to_string(stub.size());
    struct Case {
        const char* name;
        std::function<void()> publish;
        std::string logged;
        // Whether the installer itself is requested. A manifest that fails must stop the update
        // before that; a wrong size or hash can only show during or after the download.
        bool downloads;
    };
    const Case cases[] = {
        {"tampered payload",
         [&] {
             const std::string signed_text = payload(stub.size(), digest);
             std::string tampered = signed_text;
             // The text is changed after signing, and the signature published is the one for the
             // untouched text. The replacement has the same length, so only the content gives it
             // away.
             tampered.replace(tampered.find("1.0.1"), 5, "1.0.2");
             publish(tampered, signing_key().sign(signed_text));
         },
         "update check failed: manifest signature is invalid", false},
        {"short body", [&] { publish_signed(payload(stub.size() + 1, digest)); },
         "update check failed: installer is " + n + " bytes, expected " + std::to_string(stub.size() + 1), true},
        {"long body", [&] { publish_signed(payload(stub.size() - 1, digest)); },
         "update check failed: response is larger than " + std::to_string(stub.size() - 1) + " bytes", true},
        {"wrong hash", [&] { publish_signed(payload(stub.size(), wrong)); },
         "update check failed: installer does not match the signed hash", true},
        {"server error",
         [&] {
             publish_signed(payload(stub.size(), digest));
             // A valid manifest is published as well, but the program is pointed at a path that
             // answers 500.
             set_manifest_url("/status/500/zorvek/update.json");
         },
         "update check failed: manifest request returned HTTP 500", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Undoes the address set by the server error case, so the cases do not depend on their
        // order.
        set_manifest_url("/zorvek/update.json");
        // Removes the previous case's log too; otherwise an old line could satisfy log_has.
        fs::remove_all(updates);
        c.publish();
        // The server's request list grows over all cases. Remembering its length lets the search
        // below look only at what this run asked for.
        const size_t requests_before = server.requests().size();
        Program program = start_installed();
        EXPECT_TRUE(log_has(c.logged)) << update_log();
        EXPECT_TRUE(program.running()) << "Zorvek keeps running";
        EXPECT_EQ(program.quit(), std::optional<DWORD>(0));
        expect_nothing_left_behind();
        EXPECT_EQ(update_log().find("started installer"), std::string::npos);
        const auto requests = server.requests();
        const bool downloaded = std::find(requests.begin() + std::ptrdiff_t(requests_before), requests.end(),
                                          "/Zorvek-Setup-1.0.1.exe") != requests.end();
        EXPECT_EQ(downloaded, c.downloads);
    }
}

TEST_F(Update, MissingManifestMeansNoUpdateAndNoLog) {
    Program program = start_installed();
    EXPECT_TRUE(server.wait_for_request("/zorvek/update.json")) << "the installed copy checks";
    // The request is seen before the program has dealt with the 404. The pause gives a wrongly
    // written log time to appear.
    Sleep(1500);
    EXPECT_TRUE(program.running());
    EXPECT_EQ(program.quit(), std::optional<DWORD>(0));
    EXPECT_FALSE(fs::exists(updates / L"update.log")) << update_log();
    expect_nothing_left_behind();
}

TEST_F(Update, CopiesThatAreNotInstalledNeverCheck) {
    // A valid newer release is on offer, so a copy that did check would have something to fetch.
    publish_signed(payload(stub.size(), sha256_of(stub)));
    // Below LOCALAPPDATA but without its uninstaller.
    fs::remove(installed / L"unins000.exe");
    Program without_uninstaller = start_installed();
    ASSERT_TRUE(without_uninstaller.wait_ready()) << "exit " << without_uninstaller.wait_exit(100ms).value_or(12345);
    // Leaves time for a check after start-up; the empty request list at the end covers this copy
    // and the next.
    Sleep(3000);
    EXPECT_EQ(without_uninstaller.quit(), std::optional<DWORD>(0));
    // Run from the build folder.
    Program from_build_folder = Program::start_exe(exe_dir() / L"zorvek_test.exe", sandbox, {L"--background"});
    ASSERT_TRUE(from_build_folder.wait_ready());
    Sleep(3000);
    EXPECT_EQ(from_build_folder.quit(), std::optional<DWORD>(0));
    EXPECT_TRUE(server.requests().empty());
    expect_nothing_left_behind();
}

}  // namespace
}  // namespace zorvek::e2e
