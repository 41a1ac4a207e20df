// The manifest reader and every check up to the signature, on any bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "update/manifest.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    // A verifier that accepts every signature lets the input reach the release checks too.
    const zorvek::EcdsaVerifier accept_all = [](std::string_view, std::span<const uint8_t>, std::span<const uint8_t, 64>) {
        return std::optional<std::string>();
    };
    zorvek::accept_manifest(body, std::string(128, '0'), accept_all, size % 2 == 0);
    return 0;
}
