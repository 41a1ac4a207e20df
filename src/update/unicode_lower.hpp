// Full Unicode lower-casing of UTF-8 text, for comparing folder paths
// without regard to case.
#pragma once
#include <string>
#include <string_view>

namespace zorvek {

// Every character lower-cased by the Unicode database, with the one
// unconditional multi-character mapping (U+0130 becomes "i" and U+0307).
// Malformed UTF-8 becomes U+FFFD first.
std::string unicode_lower(std::string_view utf8);

}  // namespace zorvek
