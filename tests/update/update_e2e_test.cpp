// Self-updates end to end: an installed copy of the test build (which trusts
// a key pair made here) checks a manifest on the loopback test server,
// downloads a stub setup program, starts it and quits; every broken release
// leaves nothing behind.
#include <windows.h>

#include <bcrypt.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "crypto_win.hpp"
#include "driver_win.hpp"
#include "test_server_win.hpp"
#include "text.hpp"
#include "text_win.hpp"

namespace zorvek::e2e {
namespace {

namespace fs = std::filesystem;
using test::read_bytes;

std::string hex(std::span<const uint8_t> bytes) {
    static const char DIGITS[] = "0123456789abcdef";
    std::string out;
    for (uint8_t b : bytes) {
        out += DIGITS[b >> 4];
        out += DIGITS[b & 15];
    }
    return out;
}

Sha256Digest sha256_of(std::string_view bytes) {
    auto hash = sha256_begin();
    sha256_update(std::get<Sha256Hash>(hash), std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    return std::get<Sha256Digest>(sha256_finish(std::move(std::get<Sha256Hash>(hash))));
}

// A throwaway P-256 key pair, made once per test run.
class SigningKey {
public:
    SigningKey() {
        BCryptOpenAlgorithmProvider(&provider_, BCRYPT_ECDSA_P256_ALGORITHM, nullptr, 0);
        BCryptGenerateKeyPair(provider_, &key_, 256, 0);
        BCryptFinalizeKeyPair(key_, 0);
        uint8_t blob[72];
        ULONG size = 0;
        BCryptExportKey(key_, nullptr, BCRYPT_ECCPUBLIC_BLOB, blob, sizeof blob, &size, 0);
        public_hex_ = hex(std::span(blob + 8, 64));
    }
    ~SigningKey() {
        BCryptDestroyKey(key_);
        BCryptCloseAlgorithmProvider(provider_, 0);
    }
    const std::string& public_hex() const { return public_hex_; }
    std::string sign(std::string_view payload) const {
        Sha256Digest digest = sha256_of(payload);
        uint8_t signature[64];
        ULONG size = 0;
        BCryptSignHash(key_, nullptr, digest.data(), ULONG(digest.size()), signature, sizeof signature, &size, 0);
        return hex(std::span(signature, size));
    }

private:
    BCRYPT_ALG_HANDLE provider_ = nullptr;
    BCRYPT_KEY_HANDLE key_ = nullptr;
    std::string public_hex_;
};

const SigningKey& signing_key() {
    static const SigningKey key;
    return key;
}

std::string json_string(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

class Update : public ::testing::Test {
protected:
    void SetUp() override {
        auto found = test::TestServer::from_environment();
        ASSERT_TRUE(found) << "run through tests/update/with-server";
        server = *found;
        installed = sandbox.localappdata() / L"Programs" / L"Zorvek";
        fs::create_directories(installed);
        ASSERT_TRUE(CopyFileW((exe_dir() / L"zorvek_test.exe").c_str(), (installed / L"zorvek.exe").c_str(), FALSE));
        write_file(installed / L"unins000.exe", "");
        updates = sandbox.localappdata() / L"Zorvek" / L"updates";
        stub = read_file(exe_dir() / L"update_stub_installer.exe");
        ASSERT_FALSE(stub.empty());
        server.put("/Zorvek-Setup-1.0.1.exe", stub);
        sandbox.env.push_back({L"ZORVEK_UPDATE_DELAY", L"0"});
        set_manifest_url("/zorvek/update.json");
        sandbox.env.push_back({L"ZORVEK_TEST_UPDATE_PUBLIC_KEY", widen_lossy(signing_key().public_hex())});
    }

    void set_manifest_url(const std::string& path) {
        std::erase_if(sandbox.env, [](const auto& v) { return v.first == L"ZORVEK_UPDATE_URL"; });
        sandbox.env.push_back({L"ZORVEK_UPDATE_URL", widen_lossy(server.url(path))});
    }

    std::string payload(uint64_t size, const Sha256Digest& digest, const std::string& version = "1.0.1") const {
        return "{\"product\":\"Zorvek\",\"version\":" + json_string(version) +
               ",\"url\":" + json_string(server.url("/Zorvek-Setup-1.0.1.exe")) + ",\"sha256\":\"" + hex(digest) +
               "\",\"size\":" + std::to_string(size) + "}";
    }
    void publish(const std::string& payload_text, const std::string& signature) const {
        server.put("/zorvek/update.json", "{\"payload\":" + json_string(payload_text) + ",\"signature\":\"" + signature + "\"}");
    }
    void publish_signed(const std::string& payload_text) const { publish(payload_text, signing_key().sign(payload_text)); }

    Program start_installed() { return Program::start_exe(installed / L"zorvek.exe", sandbox, {L"--background"}); }
    std::string update_log() const { return read_file(updates / L"update.log"); }
    bool log_has(const std::string& line, std::chrono::milliseconds timeout = 30s) const {
        return wait_until([&] { return update_log().find(line) != std::string::npos; }, timeout);
    }
    void expect_nothing_left_behind() const {
        EXPECT_FALSE(fs::exists(updates / L"Zorvek-Setup-1.0.1.exe"));
        EXPECT_TRUE(files_matching(updates, L"", L".partial").empty());
    }
    bool installer_requested() const {
        const auto requests = server.requests();
        return std::find(requests.begin(), requests.end(), "/Zorvek-Setup-1.0.1.exe") != requests.end();
    }

    Sandbox sandbox;
    test::TestServer server;
    fs::path installed, updates;
    std::string stub;
};

TEST_F(Update, SignedNewerReleaseIsDownloadedStartedWithTheExactCommandLineAndZorvekQuits) {
    publish_signed(payload(stub.size(), sha256_of(stub)));
    Program program = start_installed();
    const auto code = program.wait_exit(60s);
    ASSERT_TRUE(code) << "Zorvek did not quit for the installer; update.log:\n" << update_log();
    EXPECT_EQ(*code, 0u);
    EXPECT_NE(update_log().find(" 1.0.1 is ready to install\n"), std::string::npos) << update_log();
    EXPECT_NE(update_log().find(" started installer for 1.0.1\n"), std::string::npos) << update_log();

    const fs::path record = updates / L"installer-command-line.txt";
    ASSERT_TRUE(wait_until([&] { return fs::exists(record) && !read_file(record).empty(); }, 10s));
    const std::string installer = path_to_utf8(updates / L"Zorvek-Setup-1.0.1.exe");
    const std::string expected = "\"" + installer + "\" /VERYSILENT /SUPPRESSMSGBOXES /NORESTART /SP- /relaunch=1 /LOG=\"" +
                                 path_to_utf8(updates / L"setup.log") + "\"\n";
    const std::string recorded = read_file(record);
    EXPECT_EQ(recorded.substr(0, expected.size()), expected);
    // The stub saw its own path and the six switches as separate arguments.
    EXPECT_EQ(recorded.substr(expected.size()), installer + "\n/VERYSILENT\n/SUPPRESSMSGBOXES\n/NORESTART\n/SP-\n/relaunch=1\n/LOG=" +
                                                    path_to_utf8(updates / L"setup.log") + "\n");
    EXPECT_EQ(read_file(updates / L"Zorvek-Setup-1.0.1.exe"), stub);
    EXPECT_TRUE(files_matching(updates, L"", L".partial").empty());
}

TEST_F(Update, BrokenReleasesAreLoggedAndLeaveNothingBehind) {
    const Sha256Digest digest = sha256_of(stub);
    Sha256Digest wrong = digest;
    wrong[31] ^= 0x55;
    const std::string n = std::to_string(stub.size());
    struct Case {
        const char* name;
        std::function<void()> publish;
        std::string logged;
        bool downloads;
    };
    const Case cases[] = {
        {"tampered payload",
         [&] {
             const std::string signed_text = payload(stub.size(), digest);
             std::string tampered = signed_text;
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
             set_manifest_url("/status/500/zorvek/update.json");
         },
         "update check failed: manifest request returned HTTP 500", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set_manifest_url("/zorvek/update.json");
        fs::remove_all(updates);
        c.publish();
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
    Sleep(1500);
    EXPECT_TRUE(program.running());
    EXPECT_EQ(program.quit(), std::optional<DWORD>(0));
    EXPECT_FALSE(fs::exists(updates / L"update.log")) << update_log();
    expect_nothing_left_behind();
}

TEST_F(Update, CopiesThatAreNotInstalledNeverCheck) {
    publish_signed(payload(stub.size(), sha256_of(stub)));
    // Below LOCALAPPDATA but without its uninstaller.
    fs::remove(installed / L"unins000.exe");
    Program without_uninstaller = start_installed();
    ASSERT_TRUE(without_uninstaller.wait_ready()) << "exit " << without_uninstaller.wait_exit(100ms).value_or(12345);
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
