// The saves waiting to land: per file, the newest contents, when to try them
// next and what to log about them. Plain bookkeeping with the time passed in,
// so the writer thread and the tests share one set of rules.
#pragma once
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zorvek {

struct SaveTiming {
    // The first retry after another program's handle blocked a replace; each
    // further one waits twice as long, up to `longest_retry`.
    std::chrono::milliseconds first_retry{100};
    std::chrono::milliseconds longest_retry{1000};
    // How long a blocked save waits before the log hears of it.
    std::chrono::milliseconds notice_after{5000};
};

class SaveQueue {
public:
    using Clock = std::chrono::steady_clock;
    using TimePoint = Clock::time_point;

    // One attempt: the contents as they were when it began.
    struct Job {
        std::filesystem::path path;
        std::string bytes;
        std::uint64_t generation = 0;
    };
    enum class Outcome { Landed, InUse, Failed };

    explicit SaveQueue(SaveTiming timing = {}) : timing_(timing) {}

    // New contents for the file, due at once. They supersede whatever waits
    // for that file, and an attempt already running with older contents is
    // followed by one with these.
    void put(const std::filesystem::path& path, std::string bytes, TimePoint now);
    // The same for contents whose first attempt another handle just blocked.
    void put_blocked(const std::filesystem::path& path, std::string bytes, std::string error, TimePoint now);
    // The save due first, if one is due at `now` and none of that file runs.
    std::optional<Job> take_due(TimePoint now);
    // The end of an attempt. A blocked one is tried again later; a landed or
    // failed one leaves, unless newer contents arrived meanwhile.
    void finish(const Job& job, Outcome outcome, std::string error, TimePoint now);

    // When something is next due: an attempt or a notice. None when nothing waits.
    std::optional<TimePoint> next_wake() const;
    // The lines to log now: each save blocked for `notice_after`, once per spell.
    std::vector<std::string> take_notices(TimePoint now);
    // The lines to log when the program ends with saves that have not landed.
    std::vector<std::string> unlanded_notices() const;

    // The newest contents of a file whose save has not landed yet.
    std::optional<std::string> contents(const std::filesystem::path& path) const;
    bool holds(const std::filesystem::path& path) const { return files_.count(path) != 0; }
    bool empty() const { return files_.empty(); }

    // The wait before retry `attempt` (1 for the first retry).
    std::chrono::milliseconds retry_delay(int attempt) const;

private:
    struct File {
        std::string bytes;
        std::uint64_t generation = 0;
        TimePoint due;
        bool running = false;
        int blocked_attempts = 0;
        std::optional<TimePoint> blocked_since;  // the spell of blocked attempts began
        bool noticed = false;
        std::string last_error;
    };
    void block(File& file, std::string error, TimePoint now);

    SaveTiming timing_;
    std::map<std::filesystem::path, File> files_;
    std::uint64_t next_generation_ = 1;
};

}  // namespace zorvek
