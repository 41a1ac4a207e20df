// SHA-256 and ECDSA P-256 verification with CNG (BCrypt).
#pragma once
#include <windows.h>

#include <bcrypt.h>

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "manifest.hpp"

namespace zorvek {

// A SHA-256 in progress: its own algorithm provider and hash object, so
// threads never share one.
class Sha256Hash {
public:
    Sha256Hash(Sha256Hash&& other) noexcept;
    Sha256Hash& operator=(Sha256Hash&&) = delete;
    Sha256Hash(const Sha256Hash&) = delete;
    ~Sha256Hash();

private:
    friend std::variant<Sha256Hash, std::string> sha256_begin();
    friend std::optional<std::string> sha256_update(Sha256Hash& hash, std::span<const uint8_t> bytes);
    friend std::variant<Sha256Digest, std::string> sha256_finish(Sha256Hash hash);
    Sha256Hash(BCRYPT_ALG_HANDLE provider, BCRYPT_HASH_HANDLE hash) : provider_(provider), hash_(hash) {}
    BCRYPT_ALG_HANDLE provider_ = nullptr;
    BCRYPT_HASH_HANDLE hash_ = nullptr;
};

// Failures are "SHA-256: {e}".
std::variant<Sha256Hash, std::string> sha256_begin();
std::optional<std::string> sha256_update(Sha256Hash& hash, std::span<const uint8_t> bytes);
// Releases the hash object and the provider, also after a failure.
std::variant<Sha256Digest, std::string> sha256_finish(Sha256Hash hash);

// Reads an open file from its current position to the end in
// HASH_CHUNK_BYTES pieces; a read failure is "{read_label}: {os error}".
std::variant<Sha256Digest, std::string> sha256_of_file(HANDLE file, std::string_view read_label);

// Verifies a signature (r then s, big-endian) over the SHA-256 of `payload`
// with a public key blob (ECCPUBLICBLOB) as the manifest check wants it.
std::optional<std::string> verify_ecdsa_p256(std::string_view payload, std::span<const uint8_t> key_blob,
                                             std::span<const uint8_t, 64> signature);

}  // namespace zorvek
