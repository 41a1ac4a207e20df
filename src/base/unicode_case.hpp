// Unicode full lower-casing and white space, for texts that are compared
// without regard to case (search keys, queries, recognised text).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace zorvek {

// The Unicode full lower-case mapping of UTF-8 text (a character may become
// several). A capital sigma becomes the final small sigma when a cased letter
// precedes it and none follows it, case-ignorable characters between them
// skipped; otherwise the small sigma. Malformed bytes become U+FFFD.
std::string unicode_lower(std::string_view text);

// The text without the Unicode white space at its two ends.
std::string_view trim_unicode_white_space(std::string_view text);

bool is_unicode_cased(std::uint32_t cp);
bool is_unicode_case_ignorable(std::uint32_t cp);

}  // namespace zorvek
