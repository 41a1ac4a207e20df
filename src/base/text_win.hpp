// UTF-8 text to and from Windows' wide strings (UTF-16 in wchar_t).
#pragma once
#include <string>
#include <string_view>

#include "base/text.hpp"

namespace zorvek {

// Unpaired surrogates become U+FFFD.
inline std::string narrow(std::wstring_view wide) {
    return utf16_to_utf8_lossy(std::u16string_view(reinterpret_cast<const char16_t*>(wide.data()), wide.size()));
}

// Malformed UTF-8 becomes U+FFFD.
inline std::wstring widen_lossy(std::string_view utf8) {
    std::string clean;
    for (uint32_t cp : utf8_code_points(utf8)) append_utf8(clean, cp);
    const std::u16string u16 = *utf8_to_utf16(clean);
    return std::wstring(u16.begin(), u16.end());
}

}  // namespace zorvek
