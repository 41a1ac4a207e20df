/*
 * Converts system codes to HRESULTs and joins a message with its code, leaving the code alone when
 * the message is blank.
 */
#include "update_errors.hpp"

#include <cstdio>

namespace zorvek {

namespace {
std::string_view trim_end(std::string_view text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
        text.remove_suffix(1);
    return text;
}
}  // namespace

uint32_t hresult_from_win32(uint32_t error) {
    // Zero and values with the top bit set pass unchanged, so an HRESULT may be given again: 5
    // becomes 0x80070005 and then stays so.
    if (int32_t(error) <= 0) return error;
    return (error & 0x0000FFFF) | (7u << 16) | 0x80000000u;
}

// For example, 0xC000A000 becomes 0xD000A000.
uint32_t hresult_from_nt(uint32_t status) { return status | 0x10000000u; }

std::string format_windows_error(std::string_view message, uint32_t hresult) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08X", unsigned(hresult));
    message = trim_end(message);
    if (message.empty()) return code;
    return std::string(message) + " (" + code + ")";
}

std::string format_os_error(std::string_view message, uint32_t code) {
    message = trim_end(message);
    const std::string suffix = "(os error " + std::to_string(code) + ")";
    if (message.empty()) return suffix;
    return std::string(message) + " " + suffix;
}

}  // namespace zorvek
