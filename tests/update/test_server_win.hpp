// The loopback HTTP server that tests/update/with-server runs beside each
// Windows update test: where it listens, what it serves, what was asked.
#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorvek::test {

class TestServer {
public:
    // None when the test runs without the wrapper.
    static std::optional<TestServer> from_environment();

    uint16_t port() const { return port_; }
    // "http://127.0.0.1:PORT" followed by `path`.
    std::string url(std::string_view path) const;
    // The same folder over HTTPS, when the test runs with --tls: from a
    // server whose certificate the test's trust store vouches for, and from
    // one nobody vouches for.
    bool has_https() const { return https_port_ != 0; }
    std::string https_url(std::string_view path) const;
    std::string untrusted_https_url(std::string_view path) const;
    // Serves `bytes` at `path` from now on.
    void put(std::string_view path, std::string_view bytes) const;
    // The request targets received so far, in order.
    std::vector<std::string> requests() const;
    // Waits until a request for `target` has arrived; false after `timeout_ms`.
    bool wait_for_request(std::string_view target, int timeout_ms = 20'000) const;

private:
    uint16_t port_ = 0, https_port_ = 0, untrusted_port_ = 0;
    std::filesystem::path root_, log_;
};

}  // namespace zorvek::test
