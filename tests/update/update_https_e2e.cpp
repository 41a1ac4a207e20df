// Self-updates over HTTPS with WinHTTP's own certificate checks: run by
// tests/update/with-server --tls, where a test CA is trusted inside a private
// mount namespace. Without one the tests skip.
#include "download_win.hpp"
#include "e2e_fixture_win.hpp"
#include "http_win.hpp"

namespace zorvek::e2e {
namespace {

class UpdateOverHttps : public InstalledCopy {
protected:
    void SetUp() override {
        InstalledCopy::SetUp();
        if (!server.has_https()) GTEST_SKIP() << "no private trust store for a test CA here";
    }
};

TEST_F(UpdateOverHttps, VerifiedServerDeliversAndAnUnknownOneIsRefused) {
    std::string body;
    const auto collect = [&](std::span<const uint8_t> chunk) -> std::optional<std::string> {
        body.append(reinterpret_cast<const char*>(chunk.data()), chunk.size());
        return std::nullopt;
    };
    EXPECT_EQ(http_get(server.https_url("/echo?over=tls"), 100, collect), HttpOutcome(uint32_t(200)));
    EXPECT_EQ(body, "/echo?over=tls");

    // No security flag is relaxed: a certificate nobody vouches for fails the request.
    const HttpOutcome refused = http_get(server.untrusted_https_url("/echo"), 100, collect);
    ASSERT_TRUE(std::holds_alternative<std::string>(refused));
    EXPECT_TRUE(std::get<std::string>(refused).starts_with("send: ")) << std::get<std::string>(refused);
    EXPECT_EQ(server.requests().size(), 1u) << "the unverified server never got the request";
}

TEST_F(UpdateOverHttps, InstalledCopyUpdatesFromAnHttpsServer) {
    // Not a loopback setting: the gate waits for a minute without input, which
    // a fresh Wine session without input has seen long ago.
    set_manifest_url(server.https_url("/zorvek/update.json"));
    publish_signed(payload(stub.size(), sha256_of(stub), server.https_url("/Zorvek-Setup-1.0.1.exe")));
    Program program = start_installed();
    const auto code = program.wait_exit(120s);
    ASSERT_TRUE(code) << "Zorvek did not quit for the installer; update.log:\n" << update_log();
    EXPECT_EQ(*code, 0u);
    EXPECT_NE(update_log().find(" started installer for 1.0.1\n"), std::string::npos) << update_log();
    expect_installer_started_exactly();
}

}  // namespace
}  // namespace zorvek::e2e
