/*
 * Runs the update check, the update thread and the reading of update settings without network,
 * clock or main loop. A test fills FakeHost with answers and switches, calls run_update_cycle,
 * check_for_update or update_thread_main, and then compares what the host recorded: requests,
 * downloads, log messages, sleeps and sends. Signatures are still checked by the real test
 * verifier against stored manifest vectors. Clean-up also works on real files, in a temporary
 * folder that the host hands out as its updates folder. The settings tests at the end call their
 * functions directly, without a host.
 */
#include "update_check.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <map>

#include "test_files.hpp"
#include "test_verifier.hpp"
#include "update_files.hpp"
#include "update_vectors.hpp"

namespace zorvek {
namespace {

namespace fs = std::filesystem;

const char* vector_manifest(std::string_view name) {
    for (const auto& v : test::MANIFEST_VECTORS)
        if (v.name == name) return v.manifest;
    // ADD_FAILURE records the failure and goes on, which a function with a return value needs:
    // ASSERT_* and FAIL return void and would not compile here.
    ADD_FAILURE() << "no vector " << name;
    return "";
}

// The platform as a script: canned HTTP answers, a recorded log, sleeps and sends.
class FakeHost : public UpdateHost {
public:
    explicit FakeHost(fs::path folder) : folder_(std::move(folder)) {}

    // The body is handed over only with status 200; for another status or a transport error it is
    // ignored.
    struct Answer {
        HttpOutcome outcome;
        std::string body;
    };
    // Keyed by the full URL. A URL without an entry gets 404, so an empty map plays a server
    // without a manifest.
    std::map<std::string, Answer> answers;
    // Each list keeps call order, so a test can compare whole sequences and not just contents.
    std::vector<std::string> requests, log, downloads;
    std::vector<uint64_t> sleeps;
    std::vector<ReadyInstaller> sent;
    std::optional<std::string> url_setting, delay_setting, download_error;
    bool auto_update = true, receiver_alive = true, installer_present = false;
    // High enough that tests of single cycles never reach it; the thread test lowers it, because a
    // failing send is what ends update_thread_main.
    int sends_before_hang_up = 1'000;

    // Hands the whole body to the consumer in one chunk. An error from the consumer replaces the
    // status as the outcome, so a manifest refused while being read does not look like a 200.
    HttpOutcome http_get(const std::string& url, uint64_t limit, const BodyConsumer& consume) override {
        requests.push_back(url);
        // Holds for every request made through this method, so an installer fetched this way with
        // its own size limit would fail the test.
        EXPECT_EQ(limit, MANIFEST_MAX_BYTES);
        auto it = answers.find(url);
        // The cast is needed because the outcome is a variant: a plain int would have to narrow to
        // uint32_t, which std::variant's converting constructor rejects.
        if (it == answers.end()) return uint32_t(404);
        // The alternative is tested first, since std::get would throw for a transport error, which
        // is held as a string.
        if (std::holds_alternative<uint32_t>(it->second.outcome) && std::get<uint32_t>(it->second.outcome) == 200) {
            const std::string& body = it->second.body;
            if (auto error = consume(std::span(reinterpret_cast<const uint8_t*>(body.data()), body.size()))) return *error;
        }
        return it->second.outcome;
    }
    std::optional<std::string> verify_ecdsa(std::string_view payload, std::span<const uint8_t> blob,
                                            std::span<const uint8_t, 64> signature) override {
        return test::test_ecdsa_verifier()(payload, blob, signature);
    }
    // Ignores the path and the digest: the test decides whether the installer counts as already
    // present, whatever the folder holds.
    bool file_matches_sha256(const fs::path&, const Sha256Digest&) override { return installer_present; }
    // Writes no file. A test therefore sees only the files it put in the folder itself, less those
    // the check removed.
    std::optional<std::string> download_installer(const std::string& url, const fs::path& path, uint64_t,
                                                  const Sha256Digest&) override {
        downloads.push_back(url + " -> " + path.filename().string());
        return download_error;
    }
    void append_update_log(std::string_view message) override { log.emplace_back(message); }
    bool send(ReadyInstaller installer) override {
        // The old value is tested before the decrement: starting at 2, the calls see 2, 1 and 0,
        // so two installers are accepted and the third is refused and not recorded.
        if (sends_before_hang_up-- <= 0) return false;
        sent.push_back(std::move(installer));
        return true;
    }
    bool auto_update_enabled() override { return auto_update; }
    void sleep_seconds(uint64_t seconds) override { sleeps.push_back(seconds); }
    std::optional<std::string> update_url_setting() override { return url_setting; }
    std::optional<std::string> update_delay_setting() override { return delay_setting; }
    fs::path updates_folder() override { return folder_; }
    std::string public_key() override { return test::VECTOR_PUBLIC_KEY; }

