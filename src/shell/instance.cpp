/*
 * Packs argument lists into one NUL-separated UTF-16 buffer, unpacks such a buffer, and queues
 * lists under ids until they are taken. A round trip loses empty arguments: "a", "", "b" is packed
 * as a, NUL, NUL, b, NUL and comes back as two pieces. The queue's mutex guards both the id
 * counter and the deque.
 */
#include "shell/instance.hpp"

#include <cstring>

namespace zorvek {

std::u16string encode_forward_args(const std::vector<std::u16string>& args) {
    std::u16string buffer;
    for (const auto& arg : args) {
        buffer += arg;
        buffer += u'\0';
    }
    return buffer;
}

std::vector<std::u16string> decode_forward_args(const void* data, size_t byte_count) {
    std::vector<std::u16string> args;
    if (!data || byte_count < 2) return args;
    const size_t units = byte_count / 2;
    std::u16string piece;
    for (size_t i = 0; i < units; ++i) {
        char16_t unit;
        std::memcpy(&unit, static_cast<const char*>(data) + i * 2, 2);  // may be unaligned
        if (unit == u'\0') {
            if (!piece.empty()) args.push_back(std::move(piece));
            piece.clear();
        } else {
            piece += unit;
        }
    }
    if (!piece.empty()) args.push_back(std::move(piece));
    return args;
}

uint64_t ForwardedArgsQueue::push(Args args) {
    std::lock_guard guard(lock_);
    // Incremented first, so ids start at 1 and 0 stays free to mean the oldest list.
    const uint64_t id = ++last_id_;
    lists_.emplace_back(id, std::move(args));
    return id;
}

std::optional<ForwardedArgsQueue::Args> ForwardedArgsQueue::take(uint64_t id) {
    std::lock_guard guard(lock_);
    auto it = lists_.begin();
    if (id != 0) {
        while (it != lists_.end() && it->first != id) ++it;
    }
    if (it == lists_.end()) return id == 0 ? std::optional<Args>(Args{}) : std::nullopt;
    Args args = std::move(it->second);
    lists_.erase(it);
    return args;
}

}  // namespace zorvek
