/*
 * Drives the save queue through simulated time: each call that depends on the clock is handed its
 * moment, so no test sleeps. Contents are put in under a path, taken out as a job when due, and
 * the job is finished with an outcome that decides whether they are forgotten or wait for another
 * attempt. A table of short scripts covers one file's life, and further tests cover the growing
 * delay, two files side by side and the messages about saves that stay blocked. No file is
 * written; the paths serve only as keys and as text in the messages.
 */
#include "base/save_queue.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zorvek {
namespace {

using namespace std::chrono_literals;
using Outcome = SaveQueue::Outcome;

const std::filesystem::path CONFIG = "Zorvek/config.json";
const std::filesystem::path INDEX = "Zorvek/search_index.json";

// One step of a save's life; `at` counts milliseconds from the start.
struct Step {
    // Put hands in new contents, Take asks for a due job, and Finish reports the outcome of the
    // job taken last.
    enum Kind { Put, Take, Finish } kind;
    int at = 0;
    std::string bytes = {};            // Put: the contents; Take: those expected, "" for nothing due
    Outcome outcome = Outcome::Landed;  // Finish: how the last attempt taken ended
};

// A script of steps and the state the queue must be in after the last one. The steps run in the
// order written, and their times never go backwards.
struct Case {
    const char* what;
    std::vector<Step> steps;
    // Contents count as waiting while an attempt with them is still under way, too: the script
    // that ends by taking "b" without finishing it expects "b" here.
    std::optional<std::string> waiting;  // contents still waiting at the end
    // Empty when nothing is scheduled, which is so with no contents left and also while the only
    // job is out and unfinished.
    std::optional<int> wake;              // when the queue wants to run next, in ms
};

TEST(SaveQueue, EachSaveLandsItsNewestContentsAndABlockedOneIsTriedAgainLater) {
    // The doubling script, traced: blocked at 0 ms, the save is due at 100; blocked again at 100
    // it waits 200 ms, so 299 gives nothing and 300 gives the job; blocked at 300 it waits 400 ms,
    // hence the final wake at 700.
    const Case cases[] = {
        {"a save that lands leaves nothing behind",
         {{Step::Put, 0, "a"}, {Step::Take, 0, "a"}, {Step::Finish, 5}},
         std::nullopt, std::nullopt},
        {"a replace another handle blocks keeps the contents and is due again 100 ms later",
         {{Step::Put, 0, "a"}, {Step::Take, 0, "a"}, {Step::Finish, 5, "", Outcome::InUse}, {Step::Take, 104, ""}},
         "a", 105},
        {"blocked, then free: the retry lands",
         {{Step::Put, 0, "a"}, {Step::Take, 0, "a"}, {Step::Finish, 5, "", Outcome::InUse}, {Step::Take, 105, "a"},
          {Step::Finish, 110}},
         std::nullopt, std::nullopt},
        {"each retry waits twice as long as the last",
         {{Step::Put, 0, "a"}, {Step::Take, 0, "a"}, {Step::Finish, 0, "", Outcome::InUse}, {Step::Take, 100, "a"},
          {Step::Finish, 100, "", Outcome::InUse}, {Step::Take, 299, ""}, {Step::Take, 300, "a"},
          {Step::Finish, 300, "", Outcome::InUse}},
         "a", 700},
        {"a newer save supersedes a blocked one and is tried at once",
         {{Step::Put, 0, "a"}, {Step::Take, 0, "a"}, {Step::Finish, 5, "", Outcome::InUse}, {Step::Put, 20, "b"},
          {Step::Take, 20, "b"}, {Step::Finish, 25}},
         std::nullopt, std::nullopt},
        {"a newer save made while the older one is written follows it, even when the older one lands",
         {{Step::Put, 0, "a"}, {Step::Take, 0, "a"}, {Step::Put, 2, "b"}, {Step::Take, 3, ""}, {Step::Finish, 5},
          {Step::Take, 5, "b"}},
         "b", std::nullopt},
        {"a newer save made while the older one is blocked is tried at once, not after the wait",
         {{Step::Put, 0, "a"}, {Step::Take, 0, "a"}, {Step::Put, 2, "b"}, {Step::Finish, 5, "", Outcome::InUse}},
         "b", 5},
        {"another failure (a full disk) is dropped, as saves always were",
         {{Step::Put, 0, "a"}, {Step::Take, 0, "a"}, {Step::Finish, 5, "", Outcome::Failed}},
         std::nullopt, std::nullopt},
        {"but not the newer contents that arrived meanwhile",
         {{Step::Put, 0, "a"}, {Step::Take, 0, "a"}, {Step::Put, 1, "b"}, {Step::Finish, 5, "", Outcome::Failed}},
         "b", 5},
    };
    const SaveQueue::TimePoint t0{};
    for (const Case& c : cases) {
        SaveQueue queue;
        // Kept outside the step loop, because the Finish that ends a job comes in a later step
        // than the Take that gave it.
        std::optional<SaveQueue::Job> last;
        for (const Step& step : c.steps) {
            const SaveQueue::TimePoint now = t0 + std::chrono::milliseconds(step.at);
            switch (step.kind) {
                case Step::Put: queue.put(CONFIG, step.bytes, now); break;
                case Step::Take: {
                    std::optional<SaveQueue::Job> job = queue.take_due(now);
                    // No job and a job with empty contents would look alike here, so the scripts
                    // never put empty contents.
                    EXPECT_EQ(job ? job->bytes : "", step.bytes) << c.what << ", at " << step.at << " ms";
                    // A Take that yields nothing must leave `last` alone: in the script that takes
                    // "a" at 0 and nothing at 3, the Finish at 5 still ends the attempt with "a".
                    if (job) last = std::move(job);
                    break;
                }
                case Step::Finish:
                    ASSERT_TRUE(last) << c.what;
                    queue.finish(*last, step.outcome, "Access is denied.", now);
                    break;
            }
        }
        EXPECT_EQ(queue.contents(CONFIG), c.waiting) << c.what;
        EXPECT_EQ(queue.empty(), !c.waiting) << c.what;
        const std::optional<SaveQueue::TimePoint> wake = queue.next_wake();
        // Dividing a duration by 1ms gives a plain count, so a wake 105 ms after the start
        // compares as 105.
        EXPECT_EQ(wake ? std::optional<int>(int((*wake - t0) / 1ms)) : std::nullopt, c.wake) << c.what;
    }
}

TEST(SaveQueue, RetriesWaitLongerUpToASecond) {
    const SaveQueue queue;
    // Attempts count from 1 and the wait doubles each time: the fifth would be 1600 ms, but the
    // limit of 1000 holds from there on.
    const int expected[] = {100, 200, 400, 800, 1000, 1000, 1000};
    for (int attempt = 1; attempt <= 7; ++attempt)
        EXPECT_EQ(queue.retry_delay(attempt), std::chrono::milliseconds(expected[attempt - 1])) << attempt;
}

TEST(SaveQueue, FilesWaitApartAndTheEarliestDueRunsFirst) {
    SaveQueue queue;
    const SaveQueue::TimePoint t0{};
    // Enters contents whose first attempt has already been refused, so unlike `put` they are not
    // due at once but after the first retry delay, at 100 ms.
    queue.put_blocked(CONFIG, "settings", "Access is denied.", t0);
    queue.put(INDEX, "index", t0 + 10ms);
    std::optional<SaveQueue::Job> job = queue.take_due(t0 + 10ms);
    ASSERT_TRUE(job);
    EXPECT_EQ(job->path, INDEX) << "the blocked settings wait their 100 ms";
    EXPECT_FALSE(queue.take_due(t0 + 10ms)) << "one attempt per file at a time, and the other is not due";
    queue.finish(*job, Outcome::Landed, "", t0 + 20ms);
    EXPECT_FALSE(queue.holds(INDEX));
    EXPECT_EQ(queue.contents(CONFIG), "settings");
    // The other file's attempt, finished at 20 ms, has not moved this one: it is due exactly 100
    // ms after it was put in.
    job = queue.take_due(t0 + 100ms);
    ASSERT_TRUE(job);
    EXPECT_EQ(job->path, CONFIG);
}

TEST(SaveQueue, ASaveBlockedForFiveSecondsIsLoggedOnceAndQuitTellsWhatHasNotLanded) {
    SaveQueue queue;
    const SaveQueue::TimePoint t0{};
    queue.put(CONFIG, "a", t0);
    queue.put(INDEX, "i", t0);
    // Keep the settings blocked for 7 s, retrying whenever due.
    for (auto now = t0; now <= t0 + 7s; now += 50ms) {
        if (std::optional<SaveQueue::Job> job = queue.take_due(now)) {
            const bool blocked = job->path == CONFIG;
            queue.finish(*job, blocked ? Outcome::InUse : Outcome::Landed, "Access is denied.", now);
        }
        const std::vector<std::string> lines = queue.take_notices(now);
        if (now < t0 + 5s) {
            EXPECT_TRUE(lines.empty()) << "at " << (now - t0) / 1ms << " ms";
        } else if (now < t0 + 5s + 50ms) {
            // This branch is one step wide, so it runs only for the turn at 5000 ms; the message
            // must appear there and in no earlier or later turn.
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_EQ(lines[0], "Zorvek/config.json is held open by another program and could not be saved "
                                "(Access is denied.); the save is tried again until it lands");
        } else {
            EXPECT_TRUE(lines.empty()) << "logged again at " << (now - t0) / 1ms << " ms";
        }
    }
    // Only the settings are named, since the index landed early on; the reason in brackets is the
    // one given with the blocked attempt.
    EXPECT_EQ(queue.unlanded_notices(),
              std::vector<std::string>{"Zorvek quit before Zorvek/config.json could be saved (Access is denied.)"});

    // Once it lands, a new spell of blocking is told again.
    std::optional<SaveQueue::Job> job;
    // Steps forward until the retry comes due. The wait is at most a second, so that happens no
    // later than 8 s, the time the job is then finished with.
    for (auto now = t0 + 7s; !job; now += 50ms) job = queue.take_due(now);
    queue.finish(*job, Outcome::Landed, "", t0 + 8s);
    EXPECT_TRUE(queue.unlanded_notices().empty());
    queue.put_blocked(CONFIG, "b", "Access is denied.", t0 + 9s);
    // Landing has also reset the delay: the new spell starts again at 100 ms instead of the 1000
    // ms reached before.
    EXPECT_EQ(queue.next_wake(), t0 + 9s + 100ms);
    // The five seconds run from the new block at 9 s, so 13 s is too early and 14 s is just right.
    EXPECT_TRUE(queue.take_notices(t0 + 13s).empty());
    EXPECT_EQ(queue.take_notices(t0 + 14s).size(), 1u);

    // A save not tried yet when the program ends is told without a reason.
    SaveQueue fresh;
    fresh.put(INDEX, "i", t0);
    EXPECT_EQ(fresh.unlanded_notices(),
              std::vector<std::string>{"Zorvek quit before Zorvek/search_index.json could be saved"});
}

}  // namespace
}  // namespace zorvek
