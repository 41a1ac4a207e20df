// The update thread on Windows: the platform's services for the portable
// update logic, the thread's start and its sleeps.
#include <system_error>
#include <thread>

#include "crypto_win.hpp"
#include "download_win.hpp"
#include "http_win.hpp"
#include "shell/startup_win.hpp"
#include "base/text.hpp"
#include "update_files.hpp"
#include "update_win.hpp"

namespace zorvek {

namespace {

constexpr DWORD HIGH_RESOLUTION_TIMER = 0x2;  // CREATE_WAITABLE_TIMER_HIGH_RESOLUTION

// Forwards the portable logic's requests to the Windows functions. Where a method shares its name
// with a free function, the zorvek:: prefix is essential: without it the method would call itself.
class WinUpdateHost : public UpdateHost {
public:
    explicit WinUpdateHost(Sender<ReadyInstaller> installers) : installers_(std::move(installers)) {}

    HttpOutcome http_get(const std::string& url, uint64_t limit, const BodyConsumer& consume) override {
        return zorvek::http_get(url, limit, consume);
    }
    std::optional<std::string> verify_ecdsa(std::string_view payload, std::span<const uint8_t> key_blob,
                                            std::span<const uint8_t, 64> signature) override {
        return verify_ecdsa_p256(payload, key_blob, signature);
    }
    bool file_matches_sha256(const std::filesystem::path& path, const Sha256Digest& digest) override {
        return zorvek::file_matches_sha256(path, digest);
    }
    std::optional<std::string> download_installer(const std::string& url, const std::filesystem::path& path,
                                                  uint64_t size, const Sha256Digest& digest) override {
        return zorvek::download_installer(url, path, size, digest);
    }
    void append_update_log(std::string_view message) override { zorvek::append_update_log(message); }
    // Any result other than Ok becomes false, which makes run_update_cycle return none and ends
    // the thread.
    bool send(ReadyInstaller installer) override { return installers_.try_send(std::move(installer)) == SendResult::Ok; }
    // Relaxed order suffices, as the flag is read on its own and no other data is published
    // through it.
    bool auto_update_enabled() override { return zorvek::auto_update_enabled.load(std::memory_order_relaxed); }
    void sleep_seconds(uint64_t seconds) override { zorvek::sleep_seconds(seconds); }
    std::optional<std::string> update_url_setting() override { return env_utf8("ZORVEK_UPDATE_URL"); }
    std::optional<std::string> update_delay_setting() override { return env_utf8("ZORVEK_UPDATE_DELAY"); }
    std::filesystem::path updates_folder() override { return updates_dir(); }
    std::string public_key() override { return update_public_key(); }

private:
    Sender<ReadyInstaller> installers_;
};

}  // namespace

void sleep_seconds(uint64_t seconds) {
    if (seconds == 0) {
        Sleep(0);
        return;
    }
    constexpr uint64_t TICKS_PER_SECOND = 10'000'000;
    // Up to 922,337,203,685 seconds the tick count fits a signed 64-bit value; longer waits go
    // straight to Sleep. 90 seconds give a due time of -900,000,000.
    if (seconds <= uint64_t(INT64_MAX) / TICKS_PER_SECOND) {
        UniqueKernelHandle timer(
            CreateWaitableTimerExW(nullptr, nullptr, HIGH_RESOLUTION_TIMER, TIMER_ALL_ACCESS));
        LARGE_INTEGER due;
        due.QuadPart = -int64_t(seconds * TICKS_PER_SECOND);  // negative: relative to now
        // If the timer cannot be created, set or waited for, control falls through to the coarser
        // Sleep below.
        if (timer && SetWaitableTimer(timer.get(), &due, 0, nullptr, nullptr, FALSE) &&
            WaitForSingleObject(timer.get(), INFINITE) == WAIT_OBJECT_0)
            return;
    }
    // Saturates instead of wrapping, and the next line caps the result at INFINITE. 4,294,968
    // seconds are 4,294,968,000 ms, just past that limit; a bare cast to DWORD would sleep only
    // 704 ms.
    const uint64_t ms = seconds > UINT64_MAX / 1000 ? UINT64_MAX : seconds * 1000;
    Sleep(ms >= INFINITE ? INFINITE : DWORD(ms));
}

// Returns none both for a copy that is not installed and when the thread cannot be started, so the
// caller cannot tell the two apart.
std::optional<Receiver<ReadyInstaller>> start_update_thread() {
    if (!is_installed_copy(running_executable_path(), env_utf8("LOCALAPPDATA"))) return std::nullopt;
    auto [sender, receiver] = make_channel<ReadyInstaller>();
    try {
        // The lambda is mutable so that its sender can be moved on into the host. The host lives
        // on the thread's own stack, so it outlasts every cycle and takes the sender with it when
        // the loop ends.
        std::thread thread([sender = std::move(sender)]() mutable {
            WinUpdateHost host(std::move(sender));
            update_thread_main(host);
        });
        set_thread_name(thread, L"zorvek-update");
        // Destroying a std::thread that is still joinable would terminate the process, and nothing
        // here waits for the loop to end.
        thread.detach();
    } catch (const std::system_error&) {
        return std::nullopt;
    }
    // A structured binding is not moved implicitly on return, so the std::move is needed to hand
    // the receiver over without a copy.
    return std::move(receiver);
}

}  // namespace zorvek