    // Assignment replaces an earlier answer for the same URL, so a test can change the manifest
    // between two checks.
    void serve_manifest(const std::string& url, const char* vector) { answers[url] = {uint32_t(200), vector_manifest(vector)}; }

private:
    fs::path folder_;
};

// A missing manifest and a release that is not newer are normal: no log line and the full
// interval. Errors are logged behind "update check failed: " and wait UPDATE_RETRY_SECS instead. A
// newer release is logged, handed over and followed by the full interval.
TEST(UpdateCheck, EachManifestAnswerHasItsOutcomeLogAndWait) {
    using Answer = FakeHost::Answer;
    struct Case {
        const char* name;
        std::optional<Answer> answer;  // none: 404
        const char* log;               // nullptr: nothing logged
        uint64_t wait;
    };
    const Case cases[] = {
        {"missing manifest", std::nullopt, nullptr, UPDATE_CHECK_INTERVAL_SECS},
        {"server error", Answer{uint32_t(500), ""}, "update check failed: manifest request returned HTTP 500", UPDATE_RETRY_SECS},
        {"forbidden", Answer{uint32_t(403), ""}, "update check failed: manifest request returned HTTP 403", UPDATE_RETRY_SECS},
        {"transport error", Answer{std::string("connect: refused"), ""}, "update check failed: connect: refused", UPDATE_RETRY_SECS},
        {"bad signature", Answer{uint32_t(200), vector_manifest("tampered_payload")},
         "update check failed: manifest signature is invalid", UPDATE_RETRY_SECS},
        {"not newer", Answer{uint32_t(200), vector_manifest("same_version")}, nullptr, UPDATE_CHECK_INTERVAL_SECS},
        {"newer", Answer{uint32_t(200), vector_manifest("object_form")}, "1.0.1 is ready to install", UPDATE_CHECK_INTERVAL_SECS},
    };
    // Each case gets its own folder and host, so the exact comparisons of requests and log see one
    // cycle only.
    for (const Case& c : cases) {
        TempDir dir;
        FakeHost host(dir.path());
        if (c.answer) host.answers[default_manifest_url()] = *c.answer;
        EXPECT_EQ(run_update_cycle(host), c.wait) << c.name;
        EXPECT_EQ(host.requests, std::vector<std::string>{default_manifest_url()}) << c.name;
        EXPECT_EQ(host.log, c.log ? std::vector<std::string>{c.log} : std::vector<std::string>{}) << c.name;
        // The expected number of sends is derived from the log column: one if the text ends with
        // "ready to install", otherwise none. The null test comes first because a string_view must
        // not be built from nullptr.
        EXPECT_EQ(host.sent.size(), c.log && std::string_view(c.log).ends_with("ready to install") ? 1u : 0u) << c.name;
    }
}

TEST(UpdateCheck, NewerReleaseIsDownloadedUnderItsNameAndHandedOver) {
    TempDir dir;
    // Three leftovers: an older installer, a half-finished download of another version and a log.
    // The first two must go and the log must stay.
    write_text(dir.path() / "Zorvek-Setup-1.0.0.exe", "old");
    write_text(dir.path() / "Zorvek-Setup-2.0.0.partial", "half");
    write_text(dir.path() / "update.log", "kept");
    FakeHost host(dir.path());
    host.serve_manifest(default_manifest_url(), "object_form");
    auto outcome = check_for_update(host);
    ASSERT_TRUE(std::holds_alternative<ReadyInstaller>(outcome)) << std::get<std::string>(outcome);
    const auto& ready = std::get<ReadyInstaller>(outcome);
    EXPECT_EQ(ready.version, "1.0.1");
    EXPECT_EQ(ready.installer_path, dir.path() / "Zorvek-Setup-1.0.1.exe");
    EXPECT_EQ(ready.sha256[0], 0x9c);  // SHA-256 of "installer" starts 9c
    // The URL comes from the manifest. The target passed on is the final .exe name, not the
    // .partial one.
    EXPECT_EQ(host.downloads,
              std::vector<std::string>{"https://updates.example.test/zorvek/Zorvek-Setup-1.0.1.exe -> Zorvek-Setup-1.0.1.exe"});
    // The fake download touches no files, so these removals are the work of check_for_update
    // itself.
    EXPECT_FALSE(fs::exists(dir.path() / "Zorvek-Setup-1.0.0.exe"));
    EXPECT_FALSE(fs::exists(dir.path() / "Zorvek-Setup-2.0.0.partial"));
    EXPECT_TRUE(fs::exists(dir.path() / "update.log"));

    // An installer already on disk with the signed digest goes without a download.
    host.downloads.clear();
    host.installer_present = true;
    EXPECT_TRUE(std::holds_alternative<ReadyInstaller>(check_for_update(host)));
    EXPECT_TRUE(host.downloads.empty());

    // A failed download is the check's error.
    host.installer_present = false;
    // check_for_update returns the download's text unchanged; the "update check failed: " prefix
    // appears only in what run_update_cycle logs.
    host.download_error = "installer does not match the signed hash";
    EXPECT_EQ(std::get<std::string>(check_for_update(host)), "installer does not match the signed hash");
}

// With nothing to install, no file is worth keeping: the installers go even though 9.0 in their
// names is higher than the release on offer, because the names' versions are not compared.
TEST(UpdateCheck, ReleaseThatIsNotNewerRemovesEveryInstaller) {
    TempDir dir;
    write_text(dir.path() / "Zorvek-Setup-9.0.exe", "x");
    write_text(dir.path() / "Zorvek-Setup-9.0.partial", "x");
    write_text(dir.path() / "setup.log", "x");
    FakeHost host(dir.path());
    host.serve_manifest(default_manifest_url(), "same_version");
    EXPECT_TRUE(std::holds_alternative<NoUpdate>(check_for_update(host)));
    EXPECT_FALSE(fs::exists(dir.path() / "Zorvek-Setup-9.0.exe"));
    EXPECT_FALSE(fs::exists(dir.path() / "Zorvek-Setup-9.0.partial"));
    EXPECT_TRUE(fs::exists(dir.path() / "setup.log"));

    // A manifest with a broken signature touches nothing.
    write_text(dir.path() / "Zorvek-Setup-9.0.exe", "x");
    // The first check removed the installer, so it was written again above. It must survive here:
    // files may be removed only after the signature has been verified, or an unsigned answer could
    // empty the folder.
    host.serve_manifest(default_manifest_url(), "other_key");
    EXPECT_EQ(std::get<std::string>(check_for_update(host)), "manifest signature is invalid");
    EXPECT_TRUE(fs::exists(dir.path() / "Zorvek-Setup-9.0.exe"));
}

TEST(UpdateCheck, LoopbackSettingChoosesTheManifestAndAdmitsPlainHttpInstallers) {
    TempDir dir;
    FakeHost host(dir.path());
    const std::string local = "http://127.0.0.1:8123/zorvek/update.json";
    // Both addresses serve the same manifest, whose installer URL is plain HTTP on loopback. The
    // setting alone decides whether that URL is admitted.
    host.serve_manifest(local, "loopback_url_without_loopback_mode");
    host.serve_manifest(default_manifest_url(), "loopback_url_without_loopback_mode");
    host.url_setting = local;
    EXPECT_TRUE(std::holds_alternative<ReadyInstaller>(check_for_update(host)));
    // An HTTPS mirror is accepted as the source of the manifest but does not switch on loopback
    // mode, so the same installer URL is now refused.
    host.url_setting = "https://mirror.example.test/zorvek/update.json";
    host.serve_manifest(*host.url_setting, "loopback_url_without_loopback_mode");
    EXPECT_EQ(std::get<std::string>(check_for_update(host)), "installer URL is not HTTPS");
    EXPECT_EQ(host.requests.back(), "https://mirror.example.test/zorvek/update.json");
}

TEST(UpdateThread, CleansUpWaitsThenChecksEveryCycleUntilTheMainLoopIsGone) {
    TempDir dir;
    // The names cover the edges of the clean-up: an empty or non-numeric version, a bare
    // ".partial", a further extension after .exe, and other letter case. The installer of 1.0.1 is
    // the one the manifest offers, so it has to survive.
    for (const char* name : {"Zorvek-Setup-.exe", "Zorvek-Setup-1.0.0.exe", "Zorvek-Setup-0.1.exe", "Zorvek-Setup-x.exe",
                             ".partial", "a.partial", "Zorvek-Setup-1.0.1.exe", "Zorvek-Setup-1.0.1.exe.bak",
                             "zorvek-setup-0.2.exe", "Zorvek-Setup-0.3.EXE", "update.log", "setup.log"})
        write_text(dir.path() / name, "x");
    FakeHost host(dir.path());
    host.serve_manifest(default_manifest_url(), "object_form");
    // Each cycle finds its installer present and skips the download, so 1.0.1 is handed over again
    // every time.
    host.installer_present = true;
    host.delay_setting = "+15";
    host.sends_before_hang_up = 2;
    update_thread_main(host);

    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(dir.path())) left.push_back(entry.path().filename().string());
    // directory_iterator gives no fixed order. Sorting goes by byte value, so the upper-case names
    // come before the lower-case ones.
    std::sort(left.begin(), left.end());
    // Names are compared exactly: the lower-case name goes only with the
    // check's removal of other installers, the upper-case extension never.
    EXPECT_EQ(left, (std::vector<std::string>{"Zorvek-Setup-0.3.EXE", "Zorvek-Setup-1.0.1.exe", "Zorvek-Setup-1.0.1.exe.bak",
                                              "setup.log", "update.log"}));
    // The first delay, then a full interval after each hand-over; the third
    // send fails and the thread ends without sleeping again.
    EXPECT_EQ(host.sleeps, (std::vector<uint64_t>{15, UPDATE_CHECK_INTERVAL_SECS, UPDATE_CHECK_INTERVAL_SECS}));
    EXPECT_EQ(host.sent.size(), 2u);
    // Three log lines against two sends: the message is logged before the send is tried, so the
    // refused third hand-over still leaves its line.
    EXPECT_EQ(host.log, std::vector<std::string>(3, "1.0.1 is ready to install"));
}

// Switched off, a cycle still returns the full interval, so the thread keeps its rhythm without a
// request or a log line.
TEST(UpdateThread, AutomaticUpdatesOffMakesNoRequest) {
    TempDir dir;
    FakeHost host(dir.path());
    host.auto_update = false;
    EXPECT_EQ(run_update_cycle(host), UPDATE_CHECK_INTERVAL_SECS);
    EXPECT_TRUE(host.requests.empty());
    EXPECT_TRUE(host.log.empty());
}

// The whole text must be a decimal number with at most one leading plus; anything else gives 90
// seconds. The largest 64-bit value, 18446744073709551615, is accepted, while one more falls back
// to 90 rather than wrapping round to 0.
TEST(UpdateSettings, FirstDelay) {
    const std::pair<std::optional<std::string>, uint64_t> cases[] = {
        {std::nullopt, 90}, {"0", 0}, {"+15", 15}, {"15", 15}, {"007", 7}, {"15 ", 90}, {" 15", 90},
        {"-1", 90}, {"+", 90}, {"-", 90}, {"", 90}, {"1e3", 90}, {"++1", 90}, {"18446744073709551615", UINT64_MAX},
        {"18446744073709551616", 90},
    };
    for (const auto& [setting, seconds] : cases) EXPECT_EQ(first_check_delay(setting), seconds) << setting.value_or("(unset)");
}

TEST(UpdateSettings, ManifestUrlAndLoopbackMode) {
    const std::string fallback = default_manifest_url();
    EXPECT_TRUE(fallback.starts_with("https://"));
    EXPECT_TRUE(fallback.ends_with("/zorvek/update.json"));
    struct Case {
        std::optional<std::string> setting;
        std::string url;
        bool loopback;
    };
    const Case cases[] = {
        {std::nullopt, fallback, false},
        {"", fallback, false},
        {"https://mirror.test/zorvek/update.json", "https://mirror.test/zorvek/update.json", false},
        {"https://", "https://", false},  // fails later, at the request
        {"http://127.0.0.1:8080/zorvek/update.json", "http://127.0.0.1:8080/zorvek/update.json", true},
        {"http://127.0.0.1:", "http://127.0.0.1:", true},
        {"http://127.0.0.1/zorvek/update.json", fallback, false},
        {"http://localhost:8080/zorvek/update.json", fallback, false},
        {"HTTPS://mirror.test/zorvek/update.json", fallback, false},
        {"HTTP://127.0.0.1:8080/", fallback, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(manifest_url(c.setting), c.url) << c.setting.value_or("(unset)");
        EXPECT_EQ(is_loopback_update_url(c.setting), c.loopback) << c.setting.value_or("(unset)");
    }
}

TEST(UpdateSettings, InstalledCopyIsBesideItsUninstallerBelowLocalAppData) {
    TempDir root;
    const std::string local = path_to_utf8(root.path() / "AppData" / "Local");
    const fs::path installed = root.path() / "AppData" / "LOCALPROGRAMS" / "Zorvek";
    fs::create_directories(installed);
    write_text(installed / "unins000.exe", "");
    // The prefix test ignores case and needs no separator after the prefix:
    // ...\AppData\Local is a prefix of ...\AppData\LOCALPROGRAMS.
    EXPECT_TRUE(is_installed_copy(installed / "zorvek.exe", local));
    // Either path may be unknown, and then the copy counts as not installed. A bare relative
    // program name fails too, as it does not begin with the folder.
    EXPECT_FALSE(is_installed_copy(installed / "zorvek.exe", std::nullopt));
    EXPECT_FALSE(is_installed_copy(std::nullopt, local));
    EXPECT_FALSE(is_installed_copy(fs::path("zorvek.exe"), local));
    EXPECT_FALSE(is_installed_copy(installed / "zorvek.exe", path_to_utf8(root.path() / "Elsewhere")));

    const fs::path no_uninstaller = root.path() / "AppData" / "Local" / "Build";
    fs::create_directories(no_uninstaller / "unins000.exe");  // a folder of that name does not count
    // This program does lie below the local folder, so only the uninstaller test can turn it down.
    EXPECT_FALSE(is_installed_copy(no_uninstaller / "zorvek.exe", local));
}

TEST(UpdateSettings, InstalledCopyComparesWithFullLowerCasing) {
    TempDir root;
    const fs::path installed = root.path() / path_from_utf8("\xc3\x84PFEL") / path_from_utf8("\xc4\xb0STANBUL") / "Zorvek";
    fs::create_directories(installed);
    write_text(installed / "unins000.exe", "");
    // ÄPFEL and İSTANBUL lower-case to äpfel and i + combining dot + stanbul.
    const auto local = [&](const char* second) {
        return path_to_utf8(root.path() / path_from_utf8("\xc3\xa4pfel") / path_from_utf8(second));
    };
    EXPECT_TRUE(is_installed_copy(installed / "z.exe", local("i\xcc\x87stanbul")));
    // A plain i lacks the combining dot, so the texts differ and the prefix does not match.
    EXPECT_FALSE(is_installed_copy(installed / "z.exe", local("istanbul")));
}

}  // namespace
}  // namespace zorvek
