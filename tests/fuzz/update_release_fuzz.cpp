// The release reader on any payload text.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "update/manifest.hpp"

// Feeds arbitrary bytes to the release reader and passes the hash and version of an accepted
// release to their parsers, ignoring what they return.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto read = zorvek::read_release(std::string_view(reinterpret_cast<const char*>(data), size));
    if (const auto* release = std::get_if<zorvek::Release>(&read)) {
        zorvek::parse_sha256_hex(release->sha256);
        zorvek::parse_version(release->version);
    }
    return 0;
}
