// The hex reader and the SHA-256 text reader on any text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "update/manifest.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto bytes = zorvek::hex_to_bytes(text);
    if (bytes && bytes->size() * 2 != text.size()) std::abort();
    const std::string_view trimmed = zorvek::trim_unicode_space(text);
    if (trimmed.size() > text.size()) std::abort();
    zorvek::parse_sha256_hex(text);
    return 0;
}
