// Checks manifest signatures with OpenSSL, taking the key blob and the raw
// signature in exactly the form BCrypt takes them.
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <cstring>
#include <memory>

#include "test_verifier.hpp"

namespace zorvek::test {

namespace {

// SubjectPublicKeyInfo of a P-256 key up to the uncompressed point's 0x04.
constexpr uint8_t P256_KEY_PREFIX[] = {0x30, 0x59, 0x30, 0x13, 0x06, 0x07, 0x2a, 0x86, 0x48, 0xce, 0x3d, 0x02, 0x01,
                                       0x06, 0x08, 0x2a, 0x86, 0x48, 0xce, 0x3d, 0x03, 0x01, 0x07, 0x03, 0x42, 0x00, 0x04};

// Returns nothing when the signature fits and the error text otherwise. Key and signature are both
// rewrapped as DER, the form OpenSSL's calls take.
std::optional<std::string> verify(std::string_view payload, std::span<const uint8_t> blob,
                                  std::span<const uint8_t, 64> signature) {
    uint32_t magic = 0, length = 0;
    // A shorter blob leaves both fields 0 and is refused by the check below.
    if (blob.size() >= 8) {
        std::memcpy(&magic, blob.data(), 4);
        std::memcpy(&length, blob.data() + 4, 4);
    }
    if (blob.size() != 72 || magic != ECDSA_PUBLIC_P256_MAGIC || length != 32) return "ECDSA key: not a P-256 key blob";
    std::vector<uint8_t> spki(std::begin(P256_KEY_PREFIX), std::end(P256_KEY_PREFIX));
    // The prefix's 27 bytes and the 64 of X and Y make 91, as its header says: 2 bytes, then 0x59
    // = 89.
    spki.insert(spki.end(), blob.begin() + 8, blob.end());
    const unsigned char* at = spki.data();
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(d2i_PUBKEY(nullptr, &at, long(spki.size())), EVP_PKEY_free);
    if (!key) return "ECDSA key: not a point on P-256";

    std::unique_ptr<ECDSA_SIG, decltype(&ECDSA_SIG_free)> sig(ECDSA_SIG_new(), ECDSA_SIG_free);
    // ECDSA_SIG_set0 takes over both numbers, so freeing `sig` frees them too.
    ECDSA_SIG_set0(sig.get(), BN_bin2bn(signature.data(), 32, nullptr), BN_bin2bn(signature.data() + 32, 32, nullptr));
    unsigned char* der = nullptr;
    // Given a null pointer, OpenSSL allocates the buffer itself, hence the OPENSSL_free below on
    // either outcome.
    const int der_size = i2d_ECDSA_SIG(sig.get(), &der);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    // The payload is hashed within this call. OpenSSL answers 1 for a match, 0 for a mismatch and
    // may answer negative on errors, so anything but 1 is a refusal.
    const bool ok = der_size > 0 && EVP_DigestVerifyInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key.get()) == 1 &&
                    EVP_DigestVerify(ctx.get(), der, size_t(der_size),
                                     reinterpret_cast<const unsigned char*>(payload.data()), payload.size()) == 1;
    OPENSSL_free(der);
    if (!ok) return "manifest signature is invalid";
    return std::nullopt;
}

}  // namespace

EcdsaVerifier test_ecdsa_verifier() { return verify; }

}  // namespace zorvek::test
