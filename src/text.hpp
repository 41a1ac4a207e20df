// UTF-8 / UTF-16 conversions and environment access shared by every module.
#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zorvek {

bool is_valid_utf8(std::string_view text);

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
