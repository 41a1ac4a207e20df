// The update thread's logic: which copies check, where the manifest is, when
// checks run, and one check from the manifest to a verified installer. The
// platform lends its services through UpdateHost.
#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "http_body.hpp"
#include "manifest.hpp"

namespace zorvek {

inline constexpr uint64_t UPDATE_FIRST_DELAY_SECS = 90;
inline constexpr uint64_t UPDATE_CHECK_INTERVAL_SECS = 21'600;
inline constexpr uint64_t UPDATE_RETRY_SECS = 1'800;
inline constexpr std::string_view LOOPBACK_URL_PREFIX = "http://127.0.0.1:";

// A verified installer waiting to be started, moved from the update thread
// to the main loop.
struct ReadyInstaller {
    std::string version;
    std::filesystem::path installer_path;
    Sha256Digest sha256{};
};

// "https://" + the update server's host (a build setting) + "/zorvek/update.json".
std::string default_manifest_url();

// The built-in key of the manifest signer (a build setting): 128 hex digits, X then Y.
std::string update_public_key();
// Replaces the built-in key for the whole process. Only test builds call it,
// before any thread reads the key.
void set_update_public_key(std::string hex);

// Whether the ZORVEK_UPDATE_URL value names a local test server.
bool is_loopback_update_url(const std::optional<std::string>& setting);
// The ZORVEK_UPDATE_URL value when it is https or loopback, else the default.
std::string manifest_url(const std::optional<std::string>& setting);
// Seconds before the first check from the ZORVEK_UPDATE_DELAY value: an
// optional "+" and digits fitting 64 bits, anything else 90.
uint64_t first_check_delay(const std::optional<std::string>& setting);

// Whether the program at `exe` is an installed copy: unins000.exe lies beside
// it and its folder starts with LOCALAPPDATA, case ignored (a plain text prefix).
bool is_installed_copy(const std::optional<std::filesystem::path>& exe, const std::optional<std::string>& localappdata);

// What the update code needs from the platform.
class UpdateHost {
public:
    virtual ~UpdateHost() = default;
    virtual HttpOutcome http_get(const std::string& url, uint64_t limit, const BodyConsumer& consume) = 0;
    virtual std::optional<std::string> verify_ecdsa(std::string_view payload, std::span<const uint8_t> key_blob,
                                                    std::span<const uint8_t, 64> signature) = 0;
    virtual bool file_matches_sha256(const std::filesystem::path& path, const Sha256Digest& digest) = 0;
    virtual std::optional<std::string> download_installer(const std::string& url, const std::filesystem::path& path,
                                                          uint64_t size, const Sha256Digest& digest) = 0;
    virtual void append_update_log(std::string_view message) = 0;
    // Hands the installer to the main loop; false once the main loop is gone.
    virtual bool send(ReadyInstaller installer) = 0;
    virtual bool auto_update_enabled() = 0;
    virtual void sleep_seconds(uint64_t seconds) = 0;
    // ZORVEK_UPDATE_URL and ZORVEK_UPDATE_DELAY, read at each call.
    virtual std::optional<std::string> update_url_setting() = 0;
    virtual std::optional<std::string> update_delay_setting() = 0;
    virtual std::filesystem::path updates_folder() = 0;
    virtual std::string public_key() = 0;
};

struct NoUpdate {};
using CheckOutcome = std::variant<NoUpdate, ReadyInstaller, std::string>;

// Fetches and checks the manifest and makes sure the offered installer lies
// verified in the updates folder.
CheckOutcome check_for_update(UpdateHost& host);

// One cycle of the thread: the check (unless automatic updates are off), its
// log line and hand-over. Returns the seconds to wait, or none when the main
// loop is gone and the thread should end.
std::optional<uint64_t> run_update_cycle(UpdateHost& host);

// The thread's body: cleanup, first delay, then cycles for the process's life.
void update_thread_main(UpdateHost& host);

}  // namespace zorvek
