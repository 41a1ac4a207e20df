// The Win32 side of updates under Wine: BCrypt, WinHTTP against the loopback
// test server, the download's files and share modes, the installer start.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "crypto_win.hpp"
#include "download_win.hpp"
#include "http_win.hpp"
#include "test_files.hpp"
#include "test_hex.hpp"
#include "test_server_win.hpp"
#include "base/text.hpp"
#include "update_errors_win.hpp"
#include "update_files.hpp"
#include "update_win.hpp"

namespace zorvek {
namespace {

namespace fs = std::filesystem;
using test::TestServer;

// Hashes in one update with the program's own routines. std::get throws if a step returned an
// error instead of its result, so a failing hash ends the test and never yields a wrong digest.
Sha256Digest sha256_of(std::string_view bytes) {
    auto hash = sha256_begin();
    EXPECT_FALSE(sha256_update(std::get<Sha256Hash>(hash), std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size())));
    return std::get<Sha256Digest>(sha256_finish(std::move(std::get<Sha256Hash>(hash))));
}

class WithServer : public ::testing::Test {
protected:
    void SetUp() override {
        auto found = TestServer::from_environment();
        // A fatal failure in SetUp keeps the test body from running, so the tests never use a
        // server without a port.
        ASSERT_TRUE(found) << "run through tests/update/with-server";
        server = *found;
    }
    TestServer server;
};

// Points LOCALAPPDATA (and so the updates folder) at a test folder.
class LocalAppData {
public:
    // The old value is read in the initializer list, before the body overwrites it.
    LocalAppData() : previous_(env_utf8("LOCALAPPDATA")) { set(path_to_utf8(dir_.path())); }
    // Runs before the members are destroyed, so the variable stops pointing at the folder before
    // the folder goes. An empty value makes _wputenv_s remove the variable, which restores one
    // that was unset.
    ~LocalAppData() { set(previous_.value_or("")); }
    fs::path updates() const { return updates_dir(); }

private:
    static void set(const std::string& value) {
        const std::wstring wide = fs::path(path_from_utf8(value)).wstring();
        _wputenv_s(L"LOCALAPPDATA", wide.c_str());
    }
    TempDir dir_;
    std::optional<std::string> previous_;
};

TEST(UpdateCrypto, Sha256KnownAnswers) {
    EXPECT_EQ(test::hex_text(sha256_of("")), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(test::hex_text(sha256_of("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    TempDir dir;
    // Two full chunks and seven bytes more, so reading the file ends with a short chunk. The
    // digest must equal that of the same bytes hashed in one go.
    const std::string big(HASH_CHUNK_BYTES * 2 + 7, 'q');
    write_text(dir.path() / "f", big);
    UniqueFile file(CreateFileW((dir.path() / "f").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    EXPECT_EQ(std::get<Sha256Digest>(sha256_of_file(file.get(), "read")), sha256_of(big));
}

TEST(UpdateErrors, SystemTextsHaveTheirShapes) {
    const std::string missing = windows_error_text(ERROR_FILE_NOT_FOUND);
    // The code is shown as an HRESULT: Win32 error 2 becomes 0x80070002.
    EXPECT_TRUE(missing.ends_with(" (0x80070002)")) << missing;
    // The suffix " (0x80070002)" is 13 characters long, so a longer text must have a message in
    // front of it.
    EXPECT_GT(missing.size(), 13u) << "the system's message comes first";
    // 12029 is 0x2EFD, hence 0x80072EFD. Without a message the number stands alone, without
    // brackets.
    EXPECT_EQ(windows_error_text(12029), "0x80072EFD") << "WinHTTP's codes have no system message";
    const std::string os = os_error_text(ERROR_ACCESS_DENIED);
    EXPECT_TRUE(os.ends_with(" (os error 5)")) << os;
    const std::string nt = nt_status_text(LONG(0xC000A000));  // STATUS_INVALID_SIGNATURE
    // An NTSTATUS becomes an HRESULT by setting bit 0x10000000: 0xC000A000 turns into 0xD000A000.
    // Both endings are accepted, as the system may or may not have a message for it.
    EXPECT_TRUE(nt.ends_with("0xD000A000") || nt.ends_with("(0xD000A000)")) << nt;
}

TEST_F(WithServer, GetHandsOverTheBodyUpToTheLimit) {
    std::string body;
    auto collect = [&](std::span<const uint8_t> chunk) -> std::optional<std::string> {
        body.append(reinterpret_cast<const char*>(chunk.data()), chunk.size());
        return std::nullopt;
    };
    // The limit is inclusive: a body of exactly 65536 bytes passes, and one byte more is an error.
    EXPECT_EQ(http_get(server.url("/bytes/65536"), 65'536, collect), HttpOutcome(uint32_t(200)));
    EXPECT_EQ(body.size(), 65'536u);

    body.clear();
    EXPECT_EQ(http_get(server.url("/bytes/65537"), 65'536, collect), HttpOutcome(std::string("response is larger than 65536 bytes")));
    // How much was handed over before the error is left open; only the upper bound is promised. A
    // consumer must therefore be ready to discard what it already has.
    EXPECT_LE(body.size(), 65'536u) << "nothing past the limit reaches the consumer";

    body.clear();
    EXPECT_EQ(http_get(server.url("/echo/a?b=1"), 100, collect), HttpOutcome(uint32_t(200)));
    EXPECT_EQ(body, "/echo/a?b=1");

    // An error from the consumer becomes the outcome although the server answered 200.
    EXPECT_EQ(http_get(server.url("/bytes/10"), 100, [](std::span<const uint8_t>) { return std::optional<std::string>("full"); }),
              HttpOutcome(std::string("full")));
}

TEST_F(WithServer, GetAnswersOtherStatusesWithoutReadingTheBody) {
    int calls = 0;
    auto count = [&](std::span<const uint8_t>) -> std::optional<std::string> {
        ++calls;
        return std::nullopt;
    };
    EXPECT_EQ(http_get(server.url("/missing"), 100, count), HttpOutcome(uint32_t(404)));
    EXPECT_EQ(http_get(server.url("/status/500/x"), 100, count), HttpOutcome(uint32_t(500)));
    // Only a 200 reaches the consumer, so an error page can never be taken for content.
    EXPECT_EQ(calls, 0);

    // No path asks for "/".
    EXPECT_EQ(http_get(server.url(""), 100, count), HttpOutcome(uint32_t(404)));
    EXPECT_EQ(server.requests().back(), "/");

    // A URL without a host fails as text, not as a status, and the message names the URL.
    const HttpOutcome bad = http_get("https://", 100, count);
    ASSERT_TRUE(std::holds_alternative<std::string>(bad));
    EXPECT_TRUE(std::get<std::string>(bad).starts_with("bad URL https://: ")) << std::get<std::string>(bad);
}

TEST_F(WithServer, DownloadKeepsOnlyAVerifiedInstaller) {
    TempDir dir;
    const std::string payload = "MZ pretend installer " + std::string(200'000, 'x');
    server.put("/setup.exe", payload);
    const Sha256Digest digest = sha256_of(payload);
    const fs::path final_path = dir.path() / "updates" / "Zorvek-Setup-1.2.3.exe";
    const fs::path partial = dir.path() / "updates" / "Zorvek-Setup-1.2.3.partial";
    const uint64_t size = payload.size();
    const std::string n = std::to_string(size);

    struct Case {
        const char* name;
        std::string url;
        uint64_t size;
        Sha256Digest digest;
        std::string error;
    };
    Sha256Digest wrong = digest;
    // One flipped bit in the first byte; size and content stay right, so only the hash comparison
    // can refuse the file.
    wrong[0] ^= 1;
    // The payload is 21 + 200,000 = 200,021 bytes. Claiming 200,022 fails once the body has ended
    // short; claiming 200,020 fails through the response limit, which is the claimed size.
    const Case failures[] = {
        {"one byte short", server.url("/setup.exe"), size + 1, digest, "installer is " + n + " bytes, expected " + std::to_string(size + 1)},
        {"one byte long", server.url("/setup.exe"), size - 1, digest, "response is larger than " + std::to_string(size - 1) + " bytes"},
        {"wrong hash", server.url("/setup.exe"), size, wrong, "installer does not match the signed hash"},
        {"forbidden", server.url("/status/403/setup.exe"), size, digest, "installer request returned HTTP 403"},
    };
    fs::create_directories(final_path.parent_path());
    // An older file under the final name shows whether a failed download replaces it too early.
    write_text(final_path, "previous");
    for (const Case& c : failures) {
        // A success would return nullopt, which never equals an error text, so it fails the
        // comparison as well.
        EXPECT_EQ(download_installer(c.url, final_path, c.size, c.digest), c.error) << c.name;
        EXPECT_FALSE(fs::exists(partial)) << c.name;
        EXPECT_EQ(read_text(final_path), "previous") << c.name << ": the final name is never touched";
    }

    EXPECT_EQ(download_installer(server.url("/setup.exe"), final_path, size, digest), std::nullopt);
    EXPECT_EQ(read_text(final_path), payload) << "a verified download replaces what was there";
    EXPECT_FALSE(fs::exists(partial));
    EXPECT_TRUE(file_matches_sha256(final_path, digest));
    EXPECT_FALSE(file_matches_sha256(final_path, wrong));
    // A missing file simply does not match; it is not reported as an error.
    EXPECT_FALSE(file_matches_sha256(dir.path() / "missing.exe", digest));

    // The folder is made with its parents.
    const fs::path deeper = dir.path() / "a" / "b" / "Zorvek-Setup-1.2.3.exe";
    EXPECT_EQ(download_installer(server.url("/setup.exe"), deeper, size, digest), std::nullopt);
    EXPECT_TRUE(fs::exists(deeper));
}

// While it is held, another process could not change the file: writing,
// renaming and deleting fail with a sharing violation, reading works.
void expect_only_readers_admitted(const fs::path& path) {
    // This open shares everything, so a sharing violation can only come from the handle already
    // held on the file.
    HANDLE writer = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(writer, INVALID_HANDLE_VALUE);
    // The error code has to be read before another Win32 call can overwrite it.
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
    if (writer != INVALID_HANDLE_VALUE) CloseHandle(writer);
    EXPECT_FALSE(DeleteFileW(path.c_str()));
    EXPECT_FALSE(MoveFileExW(path.c_str(), (path.wstring() + L".moved").c_str(), MOVEFILE_REPLACE_EXISTING));
    // The reader must share writing too: the holder of a download has the file open for writing,
    // and a reader that did not allow that would be refused.
    HANDLE reader = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(reader, INVALID_HANDLE_VALUE);
    if (reader != INVALID_HANDLE_VALUE) CloseHandle(reader);
}

TEST(UpdateFiles, PartialDownloadAndInstallerAdmitOnlyReaders) {
    TempDir dir;
    const fs::path partial = dir.path() / "Zorvek-Setup-1.0.1.partial";
    {
        // The braces end the handle's life, so the file is held only while the checks run.
        UniqueFile file = open_partial_download(partial);
        ASSERT_TRUE(file);
        expect_only_readers_admitted(partial);
    }
    const fs::path installer = dir.path() / "Zorvek-Setup-1.0.1.exe";
    write_text(installer, "setup");
    {
        UniqueFile file = open_installer_for_start(installer);
        ASSERT_TRUE(file);
        expect_only_readers_admitted(installer);
    }
    EXPECT_TRUE(DeleteFileW(installer.c_str())) << "released afterwards";
}

// Copies the stub setup program, built beside the test, into the updates
// folder as the installer of 1.0.1.
fs::path place_stub_installer(const fs::path& folder) {
    wchar_t self[MAX_PATH * 4];
    const DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH * 4);
    const fs::path stub = fs::path(std::wstring(self, n)).parent_path() / L"update_stub_installer.exe";
    fs::create_directories(folder);
    const fs::path installer = folder / "Zorvek-Setup-1.0.1.exe";
    // FALSE lets the copy replace an installer already there.
    EXPECT_TRUE(CopyFileW(stub.c_str(), installer.c_str(), FALSE));
    return installer;
}

TEST(InstallerStart, StartsTheVerifiedFileWithTheExactCommandLine) {
    LocalAppData local;
    const fs::path folder = local.updates();
    const fs::path installer = place_stub_installer(folder);
    const std::string bytes = read_text(installer);
    const ReadyInstaller ready{"1.0.1", installer, sha256_of(bytes)};

    ASSERT_EQ(start_installer(ready), std::nullopt);
    const fs::path record = folder / "installer-command-line.txt";
    // start_installer does not wait for the program it starts, so the test polls for the stub's
    // record: 200 turns of 25 ms, about five seconds at most.
    for (int i = 0; i < 200 && !fs::exists(record); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    const std::string expected = std::string("\"") + path_to_utf8(installer) +
                                 "\" /VERYSILENT /SUPPRESSMSGBOXES /NORESTART /SP- /relaunch=1 /LOG=\"" +
                                 path_to_utf8(folder / "setup.log") + "\"";
    // Compares the record's first line in full, including its line feed, so an extra argument
    // would show. Anything after that line is not checked.
    EXPECT_EQ(read_text(record).substr(0, expected.size() + 1), expected + "\n");
}

TEST(InstallerStart, RefusesAFileThatChangedOrVanished) {
    LocalAppData local;
    const fs::path folder = local.updates();
    fs::create_directories(folder);
    const fs::path installer = folder / "Zorvek-Setup-1.0.1.exe";
    write_text(installer, "changed");
    // The digest belongs to other content, as if the file had been exchanged between download and
    // start.
    EXPECT_EQ(start_installer({"1.0.1", installer, sha256_of("original")}), "installer changed after it was verified");
    // The file does not exist, so opening it fails with Win32 error 2 before a digest can matter.
    const auto vanished = start_installer({"1.0.1", folder / "Zorvek-Setup-9.exe", {}});
    ASSERT_TRUE(vanished);
    EXPECT_TRUE(vanished->starts_with("open installer: ") && vanished->ends_with(" (os error 2)")) << *vanished;
    // Calls spawn_installer directly, past the hash check, to reach the failure of starting a file
    // that is no program.
    const auto not_a_program = spawn_installer(installer.wstring(), L"\"x\"");
    ASSERT_TRUE(not_a_program);
    EXPECT_TRUE(not_a_program->starts_with("start installer: ")) << *not_a_program;
}

TEST(InstallGate, StartsOnTheFirstQuietTurnOfALoopbackSetupAndQuits) {
    LocalAppData local;
    const fs::path folder = local.updates();
    const fs::path installer = place_stub_installer(folder);
    // A loopback setting spares the gate its wait for a minute without input, so a single turn can
    // start the installer.
    _wputenv_s(L"ZORVEK_UPDATE_URL", L"http://127.0.0.1:1/zorvek/update.json");

    AppState state;
    auto [sender, receiver] = make_channel<ReadyInstaller>();
    state.update_receiver = std::move(receiver);
    ASSERT_EQ(sender.try_send({"1.0.1", installer, sha256_of(read_text(installer))}), SendResult::Ok);
    // Not a real window; being non-null is enough to make the program count as busy.
    state.editor_window = HWND(1);  // busy: nothing starts
    run_install_gate(state);
    // The busy turn has already taken the installer out of the channel, so it must be kept in
    // pending_install or it would be lost.
    EXPECT_TRUE(state.pending_install);
    state.editor_window = nullptr;
    run_install_gate(state);
    EXPECT_FALSE(state.pending_install);
    MSG quit{};
    // Quitting is posted as WM_QUIT. PM_REMOVE takes it off the queue, so the check at the end of
    // the test can only find a new one.
    EXPECT_TRUE(PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_TRUE(read_text(folder / "update.log").ends_with(" started installer for 1.0.1\n"));

    // A changed file is refused, logged, and nothing stays pending.
    write_text(installer, "changed");
    ASSERT_EQ(sender.try_send({"1.0.2", installer, sha256_of("original")}), SendResult::Ok);
    // With no window open, one turn both receives and refuses the installer. It is dropped rather
    // than kept pending, so the gate does not retry it every turn, and the program goes on
    // running.
    run_install_gate(state);
    EXPECT_FALSE(state.pending_install);
    EXPECT_TRUE(read_text(folder / "update.log")
                    .ends_with(" could not start installer: installer changed after it was verified\n"));
    EXPECT_FALSE(PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    // An empty value removes the variable, so later tests do not run in loopback mode.
    _wputenv_s(L"ZORVEK_UPDATE_URL", L"");
}

TEST(UpdateLogFile, AppendsLinesAndStartsAfreshPastTheLimit) {
    LocalAppData local;
    // The updates folder does not exist yet; the first append has to create it.
    append_update_log("first");
    append_update_log("second");
    const fs::path log = local.updates() / "update.log";
    std::string text = read_text(log);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2);
    EXPECT_TRUE(text.ends_with(" second\n"));
    // Lines end in a bare line feed, so the file must not be written through a text mode that adds
    // carriage returns.
    EXPECT_EQ(text.find('\r'), std::string::npos);
    write_text(log, std::string(UPDATE_LOG_MAX_BYTES + 1, 'a'));
    append_update_log("third");
    text = read_text(log);
    // The log now holds just the new line: 19 characters of time, a blank, "third" and a line feed
    // make 26. The date in the sample serves only for its length.
    EXPECT_EQ(text.size(), std::string("2026-01-01 00:00:00 third\n").size()) << text.substr(0, 40);
}

TEST(UpdateSleep, WaitsTheSecondsGiven) {
    const auto start = std::chrono::steady_clock::now();
    sleep_seconds(0);
    sleep_seconds(1);
    // Only a lower bound is tested, since a busy machine may oversleep. The 10 ms of slack allow
    // for the sleep timer and steady_clock not agreeing exactly.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(990));
}

}  // namespace
}  // namespace zorvek
