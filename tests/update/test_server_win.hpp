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
    // Serves `bytes` at `path` from now on.
    void put(std::string_view path, std::string_view bytes) const;
    // The request targets received so far, in order.
    std::vector<std::string> requests() const;
    // Waits until a request for `target` has arrived; false after `timeout_ms`.
    bool wait_for_request(std::string_view target, int timeout_ms = 20'000) const;

private:
    uint16_t port_ = 0;
    std::filesystem::path root_, log_;
};

// The bytes of a file, empty when it cannot be read.
std::string read_bytes(const std::filesystem::path& path);
void write_bytes(const std::filesystem::path& path, std::string_view bytes);

}  // namespace zorvek::test
