// Multi-producer channels between threads, bounded or not. A channel
// disconnects when every sender is gone (receivers then drain and stop) or
// when its receiver is gone (sends then fail).
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace zorvek {

// Full can only come from a bounded channel and may pass once the receiver takes an item;
// Disconnected is final.
enum class SendResult { Ok, Full, Disconnected };

// The state that both ends share through a shared_ptr. The mutex guards the queue, the sender
// count and the receiver flag, and ready_ wakes receivers when an item arrives or the last sender
// leaves.
template <class T>
class ChannelCore {
public:
    explicit ChannelCore(size_t capacity) : capacity_(capacity) {}

    // Never waits for room: a full queue is reported at once, and the value passed in is then
    // dropped.
    SendResult try_send(T value) {
        std::lock_guard lock(mutex_);
        if (!receiver_alive_) return SendResult::Disconnected;
        if (capacity_ != 0 && items_.size() >= capacity_) return SendResult::Full;
        items_.push_back(std::move(value));
        ready_.notify_one();
        return SendResult::Ok;
    }

    // Waits until an item arrives, every sender is gone, or the deadline passes.
    template <class Clock, class Duration>
    std::optional<T> recv_until(const std::chrono::time_point<Clock, Duration>& deadline, bool* disconnected) {
        std::unique_lock lock(mutex_);
        ready_.wait_until(lock, deadline, [&] { return !items_.empty() || senders_ == 0; });
        // After a timeout the queue is empty but senders remain, so the result is none with
        // *disconnected false; that flag tells a timeout from the end of the channel.
        return take(disconnected);
    }

    std::optional<T> recv(bool* disconnected) {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [&] { return !items_.empty() || senders_ == 0; });
        return take(disconnected);
    }

    std::optional<T> try_recv() {
        std::lock_guard lock(mutex_);
        return take(nullptr);
    }

    void add_sender() {
        std::lock_guard lock(mutex_);
        ++senders_;
    }
    void drop_sender() {
        std::lock_guard lock(mutex_);
        // Wakes every waiter, because no later send would come to end a wait on an empty queue.
        if (--senders_ == 0) ready_.notify_all();
    }
    void drop_receiver() {
        std::lock_guard lock(mutex_);
        receiver_alive_ = false;
        // Queued items can no longer be read, so they are destroyed now and not when the last
        // sender goes.
        items_.clear();
    }

private:
    // Must be called with mutex_ held. Items queued before the last sender left are still
    // delivered; only an empty queue without senders counts as disconnected.
    std::optional<T> take(bool* disconnected) {
        if (disconnected) *disconnected = items_.empty() && senders_ == 0;
        if (items_.empty()) return std::nullopt;
        T value = std::move(items_.front());
        items_.pop_front();
        return value;
    }

    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<T> items_;
    size_t capacity_;
    // Starts at 1 for the Sender that make_channel builds, whose constructor does not call
    // add_sender.
    size_t senders_ = 1;
    bool receiver_alive_ = true;
};

template <class T>
class Sender {
public:
    Sender() = default;
    explicit Sender(std::shared_ptr<ChannelCore<T>> core) : core_(std::move(core)) {}
    Sender(const Sender& other) : core_(other.core_) {
        if (core_) core_->add_sender();
    }
    // The count stays as it is: the source is left without a core, so its destructor drops
    // nothing.
    Sender(Sender&& other) noexcept : core_(std::move(other.core_)) {}
    // Taking the argument by value covers copy and move; after the swap, `other` carries the old
    // core away and its destructor signs off there.
    Sender& operator=(Sender other) noexcept {
        std::swap(core_, other.core_);
        return *this;
    }
    ~Sender() {
        if (core_) core_->drop_sender();
    }
    SendResult try_send(T value) {
        return core_ ? core_->try_send(std::move(value)) : SendResult::Disconnected;
    }
    explicit operator bool() const { return core_ != nullptr; }

private:
    std::shared_ptr<ChannelCore<T>> core_;
};

template <class T>
class Receiver {
public:
    // Without a channel try_recv returns none, while recv and recv_until need an attached one.
    Receiver() = default;
    explicit Receiver(std::shared_ptr<ChannelCore<T>> core) : core_(std::move(core)) {}
    Receiver(Receiver&&) noexcept = default;
    Receiver& operator=(Receiver&& other) noexcept {
        // The old channel is told that its receiver is gone before the new one is taken over.
        reset();
        core_ = std::move(other.core_);
        return *this;
    }
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;
    ~Receiver() { reset(); }

    // None once every sender is gone and the queue is empty.
    std::optional<T> recv(bool* disconnected = nullptr) { return core_->recv(disconnected); }
    template <class Clock, class Duration>
    std::optional<T> recv_until(const std::chrono::time_point<Clock, Duration>& deadline, bool* disconnected = nullptr) {
        return core_->recv_until(deadline, disconnected);
    }
    std::optional<T> try_recv() { return core_ ? core_->try_recv() : std::nullopt; }
    // May be called repeatedly: once core_ is empty it does nothing.
    void reset() {
        if (core_) core_->drop_receiver();
        core_.reset();
    }
    explicit operator bool() const { return core_ != nullptr; }

private:
    std::shared_ptr<ChannelCore<T>> core_;
};

// capacity 0 means unbounded.
template <class T>
std::pair<Sender<T>, Receiver<T>> make_channel(size_t capacity = 0) {
    auto core = std::make_shared<ChannelCore<T>>(capacity);
    return {Sender<T>(core), Receiver<T>(core)};
}

}  // namespace zorvek
