// The argument payload a second start hands to the first instance.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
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

}  // namespace zorvek
