/*
 * Exercises both ends of a channel: sending into a full or abandoned one, draining it after the
 * senders are gone, and waiting with a deadline. An empty result alone doesn't tell a timeout from
 * a closed channel; the disconnected flag does.
 */
#include "base/channel.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace zorvek {
namespace {

using namespace std::chrono_literals;

TEST(Channel, BoundedChannelRefusesWhenFullAndAfterTheReceiverIsGone) {
    auto [tx, rx] = make_channel<int>(1);
    EXPECT_EQ(tx.try_send(1), SendResult::Ok);
    EXPECT_EQ(tx.try_send(2), SendResult::Full);
    EXPECT_EQ(rx.try_recv(), std::optional<int>(1));
    EXPECT_EQ(tx.try_send(3), SendResult::Ok);
    rx.reset();
    // Item 3 was never taken from the single slot, so Disconnected must win over Full.
    EXPECT_EQ(tx.try_send(4), SendResult::Disconnected);
}

TEST(Channel, ReceiverSeesDisconnectOnlyAfterEverySenderAndItemIsGone) {
    auto [tx, rx] = make_channel<int>();
    {
        Sender<int> copy = tx;
        copy.try_send(7);
    }
    { auto moved = std::move(tx); }
    bool disconnected = false;
    EXPECT_EQ(rx.recv(&disconnected), std::optional<int>(7));
    EXPECT_FALSE(disconnected);
    EXPECT_EQ(rx.recv(&disconnected), std::nullopt);
    EXPECT_TRUE(disconnected);
}

TEST(Channel, WaitEndsAtTheDeadlineOrWhenAThreadSends) {
    auto [tx, rx] = make_channel<int>();
    // Starts as true to show that a timeout sets it to false.
    bool disconnected = true;
    EXPECT_EQ(rx.recv_until(std::chrono::steady_clock::now() + 20ms, &disconnected), std::nullopt);
    EXPECT_FALSE(disconnected);
    std::thread sender([tx = std::move(tx)]() mutable { tx.try_send(42); });
    // Ten seconds is only the upper limit; the arrival of 42 ends the wait.
    EXPECT_EQ(rx.recv_until(std::chrono::steady_clock::now() + 10s), std::optional<int>(42));
    sender.join();
}

}  // namespace
}  // namespace zorvek
