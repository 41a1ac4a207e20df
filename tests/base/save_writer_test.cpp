/*
 * Runs the save writer with its real background thread against a disk held in memory, whose files
 * the test can hold open or declare out of space. Each replace attempt is recorded with its
 * contents and thread, which shows who wrote, how often, and whether superseded contents ever
 * landed. Because the writer works at its own pace, the tests poll for a condition or wait until
 * it is idle before they compare results. The log lines it sends are gathered under a lock of
 * their own.
 */
#include "base/save_writer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <thread>
#include <vector>

namespace zorvek {
namespace {

using namespace std::chrono_literals;

const std::filesystem::path CONFIG = "Zorvek/config.json";

// Files in memory that the test can hold open, as another program would.
class FakeDisk {
public:
    // One call of the replace function, recorded whether or not it succeeded, so refused retries
    // can be counted as well.
    struct Attempt {
        std::string bytes;
        std::thread::id thread;
        bool landed = false;
    };

    // The function returned keeps a pointer to this disk, so the disk must outlive the writer that
    // is given it.
    SaveWriter::ReplaceFn replace() {
        return [this](const std::filesystem::path& path, std::string_view bytes) -> std::optional<ReplaceFailure> {
            // Held for the whole attempt: a change of `hold` or `set_full` from the test takes
            // effect between attempts, never in the middle of one.
            std::lock_guard lock(mutex_);
            const bool held = held_.count(path) != 0;
            attempts_.push_back({std::string(bytes), std::this_thread::get_id(), !held && !full_});
            // The second field marks a file blocked by another handle, which is worth retrying;
            // the full disk below leaves it out and so counts as a plain failure.
            if (held) return ReplaceFailure{"Access is denied.", true};
            if (full_) return ReplaceFailure{"There is not enough space on the disk."};
            files_[path] = std::string(bytes);
            return std::nullopt;
        };
    }
    void hold(const std::filesystem::path& path, bool held) {
        std::lock_guard lock(mutex_);
        if (held) held_.insert(path);
        else held_.erase(path);
    }
    void set_full(bool full) {
        std::lock_guard lock(mutex_);
        full_ = full;
    }
    std::optional<std::string> file(const std::filesystem::path& path) const {
        std::lock_guard lock(mutex_);
        const auto it = files_.find(path);
        return it == files_.end() ? std::nullopt : std::optional<std::string>(it->second);
    }
    // Returns a copy, so that a test can walk through it while the writer's thread adds more.
    std::vector<Attempt> attempts() const {
        std::lock_guard lock(mutex_);
        return attempts_;
    }
    std::size_t attempts_with(const std::string& bytes) const {
        std::size_t n = 0;
        for (const Attempt& a : attempts()) n += a.bytes == bytes;
        return n;
    }

private:
    mutable std::mutex mutex_;
    std::map<std::filesystem::path, std::string> files_;
    std::set<std::filesystem::path> held_;
    bool full_ = false;
    std::vector<Attempt> attempts_;
};

// Quick retries and notices, so the test waits milliseconds, not seconds.
constexpr SaveTiming QUICK{1ms, 5ms, 30ms};

// Polls until `done` holds; a bound for a broken writer, not a speed check.
bool eventually(const std::function<bool()>& done) {
    // Looks every millisecond for up to ten seconds, so a working writer ends the wait early and a
    // broken one fails the test instead of hanging it.
    for (auto end = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < end;) {
        if (done()) return true;
        std::this_thread::sleep_for(1ms);
    }
    // Asks once more, as the condition may have come true during the last sleep.
    return done();
}

class SaveWriterTest : public ::testing::Test {
protected:
    SaveWriterTest() : writer(disk.replace(), QUICK) {
        // The callback can run on the writer's thread while the test reads the lines, so both
        // sides take `log_mutex`.
        writer.set_log([this](const std::string& line) {
            std::lock_guard lock(log_mutex);
            log.push_back(line);
        });
    }
    std::vector<std::string> logged() {
        std::lock_guard lock(log_mutex);
        return log;
    }

