/*
 * Computes SHA-256 digests and checks ECDSA P-256 signatures through Windows CNG. A hash is begun,
 * fed any number of times and finished once; the file and signature functions both run that
 * sequence. Failures come back as text: in the variant's string where a value is expected,
 * otherwise as a filled optional, so none means success.
 */
#include "crypto_win.hpp"

#include <utility>
#include <vector>

#include "update_errors_win.hpp"
#include "update_files.hpp"

namespace zorvek {

namespace {
std::string sha_error(NTSTATUS status) { return "SHA-256: " + nt_status_text(status); }
}  // namespace

// Leaves the source with null handles, so its destructor releases nothing and each handle is
// closed once.
Sha256Hash::Sha256Hash(Sha256Hash&& other) noexcept
    : provider_(std::exchange(other.provider_, nullptr)), hash_(std::exchange(other.hash_, nullptr)) {}

Sha256Hash::~Sha256Hash() {
    // The hash object goes before the provider it was created from.
    if (hash_) BCryptDestroyHash(hash_);
    if (provider_) BCryptCloseAlgorithmProvider(provider_, 0);
}

std::variant<Sha256Hash, std::string> sha256_begin() {
    BCRYPT_ALG_HANDLE provider = nullptr;
    NTSTATUS status = BCryptOpenAlgorithmProvider(&provider, BCRYPT_SHA256_ALGORITHM, nullptr, 0);
    if (!BCRYPT_SUCCESS(status)) return sha_error(status);
    BCRYPT_HASH_HANDLE hash = nullptr;
    status = BCryptCreateHash(provider, &hash, nullptr, 0, nullptr, 0, 0);
    if (!BCRYPT_SUCCESS(status)) {
        // No Sha256Hash owns the provider yet, so it is closed by hand.
        BCryptCloseAlgorithmProvider(provider, 0);
        return sha_error(status);
    }
    return Sha256Hash(provider, hash);
}

std::optional<std::string> sha256_update(Sha256Hash& hash, std::span<const uint8_t> bytes) {
    while (!bytes.empty()) {
        // One call takes at most a 32-bit length. An input of 5 GiB goes in as 4294967295 bytes
        // and then 1073741825.
        const ULONG n = ULONG(std::min<size_t>(bytes.size(), 0xFFFFFFFFu));
        const NTSTATUS status = BCryptHashData(hash.hash_, const_cast<PUCHAR>(bytes.data()), n, 0);
        if (!BCRYPT_SUCCESS(status)) return sha_error(status);
        bytes = bytes.subspan(n);
    }
    return std::nullopt;
}

// Takes the hash by value because a finished hash accepts no more data; callers have to move
// theirs in.
std::variant<Sha256Digest, std::string> sha256_finish(Sha256Hash hash) {
    Sha256Digest digest{};
    const NTSTATUS status = BCryptFinishHash(hash.hash_, digest.data(), ULONG(digest.size()), 0);
    if (!BCRYPT_SUCCESS(status)) return sha_error(status);
    return digest;  // `hash` releases the hash object and the provider here
}

// Reads from the handle's current position and does not rewind, so the caller must place it at the
// start to hash the whole file.
std::variant<Sha256Digest, std::string> sha256_of_file(HANDLE file, std::string_view read_label) {
    auto begun = sha256_begin();
    if (auto* error = std::get_if<std::string>(&begun)) return *error;
    Sha256Hash& hash = std::get<Sha256Hash>(begun);
    std::vector<uint8_t> buffer(HASH_CHUNK_BYTES, 0);
    for (;;) {
        DWORD read = 0;
        if (!ReadFile(file, buffer.data(), DWORD(buffer.size()), &read, nullptr))
            return std::string(read_label) + ": " + os_error_text();
        // A successful read of zero bytes marks the end of the file.
        if (read == 0) break;
        if (auto error = sha256_update(hash, std::span(buffer.data(), read))) return *error;
    }
    return sha256_finish(std::move(hash));
}

// The signature covers the SHA-256 digest of the payload. Its 64 bytes are r then s, 32 each, and
// the key must be a CNG public key blob, header included.
std::optional<std::string> verify_ecdsa_p256(std::string_view payload, std::span<const uint8_t> key_blob,
                                             std::span<const uint8_t, 64> signature) {
    auto begun = sha256_begin();
    if (auto* error = std::get_if<std::string>(&begun)) return *error;
    if (auto error = sha256_update(std::get<Sha256Hash>(begun),
                                   std::span(reinterpret_cast<const uint8_t*>(payload.data()), payload.size())))
        return *error;
    auto finished = sha256_finish(std::move(std::get<Sha256Hash>(begun)));
    if (auto* error = std::get_if<std::string>(&finished)) return *error;
    Sha256Digest& digest = std::get<Sha256Digest>(finished);

    BCRYPT_ALG_HANDLE provider = nullptr;
    NTSTATUS status = BCryptOpenAlgorithmProvider(&provider, BCRYPT_ECDSA_P256_ALGORITHM, nullptr, 0);
    if (!BCRYPT_SUCCESS(status)) return "ECDSA: " + nt_status_text(status);
    BCRYPT_KEY_HANDLE key = nullptr;
    status = BCryptImportKeyPair(provider, nullptr, BCRYPT_ECCPUBLIC_BLOB, &key, const_cast<PUCHAR>(key_blob.data()),
                                 ULONG(key_blob.size()), 0);
    if (!BCRYPT_SUCCESS(status)) {
        BCryptCloseAlgorithmProvider(provider, 0);
        return "ECDSA key: " + nt_status_text(status);
    }
    status = BCryptVerifySignature(key, nullptr, digest.data(), ULONG(digest.size()), const_cast<PUCHAR>(signature.data()),
                                   ULONG(signature.size()), 0);
    // Released before the status is tested, so both outcomes free the key and provider.
    BCryptDestroyKey(key);
    BCryptCloseAlgorithmProvider(provider, 0);
    if (!BCRYPT_SUCCESS(status)) return "manifest signature is invalid";
    return std::nullopt;
}

}  // namespace zorvek
