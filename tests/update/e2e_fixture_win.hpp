// What the end-to-end update tests share: a throwaway signing key made at
// test time, and a sandbox holding an installed copy of the test build with
// the loopback test server's manifest and stub installer.
#pragma once
#include <windows.h>

#include <bcrypt.h>
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "driver_win.hpp"
#include "manifest.hpp"
#include "test_server_win.hpp"

namespace zorvek::e2e {

Sha256Digest sha256_of(std::string_view bytes);
std::string json_string(std::string_view text);

// A throwaway P-256 key pair, made once per test run with BCrypt.
class SigningKey {
public:
    SigningKey();
    ~SigningKey();
    SigningKey(const SigningKey&) = delete;
    SigningKey& operator=(const SigningKey&) = delete;
    const std::string& public_hex() const { return public_hex_; }
    // The signature (r then s) of the SHA-256 of `payload`, as hex.
    std::string sign(std::string_view payload) const;

private:
    BCRYPT_ALG_HANDLE provider_ = nullptr;
    BCRYPT_KEY_HANDLE key_ = nullptr;
    std::string public_hex_;
};

const SigningKey& signing_key();

// A sandbox with the test build installed below its LOCALAPPDATA (beside an
// unins000.exe), the stub installer on the test server, no first delay, and
// the manifest URL on the server.
class InstalledCopy : public ::testing::Test {
protected:
    void SetUp() override;

    // The manifest URL, on the plain-http server unless `url` is given whole.
    void set_manifest_url(const std::string& path_or_url);
    // A release of the stub installer at `installer_url`.
    std::string payload(uint64_t size, const Sha256Digest& digest, const std::string& installer_url,
                        const std::string& version = "1.0.1") const;
    void publish(const std::string& payload_text, const std::string& signature) const;
    void publish_signed(const std::string& payload_text) const { publish(payload_text, signing_key().sign(payload_text)); }

    Program start_installed();
    std::string update_log() const;
    bool log_has(const std::string& line, std::chrono::milliseconds timeout = 30s) const;
    void expect_nothing_left_behind() const;
    // Checks the stub's record of its command line; false when it never ran.
    void expect_installer_started_exactly() const;

    Sandbox sandbox;
    test::TestServer server;
    std::filesystem::path installed, updates;
    std::string stub;
};

}  // namespace zorvek::e2e