    // The order of these members matters. `writer` comes last, so it is built after the disk it
    // calls and destroyed before the disk, the mutex and the log that its thread may still be
    // using.
    FakeDisk disk;
    std::mutex log_mutex;
    std::vector<std::string> log;
    SaveWriter writer;
};

TEST_F(SaveWriterTest, ASaveAnotherHandleBlocksIsTriedUntilItLandsAndTheNewestContentsWin) {
    // Blocked before the first save, or "old" could land before the test gets to hold the file.
    disk.hold(CONFIG, true);
    writer.save(CONFIG, "old");
    // A second attempt with the same contents proves a retry, since a single one could be just the
    // first try.
    ASSERT_TRUE(eventually([&] { return disk.attempts_with("old") >= 2; })) << "the blocked save was not tried again";
    EXPECT_EQ(writer.contents(CONFIG), "old");
    EXPECT_EQ(disk.file(CONFIG), std::nullopt);

    writer.save(CONFIG, "new");
    EXPECT_EQ(writer.contents(CONFIG), "new") << "a reader sees the newest save at once";
    ASSERT_TRUE(eventually([&] { return disk.attempts_with("new") >= 2; }));
    ASSERT_TRUE(eventually([&] { return !logged().empty(); })) << "a long-blocked save was not logged";
    // Released only after the message has been logged; otherwise "new" might land before the block
    // had lasted long enough to be told.
    disk.hold(CONFIG, false);
    ASSERT_TRUE(writer.wait_idle(10s));

    EXPECT_EQ(disk.file(CONFIG), "new");
    EXPECT_EQ(writer.contents(CONFIG), std::nullopt);
    // Attempts with "old" are expected in the record, but only refused ones, and none may come
    // from the test's own thread.
    for (const FakeDisk::Attempt& a : disk.attempts()) {
        EXPECT_NE(a.thread, std::this_thread::get_id()) << "the caller wrote a file";
        EXPECT_FALSE(a.landed && a.bytes == "old") << "superseded contents landed";
    }
    // One line in all, although "new" replaced "old" on the way: newer contents do not start a new
    // spell of blocking.
    ASSERT_EQ(logged().size(), 1u) << "logged more than once";
    EXPECT_NE(logged()[0].find("config.json is held open by another program"), std::string::npos) << logged()[0];
}

TEST_F(SaveWriterTest, SavingHereWritesOnTheCallersThreadAndHandsOverOnlyWhatIsBlocked) {
    EXPECT_EQ(writer.save_here_or_hand_over(CONFIG, "one"), std::nullopt);
    EXPECT_EQ(disk.file(CONFIG), "one") << "written before the call returned";
    EXPECT_EQ(disk.attempts().back().thread, std::this_thread::get_id());

    disk.hold(CONFIG, true);
    EXPECT_EQ(writer.save_here_or_hand_over(CONFIG, "two"), std::nullopt) << "a blocked save is no failure";
    EXPECT_EQ(writer.contents(CONFIG), "two");
    // The refused attempt with "two" was made during the call above and lies below this index;
    // from here on each attempt must come from the writer's thread.
    const std::size_t tried_here = disk.attempts().size();
    // While it waits, a newer save joins it instead of racing it to the disk.
    EXPECT_EQ(writer.save_here_or_hand_over(CONFIG, "three"), std::nullopt);
    EXPECT_EQ(writer.contents(CONFIG), "three");
    ASSERT_TRUE(eventually([&] { return disk.attempts_with("three") >= 1; }));
    disk.hold(CONFIG, false);
    ASSERT_TRUE(writer.wait_idle(10s));
    EXPECT_EQ(disk.file(CONFIG), "three");
    const std::vector<FakeDisk::Attempt> attempts = disk.attempts();
    for (std::size_t i = tried_here; i < attempts.size(); ++i)
        EXPECT_NE(attempts[i].thread, std::this_thread::get_id()) << "attempt " << i;

    // Any other failure is the caller's to report, and nothing waits.
    disk.set_full(true);
    // With nothing waiting for the file, the call writes at once and hands the error text back;
    // the earlier contents stay on the disk.
    EXPECT_EQ(writer.save_here_or_hand_over(CONFIG, "four"), "There is not enough space on the disk.");
    EXPECT_EQ(writer.contents(CONFIG), std::nullopt);
    EXPECT_EQ(disk.file(CONFIG), "three");
}

TEST_F(SaveWriterTest, WhatHasNotLandedIsLoggedAtTheEndWithoutWaitingForIt) {
    disk.hold(CONFIG, true);
    writer.save(CONFIG, "pending");
    ASSERT_TRUE(eventually([&] { return disk.attempts_with("pending") >= 1; }));
    writer.log_unlanded_saves();
    const std::vector<std::string> lines = logged();
    // Searches for the line instead of comparing the whole log, because the message about a file
    // held open may have been logged as well.
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "Zorvek quit before Zorvek/config.json could be saved (Access is denied.)"),
              lines.end());
    // The file is still held, so the writer cannot become idle, and the fixture is then torn down
    // with a save still waiting.
    EXPECT_FALSE(writer.wait_idle(20ms));
    // The writer of a save that can never land still ends when it is dropped.
}

}  // namespace
}  // namespace zorvek
