// The argument payload a second start hands to the first instance.
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zorvek {

inline constexpr uint32_t FORWARD_ARGS_TAG = 0x5A564B41;
inline constexpr int INSTANCE_FIND_ATTEMPTS = 20;
inline constexpr int INSTANCE_FIND_RETRY_MS = 50;
inline constexpr int FORWARD_SEND_TIMEOUT_MS = 2000;

// Each argument as UTF-16 code units followed by one NUL; empty for no arguments.
std::u16string encode_forward_args(const std::vector<std::u16string>& args);

// Splits at NULs and drops empty pieces; an odd last byte is ignored and a
// last piece without its NUL is kept. Code units pass unchanged.
std::vector<std::u16string> decode_forward_args(const void* data, size_t byte_count);

// The lists forwarded by later starts, each under the id its WM_FORWARDED_ARGS
// carries, so a message takes exactly its own list whatever became of the
// others. Any thread.
class ForwardedArgsQueue {
public:
    using Args = std::vector<std::wstring>;

    // Appends the list; its id, never 0.
    uint64_t push(Args args);
    // Id 0 (a second start whose send failed carries no list): the oldest
    // list, or an empty one. Any other id: exactly that list, or none when it
    // was taken already or never existed.
    std::optional<Args> take(uint64_t id);

private:
    std::mutex lock_;
    uint64_t last_id_ = 0;
    std::deque<std::pair<uint64_t, Args>> lists_;
};

}  // namespace zorvek
