/*
 * Covers the update manifest from raw text to verdict. The signed vectors go through
 * accept_manifest as a whole, while the later tests call single steps (envelope reader, signature
 * check, version comparison, hex and trimming) to fix their results and error texts. The verifier
 * is passed in as a function, so the same code runs against a real crypto library or against a
 * lambda that only records what it is given.
 */
#include "manifest.hpp"

#include <gtest/gtest.h>

#include "test_hex.hpp"
#include "test_verifier.hpp"
#include "update_vectors.hpp"

namespace zorvek {
namespace {

// Flattens the three outcomes into one line, errors word for word, so that a vector can state its
// expected verdict as plain text.
std::string describe(const ManifestVerdict& verdict) {
    if (auto* error = std::get_if<std::string>(&verdict)) return *error;
    if (std::holds_alternative<NotNewer>(verdict)) return "not newer";
    const auto& r = std::get<AcceptedRelease>(verdict);
    return "accept " + r.version + " " + r.url + " " + std::to_string(r.size) + " " + test::hex_text(r.sha256);
}

// Every vector was signed at build time with a throwaway key (and some broken
// on purpose); the checks must reach the same verdict natively (OpenSSL) and
// under Wine (BCrypt).
TEST(ManifestCheck, SignedVectorsGetTheirVerdictInOrder) {
    for (const auto& v : test::MANIFEST_VECTORS) {
        const std::string got =
            describe(accept_manifest(v.manifest, test::VECTOR_PUBLIC_KEY, test::test_ecdsa_verifier(), v.loopback));
        const std::string_view expected = v.expected;
        // Such a vector fixes only the start of the verdict; the marker's 7 characters are cut off
        // before comparing.
        if (expected.starts_with("prefix ")) {
            EXPECT_TRUE(got.starts_with(expected.substr(7))) << v.name << ": " << got;
        } else {
            EXPECT_EQ(got, expected) << v.name;
        }
    }
}

TEST(ManifestCheck, ReaderErrorsNameTheLineAndColumn) {
    const char* no_signature = "{\n  \"payload\": \"x\"\n}";
    // The position is that of the closing brace, where the object ends without the field.
    EXPECT_EQ(std::get<std::string>(read_envelope(no_signature)), "missing field `signature` at line 3, column 1");
    const auto wrong_type = std::get<std::string>(read_envelope("{\"payload\": 5, \"signature\": \"\"}"));
    // Only the start is compared, so "column 1" also admits longer columns such as 13.
    EXPECT_TRUE(wrong_type.starts_with("invalid type for `payload`, expected a string at line 1, column 1")) << wrong_type;
    const auto syntax = std::get<std::string>(read_envelope("{\n\"payload\" \"x\"}"));
    EXPECT_TRUE(syntax.starts_with("parse error at line 2, column")) << syntax;
}

TEST(ManifestCheck, KeyErrorsComeFromTheBuiltInKey) {
    // 128 hex digits make a well-formed 64-byte signature, so the errors below can come only from
    // the key.
    const Envelope signed_envelope{"{}", std::string(128, 'a')};
    const auto verify = test::test_ecdsa_verifier();
    // "abc" fails for its odd length, "xy" for its characters.
    EXPECT_EQ(verify_manifest_signature(signed_envelope, "abc", verify), "public key is not hex");
    EXPECT_EQ(verify_manifest_signature(signed_envelope, "xy", verify), "public key is not hex");
    // A key of the wrong length is refused by the import, not before.
    const auto short_key = verify_manifest_signature(signed_envelope, " 0011 ", verify);
    // Trimmed, the key is valid hex for two bytes, so it gets past the hex check and the verifier
    // reports the error.
    ASSERT_TRUE(short_key);
    EXPECT_TRUE(short_key->starts_with("ECDSA key: ")) << *short_key;
}

TEST(ManifestCheck, VerifierSeesTheBlobTheKeyMakes) {
    std::vector<uint8_t> seen;
    // Returning no error means "valid", so the call succeeds without any cryptography.
    const EcdsaVerifier spy = [&](std::string_view, std::span<const uint8_t> blob, std::span<const uint8_t, 64>) {
        seen.assign(blob.begin(), blob.end());
        return std::optional<std::string>();
    };
    EXPECT_EQ(verify_manifest_signature({"{}", std::string(128, '0')}, "\t0a0B\n", spy), std::nullopt);
    // The header is the magic "ECS1" and the length 32 as a little-endian integer, then the key
    // bytes. The length is 32 even for this two-byte key, which leaves refusing it to the
    // verifier.
    EXPECT_EQ(seen, (std::vector<uint8_t>{'E', 'C', 'S', '1', 32, 0, 0, 0, 0x0a, 0x0b}));
}

TEST(Versions, ParseAndCompareWithTheRunningVersion) {
    struct Case {
        const char* text;
        std::optional<Version> parsed;
        const char* newer_than_1_0_0;  // "yes", "no" or the error
    };
    // Missing parts count as 0 and a fifth part is refused. Each part may carry one leading plus,
    // and a number above UINT64_MAX is an error instead of wrapping.
    const Case cases[] = {
        {"1.0.0", Version{1, 0, 0, 0}, "no"},
        {"1.0", Version{1, 0, 0, 0}, "no"},
        {"1.0.0.0", Version{1, 0, 0, 0}, "no"},
        {"01.00", Version{1, 0, 0, 0}, "no"},
        {"0.9.9", Version{0, 9, 9, 0}, "no"},
        {"1.0.1", Version{1, 0, 1, 0}, "yes"},
        {"1.1", Version{1, 1, 0, 0}, "yes"},
        {"2", Version{2, 0, 0, 0}, "yes"},
        {"1.0.0.1", Version{1, 0, 0, 1}, "yes"},
        {"+1.+0.+1", Version{1, 0, 1, 0}, "yes"},
        {"18446744073709551615", Version{UINT64_MAX, 0, 0, 0}, "yes"},
        {"1.0.0.0.1", std::nullopt, "bad version 1.0.0.0.1"},
        {"1.0.0-beta", std::nullopt, "bad version 1.0.0-beta"},
        {"v1.0.1", std::nullopt, "bad version v1.0.1"},
        {"", std::nullopt, "bad version "},
        {"1..0", std::nullopt, "bad version 1..0"},
        {"1.0.", std::nullopt, "bad version 1.0."},
        {"+", std::nullopt, "bad version +"},
        {"++1", std::nullopt, "bad version ++1"},
        {"-1", std::nullopt, "bad version -1"},
        {" 1", std::nullopt, "bad version  1"},
        {"18446744073709551616", std::nullopt, "bad version 18446744073709551616"},
        {"1.0\xd9\xa1", std::nullopt, "bad version 1.0\xd9\xa1"},  // an Arabic-Indic digit
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parse_version(c.text), c.parsed) << c.text;
        const auto newer = is_newer_version(c.text, "1.0.0");
        const std::string got = std::holds_alternative<bool>(newer) ? (std::get<bool>(newer) ? "yes" : "no")
                                                                   : std::get<std::string>(newer);
        EXPECT_EQ(got, c.newer_than_1_0_0) << c.text;
    }
    // Parts compare as numbers: as text, "1.0.10" would sort before "1.0.9".
    EXPECT_EQ(std::get<bool>(is_newer_version("1.0.10", "1.0.9")), true);
    EXPECT_EQ(std::get<bool>(is_newer_version("1.0.9", "1.0.10")), false);
}

TEST(Hex, PairsOfDigitsOnly) {
    EXPECT_EQ(hex_to_bytes(""), std::vector<uint8_t>{});
    EXPECT_EQ(hex_to_bytes("00fFa5"), (std::vector<uint8_t>{0x00, 0xFF, 0xA5}));
    // hex_to_bytes does not trim, so blanks fail here. The last case is four bytes long, an even
    // length, and fails only because they are no digits.
    for (const char* bad : {"0", "0g", "g0", " 00", "0x00", "\xc3\xa9\xc3\xa9"}) EXPECT_EQ(hex_to_bytes(bad), std::nullopt) << bad;

    const std::string digest(64, 'A');
    EXPECT_TRUE(parse_sha256_hex(" \n" + digest + "\t"));
    EXPECT_TRUE(parse_sha256_hex("\xe3\x80\x80" + digest + "\xc2\xa0"));  // ideographic and no-break spaces
    // In turn 62, 66 and 63 digits, then the right length with one wrong character: only exactly
    // 32 bytes pass.
    EXPECT_FALSE(parse_sha256_hex(digest.substr(2)));
    EXPECT_FALSE(parse_sha256_hex(digest + "AA"));
    EXPECT_FALSE(parse_sha256_hex(digest.substr(1)));
    EXPECT_FALSE(parse_sha256_hex(std::string("G") + digest.substr(1)));
}

TEST(Hex, TrimStopsAtTheFirstOtherCharacter) {
    // An em space in front and a line separator behind go, while the blank between the words
    // stays.
    EXPECT_EQ(trim_unicode_space("\xe2\x80\x83 ab c\xe2\x80\xa8\n"), "ab c");
    EXPECT_EQ(trim_unicode_space("\xe2\x80\x8b" "ab"), "\xe2\x80\x8b" "ab");  // zero width space is no white space
    EXPECT_EQ(trim_unicode_space(" \t "), "");
    EXPECT_EQ(trim_unicode_space("ab\xe2\x80"), "ab\xe2\x80");  // a cut character stays
}

}  // namespace
}  // namespace zorvek
