// Bytes as lower-case hex text, for the update tests' digests and keys.
#pragma once
#include <cstdint>
#include <span>
#include <string>

namespace zorvek::test {

inline std::string hex_text(std::span<const uint8_t> bytes) {
    static const char DIGITS[] = "0123456789abcdef";
    std::string out;
    for (uint8_t b : bytes) {
        out += DIGITS[b >> 4];
        out += DIGITS[b & 15];
    }
    return out;
}

}  // namespace zorvek::test
