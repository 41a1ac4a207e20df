/*
 * Exercises the hand-over of a screen grab from the capture worker to the main thread. A press
 * sends a request through a channel with room for one; the worker grabs, leaves the result in a
 * shared slot, raises `capture_ready` and notifies the main thread, which here is the test calling
 * `take_pre_grab`. The slot and its two flags are global, so the fixture resets them around each
 * test. Closing the channel is what ends the worker.
 */
#include "capture/capture.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "shell/hotkey.hpp"

namespace zorvek {
namespace {

using namespace std::chrono_literals;

// Builds a one-row grab whose width serves as a mark: a test that stores 7 and later reads 7 knows
// which grab it got. Each pixel takes 4 bytes.
PreGrab pre_grab_of_width(uint32_t width) {
    PreGrab g;
    g.screen.width = width;
    g.screen.height = 1;
    g.screen.pixels.assign(width * 4, 255);
    g.monitor = {0, 0, static_cast<int32_t>(width), 1};
    g.windows.push_back({u"window", {0, 0, 1, 1}});
    return g;
}

// Counts the worker's notifications to the main thread so a test can wait
// for the n-th one instead of sleeping.
class MainThreadProbe {
public:
    // What `tell` reports to the worker. It is read on the worker's thread, so a test sets it
    // before `start`.
    bool post_succeeds = true;

    bool tell() {
        std::lock_guard lock(mutex_);
        ++told_;
        changed_.notify_all();
        return post_succeeds;
    }
    bool wait_for(int n) {
        std::unique_lock lock(mutex_);
        // Compares the running count, so a notification that came before the wait began is not
        // missed; it gives up after ten seconds.
        return changed_.wait_for(lock, 10s, [&] { return told_ >= n; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int told_ = 0;
};

class CaptureWorker : public ::testing::Test {
protected:
    void SetUp() override {
        take_pre_grab();
        capture_ready = false;
        capture_pending = false;
    }
    void TearDown() override {
        // Replacing the sender closes the channel, which lets the worker return. Joining first
        // would wait for ever, as the worker would still be expecting requests.
        requests_ = Sender<CaptureRequest>();
        if (worker_.joinable()) worker_.join();
        capture_ready = true;
        take_pre_grab();
    }
    void start(std::function<std::optional<PreGrab>()> grab) {
        auto [sender, receiver] = make_channel<CaptureRequest>(1);
        requests_ = std::move(sender);
        // The thread owns the receiver and the grab function; `mutable` is needed because
        // receiving changes the captured receiver.
        worker_ = std::thread([this, grab = std::move(grab), receiver = std::move(receiver)]() mutable {
            run_capture_worker(receiver, {grab, [this] { return probe_.tell(); }});
        });
    }
    // What the hook and the hotkey thread do for one press.
    void press() {
        // Set before the request goes out: the worker may finish at once and have the flag
        // cleared, and setting it afterwards would leave it stuck at true.
        capture_pending = true;
        ASSERT_EQ(requests_.try_send(CaptureRequest{}), SendResult::Ok);
    }

    MainThreadProbe probe_;
    Sender<CaptureRequest> requests_;
    std::thread worker_;
};

TEST_F(CaptureWorker, HandsTheGrabToTheMainThreadThroughTheSlot) {
    start([] { return pre_grab_of_width(3); });
    EXPECT_FALSE(take_pre_grab().ready) << "nothing before a press";
    press();
    ASSERT_TRUE(probe_.wait_for(1));
    EXPECT_TRUE(capture_pending) << "stays set until the main thread takes the grab";
    TakenPreGrab taken = take_pre_grab();
    ASSERT_TRUE(taken.ready);
    ASSERT_TRUE(taken.content);
    EXPECT_EQ(taken.content->screen.width, 3u);
    EXPECT_EQ(taken.content->windows.size(), 1u);
    EXPECT_FALSE(capture_ready);
    EXPECT_FALSE(capture_pending);
    EXPECT_FALSE(take_pre_grab().ready) << "taking empties the slot";
}

TEST_F(CaptureWorker, FailedGrabStillTellsTheMainThreadWithAnEmptySlot) {
    start([] { return std::nullopt; });
    press();
    ASSERT_TRUE(probe_.wait_for(1));
    TakenPreGrab taken = take_pre_grab();
    // Ready without content means that a grab was tried and failed, which differs from an
    // untouched slot, where `ready` is false.
    EXPECT_TRUE(taken.ready);
    EXPECT_FALSE(taken.content);
    EXPECT_FALSE(capture_pending);
}

TEST_F(CaptureWorker, RefusedPostFreesTheHotkeyAndLeavesTheGrabWaiting) {
    probe_.post_succeeds = false;
    start([] { return pre_grab_of_width(5); });
    press();
    ASSERT_TRUE(probe_.wait_for(1));
    // The worker clears capture_pending right after the refused post.
    for (int i = 0; i < 1000 && capture_pending; ++i) std::this_thread::sleep_for(1ms);
    EXPECT_FALSE(capture_pending);
    EXPECT_TRUE(capture_ready) << "the main loop's per-turn check must still find it";
    // A further press grabs again; the newer grab replaces the older one.
    press();
    // The count runs on from the first press, so the second notification is the one to wait for.
    ASSERT_TRUE(probe_.wait_for(2));
    TakenPreGrab taken = take_pre_grab();
    ASSERT_TRUE(taken.content);
    EXPECT_EQ(taken.content->screen.width, 5u);
    // Two grabs were made but one take empties the slot: it holds a single grab and does not queue
    // them.
    EXPECT_FALSE(take_pre_grab().ready);
}

TEST_F(CaptureWorker, EndsWhenTheChannelClosesWithoutTouchingTheSlot) {
    // Placed in the slot by the test itself, so that any store or take by the worker would show.
    store_pre_grab(pre_grab_of_width(7));
    capture_ready = true;
    // Captured by reference without a lock; it is read only after the join, when the worker can no
    // longer change it.
    int grabs = 0;
    start([&] {
        ++grabs;
        return pre_grab_of_width(1);
    });
    requests_ = Sender<CaptureRequest>();
    worker_.join();
    EXPECT_EQ(grabs, 0);
    TakenPreGrab taken = take_pre_grab();
    ASSERT_TRUE(taken.content);
    EXPECT_EQ(taken.content->screen.width, 7u);
}

TEST(CaptureRequests, HoldOneRequestAndReportAGoneWorker) {
    auto [sender, receiver] = make_channel<CaptureRequest>(1);
    EXPECT_EQ(sender.try_send({}), SendResult::Ok);
    EXPECT_EQ(sender.try_send({}), SendResult::Full) << "a second press before the worker took the first";
    EXPECT_TRUE(receiver.try_recv());
    EXPECT_EQ(sender.try_send({}), SendResult::Ok);
    // Drops the receiving end, as a worker that has ended would; the sender then learns that
    // nobody is there instead of being told the channel is full.
    receiver.reset();
    EXPECT_EQ(sender.try_send({}), SendResult::Disconnected);
}

}  // namespace
}  // namespace zorvek
