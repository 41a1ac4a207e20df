// The signed release manifest: its two JSON records with their strict
// reader, the signature check, the release checks in their order, versions
// and hexadecimal text.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace zorvek {

inline constexpr uint64_t INSTALLER_MAX_BYTES = 536'870'912;
inline constexpr uint64_t MANIFEST_MAX_BYTES = 65'536;
// The magic of a P-256 public key blob for BCrypt, "ECS1" read little-endian.
inline constexpr uint32_t ECDSA_PUBLIC_P256_MAGIC = 0x31534345;

using Sha256Digest = std::array<uint8_t, 32>;
using Version = std::array<uint64_t, 4>;

// The manifest document: the release's JSON text exactly as signed, and the
// signature as hex (r then s, 32 bytes each, big-endian).
struct Envelope {
    std::string payload;
    std::string signature;
};

struct Release {
    std::string product;
    std::string version;
    std::string url;
    std::string sha256;
    uint64_t size = 0;
};

// A manifest that passed every check.
struct AcceptedRelease {
    std::string version;
    std::string url;
    uint64_t size = 0;
    Sha256Digest sha256{};
};

// A correctly signed release that is not newer than the running version.
struct NotNewer {};

using ManifestVerdict = std::variant<AcceptedRelease, NotNewer, std::string>;

// Both records are either an object with every field once (other keys are
// ignored) or an array of exactly their values in field order, with only
// JSON white space around. The error names the problem and where it is.
std::variant<Envelope, std::string> read_envelope(std::string_view json);
std::variant<Release, std::string> read_release(std::string_view json);

// Verifies the 64-byte signature over the SHA-256 of `payload` with the key
// in `key_blob` (magic, key length, X, Y). The error texts are "SHA-256: {e}",
// "ECDSA: {e}", "ECDSA key: {e}" and "manifest signature is invalid".
using EcdsaVerifier = std::function<std::optional<std::string>(
    std::string_view payload, std::span<const uint8_t> key_blob, std::span<const uint8_t, 64> signature)>;

std::optional<std::string> verify_manifest_signature(const Envelope& envelope, std::string_view public_key_hex,
                                                     const EcdsaVerifier& verify);

// Reads, verifies and checks a manifest body, the first failure deciding.
// `loopback` admits installer URLs on "http://127.0.0.1:".
ManifestVerdict accept_manifest(std::string_view body, std::string_view public_key_hex, const EcdsaVerifier& verify,
                                bool loopback);

// One to four dot-separated parts, each an optional "+" and ASCII digits
// fitting 64 bits; missing parts are 0.
std::optional<Version> parse_version(std::string_view text);

// Whether `text` is a later version than `current`; "bad version {text}" when
// it does not parse.
std::variant<bool, std::string> is_newer_version(std::string_view text, std::string_view current);

// Pairs of hex digits, either case; none for anything else or an odd length.
std::optional<std::vector<uint8_t>> hex_to_bytes(std::string_view text);

// Leading and trailing Unicode white space removed from UTF-8 text.
std::string_view trim_unicode_space(std::string_view text);

// 64 hex digits, white space around allowed.
std::optional<Sha256Digest> parse_sha256_hex(std::string_view text);

}  // namespace zorvek
