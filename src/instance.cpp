/*
 * Packs an argument list into one run of UTF-16 units and unpacks it again. Empty arguments do not
 * survive the trip: {a, "", b} is packed as a, NUL, NUL, b, NUL and comes back as {a, b}.
 */
#include "instance.hpp"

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
            // A moved-from string has an unspecified value, so it is emptied before the next
            // piece.
            piece.clear();
        } else {
            piece += unit;
        }
    }
    if (!piece.empty()) args.push_back(std::move(piece));
    return args;
}

}  // namespace zorvek
