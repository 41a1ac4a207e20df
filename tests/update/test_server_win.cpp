/*
 * Gives tests a handle on a web server running outside this code, found through environment
 * variables. Nothing here talks to it over the network: put writes files below the server's root,
 * and requests reads back its log. The url functions only build addresses for the program under
 * test to fetch.
 */
#include "test_server_win.hpp"

#include <windows.h>

#include <chrono>
#include <sstream>
#include <thread>

#include "test_files.hpp"
#include "base/text.hpp"

namespace zorvek::test {

namespace fs = std::filesystem;

namespace {
// A Unix path as Wine sees it, on drive Z:.
fs::path unix_to_windows(const std::string& unix_path) {
    // For example, /tmp/root becomes Z:\tmp\root.
    std::string windows = "Z:" + unix_path;
    for (char& c : windows)
        if (c == '/') c = '\\';
    return path_from_utf8(windows);
}
}  // namespace

std::optional<TestServer> TestServer::from_environment() {
    const auto port = env_utf8("ZORVEK_TEST_HTTP_PORT");
    const auto root = env_utf8("ZORVEK_TEST_HTTP_ROOT");
    const auto log = env_utf8("ZORVEK_TEST_HTTP_LOG");
    // These three are required; the HTTPS ports below are optional and keep their defaults when
    // unset.
    if (!port || !root || !log) return std::nullopt;
    TestServer server;
    server.port_ = uint16_t(std::stoi(*port));
    server.root_ = unix_to_windows(*root);
    server.log_ = unix_to_windows(*log);
    if (const auto https = env_utf8("ZORVEK_TEST_HTTPS_PORT")) server.https_port_ = uint16_t(std::stoi(*https));
    if (const auto untrusted = env_utf8("ZORVEK_TEST_HTTPS_UNTRUSTED_PORT"))
        server.untrusted_port_ = uint16_t(std::stoi(*untrusted));
    return server;
}

std::string TestServer::url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

std::string TestServer::https_url(std::string_view path) const {
    return "https://127.0.0.1:" + std::to_string(https_port_) + std::string(path);
}

std::string TestServer::untrusted_https_url(std::string_view path) const {
    return "https://127.0.0.1:" + std::to_string(untrusted_port_) + std::string(path);
}

void TestServer::put(std::string_view path, std::string_view bytes) const {
    // The leading slash has to go: appending a rooted path would replace everything after the
    // drive, so the file would land outside the root.
    const fs::path file = root_ / path_from_utf8(path.substr(path.starts_with('/') ? 1 : 0));
    fs::create_directories(file.parent_path());
    write_text(file, std::string(bytes));
}

std::vector<std::string> TestServer::requests() const {
    std::vector<std::string> lines;
    // The whole log is read afresh on each call, so lines from before the test count too.
    std::istringstream in(read_text(log_));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

bool TestServer::wait_for_request(std::string_view target, int timeout_ms) const {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    // Looks at least once, even with a timeout of 0. A log line must equal `target` in full, and a
    // request logged before the call also counts.
    do {
        for (const std::string& seen : requests())
            if (seen == target) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < end);
    return false;
}

}  // namespace zorvek::test
