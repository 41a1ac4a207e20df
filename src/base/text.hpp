// UTF-8 / UTF-16 conversions and environment access shared by every module.
#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorvek {

bool is_valid_utf8(std::string_view text);

// Unicode White_Space: the nine ASCII controls and blanks and the wider spaces.
bool is_unicode_white_space(uint32_t code_point);

// Decodes UTF-8 into code points; malformed bytes become U+FFFD.
std::vector<uint32_t> utf8_code_points(std::string_view text);
void append_utf8(std::string& out, uint32_t code_point);
// Valid UTF-8: every byte that does not start a well-formed sequence becomes U+FFFD.
std::string utf8_lossy(std::string_view text);
// Byte offset of the character at `char_index` (a lead byte and its
// continuation bytes make one character); the text's size past the end.
size_t utf8_byte_offset(std::string_view text, size_t char_index);

// Strict conversion: none when the input holds an unpaired surrogate.
std::optional<std::string> utf16_to_utf8(std::u16string_view text);
// Lossy conversion: unpaired surrogates become U+FFFD.
std::string utf16_to_utf8_lossy(std::u16string_view text);
// None when the input is not valid UTF-8.
std::optional<std::u16string> utf8_to_utf16(std::string_view text);

// The variable's value as UTF-8; none when it is missing or not valid Unicode.
std::optional<std::string> env_utf8(const char* name);

std::filesystem::path path_from_utf8(std::string_view text);
std::string path_to_utf8(const std::filesystem::path& path);

}  // namespace zorvek
