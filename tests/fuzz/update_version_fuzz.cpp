// Version parsing and comparison on any text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "update/manifest.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto parsed = zorvek::parse_version(text);
    const auto newer = zorvek::is_newer_version(text, "1.0.0");
    // The comparison fails exactly when the parse does.
    if (parsed.has_value() != std::holds_alternative<bool>(newer)) std::abort();
    return 0;
}
