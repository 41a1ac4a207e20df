/*
 * Keeps an installed copy up to date from one thread: clean the updates folder, wait, then repeat
 * a cycle whose result is the number of seconds until the next. A cycle fetches the manifest, lets
 * accept_manifest judge it and hands the main loop an installer whose hash matches. Network,
 * hashing, settings and sleeping go through UpdateHost, and the only state kept here is the public
 * key.
 */
#include "update_check.hpp"

#include "shell/config.hpp"
#include "base/text.hpp"
#include "base/unicode_case.hpp"
#include "update_files.hpp"

#ifndef ZORVEK_UPDATE_HOST
#error "ZORVEK_UPDATE_HOST names the update server (a build setting)"
#endif
#ifndef ZORVEK_UPDATE_PUBLIC_KEY
#error "ZORVEK_UPDATE_PUBLIC_KEY is the manifest signer's public key (a build setting)"
#endif

namespace zorvek {

namespace fs = std::filesystem;

namespace {
// The string is built on first use and shared by the getter and the setter. Nothing locks it, so a
// replacement must be complete before another thread reads it.
std::string& public_key_slot() {
    static std::string key = ZORVEK_UPDATE_PUBLIC_KEY;
    return key;
}
}  // namespace

std::string default_manifest_url() { return std::string("https://") + ZORVEK_UPDATE_HOST + "/zorvek/update.json"; }

std::string update_public_key() { return public_key_slot(); }
void set_update_public_key(std::string hex) { public_key_slot() = std::move(hex); }

bool is_loopback_update_url(const std::optional<std::string>& setting) {
    return setting && setting->starts_with(LOOPBACK_URL_PREFIX);
}

std::string manifest_url(const std::optional<std::string>& setting) {
    if (setting && (setting->starts_with("https://") || setting->starts_with(LOOPBACK_URL_PREFIX))) return *setting;
    return default_manifest_url();
}

uint64_t first_check_delay(const std::optional<std::string>& setting) {
    if (!setting) return UPDATE_FIRST_DELAY_SECS;
    std::string_view digits = *setting;
    if (digits.starts_with('+')) digits.remove_prefix(1);
    // A lone "+" ends here; the loop below would otherwise leave 0 and start the first check
    // without a delay.
    if (digits.empty()) return UPDATE_FIRST_DELAY_SECS;
    uint64_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return UPDATE_FIRST_DELAY_SECS;
        const uint64_t digit = uint64_t(c - '0');
        // Tested before multiplying, so the product cannot wrap. At 1844674407370955161 a next
        // digit of 5 still passes and gives UINT64_MAX, while 6 is refused.
        if (value > (UINT64_MAX - digit) / 10) return UPDATE_FIRST_DELAY_SECS;
        value = value * 10 + digit;
    }
    return value;
}

bool is_installed_copy(const std::optional<fs::path>& exe, const std::optional<std::string>& localappdata) {
    if (!exe || !exe->has_parent_path()) return false;
    const fs::path folder = exe->parent_path();
    if (!localappdata) return false;
    std::error_code ec;
    // With the error_code form, a folder that cannot be read counts as not installed instead of
    // throwing.
    if (!fs::is_regular_file(folder / "unins000.exe", ec)) return false;
    return unicode_lower(path_to_utf8(folder)).starts_with(unicode_lower(*localappdata));
}

CheckOutcome check_for_update(UpdateHost& host) {
    const std::optional<std::string> url_setting = host.update_url_setting();
    std::string body;
    const HttpOutcome got = host.http_get(manifest_url(url_setting), MANIFEST_MAX_BYTES,
                                          [&](std::span<const uint8_t> chunk) -> std::optional<std::string> {
                                              body.append(reinterpret_cast<const char*>(chunk.data()), chunk.size());
                                              return std::nullopt;
                                          });
    if (auto* error = std::get_if<std::string>(&got)) return *error;
    const uint32_t status = std::get<uint32_t>(got);
    // A missing manifest is not a failure: nothing is logged and the next check comes after 21,600
    // seconds rather than 1,800.
    if (status == 404) return NoUpdate{};
    if (status != 200) return "manifest request returned HTTP " + std::to_string(status);

    const fs::path folder = host.updates_folder();
    const EcdsaVerifier verify = [&](std::string_view payload, std::span<const uint8_t> blob,
                                     std::span<const uint8_t, 64> signature) {
        return host.verify_ecdsa(payload, blob, signature);
    };
    // The setting was read once at the top, so the address fetched and the permission for loopback
    // installer URLs come from the same value.
    ManifestVerdict verdict = accept_manifest(body, host.public_key(), verify, is_loopback_update_url(url_setting));
    if (auto* error = std::get_if<std::string>(&verdict)) return *error;
    if (std::holds_alternative<NotNewer>(verdict)) {
        remove_stale_installers(folder, std::nullopt);
        return NoUpdate{};
    }
    AcceptedRelease& release = std::get<AcceptedRelease>(verdict);
    const fs::path path = folder / path_from_utf8(installer_file_name(release.version));
    // Runs before the download and spares only the wanted installer, so one fetched in an earlier
    // cycle can be reused. A partial file of the same version is deleted too.
    remove_stale_installers(folder, path);
    // The hash is computed again in each cycle, even for a file this thread downloaded itself.
    if (!host.file_matches_sha256(path, release.sha256)) {
        if (auto error = host.download_installer(release.url, path, release.size, release.sha256)) return *error;
    }
    return ReadyInstaller{std::move(release.version), path, release.sha256};
}

// Switched off, the cycle still returns the normal interval, so switching updates on takes effect
// when the thread next wakes. The log line must precede the send, which moves the version away.
std::optional<uint64_t> run_update_cycle(UpdateHost& host) {
    if (!host.auto_update_enabled()) return UPDATE_CHECK_INTERVAL_SECS;
    CheckOutcome outcome = check_for_update(host);
    if (auto* error = std::get_if<std::string>(&outcome)) {
        host.append_update_log("update check failed: " + *error);
        return UPDATE_RETRY_SECS;
    }
    if (auto* ready = std::get_if<ReadyInstaller>(&outcome)) {
        host.append_update_log(ready->version + " is ready to install");
        if (!host.send(std::move(*ready))) return std::nullopt;
    }
    return UPDATE_CHECK_INTERVAL_SECS;
}

// The cleanup runs even when automatic updates are off, since only the cycle looks at that switch.
void update_thread_main(UpdateHost& host) {
    clean_updates_dir(host.updates_folder(), APP_VERSION);
    host.sleep_seconds(first_check_delay(host.update_delay_setting()));
    while (const std::optional<uint64_t> wait = run_update_cycle(host)) host.sleep_seconds(*wait);
}

}  // namespace zorvek
