/*
 * Turns a manifest body into an accepted release, a "not newer" verdict or an error text.
 * accept_manifest reads the outer envelope, has its signature verified, and then parses the
 * payload string as a second JSON record holding the release. Both records go through
 * RecordReader, a SAX handler that gathers values by field position and refuses duplicate, missing
 * or wrongly typed fields. The text helpers below trim and decode the hex strings and compare
 * versions number by number.
 */
#include "manifest.hpp"

#include <iterator>
#include <nlohmann/json.hpp>

#include "shell/config.hpp"
#include "base/json_text.hpp"
#include "base/text.hpp"

namespace zorvek {

// ---- the strict record reader ----------------------------------------------------

namespace {

enum class FieldKind { Text, Count };

struct FieldSpec {
    const char* key;
    FieldKind kind;
};

// Only the member that matches the field's kind is filled; the other keeps its default.
struct FieldValue {
    std::string text;
    uint64_t count = 0;
};

// Reads one flat record: an object with each field once, or an array of
// exactly the fields' values. Values of unknown keys are skipped whatever
// they hold.
class RecordReader : public nlohmann::json_sax<nlohmann::json> {
public:
    // reached is the address of the parser's position pointer, so fail can work out the line and
    // column at the moment of the error. The text and that pointer must outlive the reader.
    RecordReader(std::span<const FieldSpec> fields, std::string_view text, const char** reached)
        : fields_(fields), values_(fields.size()), seen_(fields.size(), false), text_(text), reached_(reached) {}

    const std::vector<FieldValue>& values() const { return values_; }
    const std::string& error() const { return error_; }

    bool null() override { return scalar(nullptr, nullptr); }
    bool boolean(bool) override { return scalar(nullptr, nullptr); }
    // A negative number such as -5 arrives here and is passed on as a null count, which makes it a
    // wrong type for a Count field.
    bool number_integer(number_integer_t v) override {
        // Only "-0" is a negative-looking integer in range.
        const uint64_t zero = 0;
        return scalar(nullptr, v == 0 ? &zero : nullptr);
    }
    bool number_unsigned(number_unsigned_t v) override {
        const uint64_t value = v;
        return scalar(nullptr, &value);
    }
    bool number_float(number_float_t, const string_t&) override { return scalar(nullptr, nullptr); }
    bool string(string_t& v) override { return scalar(&v, nullptr); }
    bool binary(binary_t&) override { return fail("binary values are not JSON"); }
    bool start_object(std::size_t) override { return open(false); }
    bool start_array(std::size_t) override { return open(true); }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }
    bool key(string_t& k) override {
        // Keys inside nested values are ignored; they belong to a value being skipped.
        if (depth_ == 1) {
            current_ = -1;
            for (size_t f = 0; f < fields_.size(); ++f)
                if (k == fields_[f].key) current_ = int(f);
        }
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
        std::string_view what = e.what();
        // Cuts the library's prefix: "[json.exception.parse_error.101] parse error" becomes "parse
        // error".
        if (const size_t end = what.find("] "); what.starts_with("[json.exception.") && end != std::string_view::npos)
            what.remove_prefix(end + 2);
        error_ = std::string(what);
        return false;
    }

private:
    bool fail(const std::string& problem) {
        error_ = problem + " at " + json_position_text(text_, size_t(*reached_ - text_.data()));
        return false;
    }

    // The field the next value at the record's own level fills; -1 to skip it.
    bool next_field(int& field) {
        // In an object the last key chose the field, and a repeat is noticed when its value
        // arrives; unknown keys may repeat. In an array the position chooses it, so the first
        // value fills field 0.
        if (!array_) {
            field = current_;
            if (field >= 0 && seen_[size_t(field)]) return fail("duplicate field `" + std::string(fields_[size_t(field)].key) + "`");
        } else {
            if (count_ >= fields_.size()) return fail("too many values, expected " + std::to_string(fields_.size()));
            field = int(count_);
        }
        ++count_;
        if (field >= 0) seen_[size_t(field)] = true;
        return true;
    }

    bool wrong_type(int field) {
        const FieldSpec& spec = fields_[size_t(field)];
        return fail(std::string("invalid type for `") + spec.key + "`, expected " +
                    (spec.kind == FieldKind::Text ? "a string" : "an integer from 0 to 18446744073709551615"));
    }

    bool scalar(string_t* text, const uint64_t* count) {
        // A bare value such as 5 has no enclosing record.
        if (depth_ == 0) return fail("expected a JSON object or array");
        // Depth above 1 is reached only inside the value of an unknown key, because open refuses a
        // container for a known field.
        if (depth_ > 1) return true;
        int field = -1;
        if (!next_field(field)) return false;
        if (field < 0) return true;
        FieldValue& value = values_[size_t(field)];
        if (fields_[size_t(field)].kind == FieldKind::Text) {
            // A null pointer is how the callbacks say that the value was of another type.
            if (!text) return wrong_type(field);
            value.text = std::move(*text);
        } else {
            if (!count) return wrong_type(field);
            value.count = *count;
        }
        return true;
    }

    // The outermost container sets the record's form. Deeper ones are just counted, so in
    // {"x":{"y":[1]}} the depth goes 1, 2, 3 and back to 0 without storing anything.
    bool open(bool array) {
        if (depth_ == 0) {
            array_ = array;
            depth_ = 1;
            return true;
        }
        if (depth_ == 1) {
            int field = -1;
            if (!next_field(field)) return false;
            if (field >= 0) return wrong_type(field);
        }
        ++depth_;
        return true;
    }

    bool close() {
        if (--depth_ > 0) return true;
        // Surplus values were already refused in next_field, so a mismatch here means too few.
        if (array_) {
            if (count_ != fields_.size())
                return fail("expected " + std::to_string(fields_.size()) + " values, found " + std::to_string(count_));
            return true;
        }
        // Reports the first missing field in the order of the field table, whatever the order in
        // the text.
        for (size_t f = 0; f < fields_.size(); ++f)
            if (!seen_[f]) return fail("missing field `" + std::string(fields_[f].key) + "`");
        return true;
    }

    std::span<const FieldSpec> fields_;
    std::vector<FieldValue> values_;
    std::vector<bool> seen_;
    std::string_view text_;
    const char** reached_;
    std::string error_;
    int depth_ = 0;
    bool array_ = false;
    size_t count_ = 0;  // values seen at the record's own level
    int current_ = -1;  // field of the last key read
};

std::variant<std::vector<FieldValue>, std::string> read_record(std::string_view text, std::span<const FieldSpec> fields) {
    // The reader would skip a byte order mark; it is not JSON white space.
    if (starts_with_utf8_bom(text)) return "byte order mark before the value at line 1, column 1";
    // The reader and sax_parse_tracked share this one variable, so it has to stay alive and in
    // place for the whole parse.
    const char* reached = text.data();
    RecordReader reader(fields, text, &reached);
    bool ok = false;
    try {
        ok = sax_parse_tracked(text, reader, reached);
    } catch (const std::exception& e) {
        return std::string(e.what());
    }
    if (!ok) return reader.error().empty() ? std::string("unreadable JSON") : reader.error();
    return reader.values();
}

// The order of both tables matters twice: it is the order of values in the array form, and
// read_envelope and read_release pick values by index. Inserting or moving a field means changing
// those indexes too.
constexpr FieldSpec ENVELOPE_FIELDS[] = {{"payload", FieldKind::Text}, {"signature", FieldKind::Text}};
constexpr FieldSpec RELEASE_FIELDS[] = {{"product", FieldKind::Text},
                                        {"version", FieldKind::Text},
                                        {"url", FieldKind::Text},
                                        {"sha256", FieldKind::Text},
                                        {"size", FieldKind::Count}};

}  // namespace

std::variant<Envelope, std::string> read_envelope(std::string_view json) {
    auto read = read_record(json, ENVELOPE_FIELDS);
    if (auto* error = std::get_if<std::string>(&read)) return std::move(*error);
    auto& v = std::get<std::vector<FieldValue>>(read);
    return Envelope{std::move(v[0].text), std::move(v[1].text)};
}

std::variant<Release, std::string> read_release(std::string_view json) {
    auto read = read_record(json, RELEASE_FIELDS);
    if (auto* error = std::get_if<std::string>(&read)) return std::move(*error);
    auto& v = std::get<std::vector<FieldValue>>(read);
    return Release{std::move(v[0].text), std::move(v[1].text), std::move(v[2].text), std::move(v[3].text), v[4].count};
}

// ---- text helpers ------------------------------------------------------------------

namespace {

bool is_unicode_space(uint32_t cp) {
    return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
           (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F ||
           cp == 0x3000;
}

// The code point that starts at `at` and its length in bytes; U+FFFD for a malformed one.
std::pair<uint32_t, size_t> code_point_at(std::string_view text, size_t at) {
    // The first byte gives the length: E3 means three bytes, so E3 80 80 is U+3000. A sequence cut
    // off by the end of the text is taken as one byte.
    size_t len = 1;
    const unsigned char c = static_cast<unsigned char>(text[at]);
    if (c >= 0xC0) len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
    if (at + len > text.size()) len = 1;
    const std::vector<uint32_t> cps = utf8_code_points(text.substr(at, len));
    // U+FFFD is not in the space list, so trimming stops at malformed bytes instead of removing
    // them.
    return {cps.size() == 1 ? cps[0] : 0xFFFD, len};
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string_view trim_unicode_space(std::string_view text) {
    while (!text.empty()) {
        auto [cp, len] = code_point_at(text, 0);
        if (!is_unicode_space(cp)) break;
        text.remove_prefix(len);
    }
    while (!text.empty()) {
        // Steps back over at most three continuation bytes to find where the last character
        // starts. For a text ending in C2 A0 it moves from A0 to C2, decodes U+00A0 and removes
        // both bytes.
        size_t start = text.size() - 1;
        while (start > 0 && text.size() - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
        auto [cp, len] = code_point_at(text, start);
        // The decoded character must end exactly at the end of the text, or stray continuation
        // bytes would be cut off along with a space before them.
        if (start + len != text.size() || !is_unicode_space(cp)) break;
        text.remove_suffix(len);
    }
    return text;
}

// Empty text gives an empty vector, not a failure, so callers check the length themselves. "4f"
// becomes 4 << 4 | 15, which is 79.
std::optional<std::vector<uint8_t>> hex_to_bytes(std::string_view text) {
    if (text.size() % 2 != 0) return std::nullopt;
    std::vector<uint8_t> bytes;
    bytes.reserve(text.size() / 2);
    for (size_t i = 0; i < text.size(); i += 2) {
        const int high = hex_value(text[i]), low = hex_value(text[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        bytes.push_back(uint8_t(high << 4 | low));
    }
    return bytes;
}

std::optional<Sha256Digest> parse_sha256_hex(std::string_view text) {
    auto bytes = hex_to_bytes(trim_unicode_space(text));
    if (!bytes || bytes->size() != 32) return std::nullopt;
    Sha256Digest digest;
    std::copy(bytes->begin(), bytes->end(), digest.begin());
    return digest;
}

// ---- versions ------------------------------------------------------------------------

std::optional<Version> parse_version(std::string_view text) {
    // Parts the text leaves out stay 0, and more parts than Version holds are refused.
    Version version{};
    size_t part = 0;
    for (;;) {
        const size_t dot = text.find('.');
        std::string_view piece = text.substr(0, dot);
        if (part == version.size()) return std::nullopt;
        // One leading plus is accepted, so "+5" reads as 5, while "+" and "++5" fail.
        if (piece.starts_with('+')) piece.remove_prefix(1);
        if (piece.empty()) return std::nullopt;
        uint64_t value = 0;
        for (char c : piece) {
            if (c < '0' || c > '9') return std::nullopt;
            const uint64_t digit = uint64_t(c - '0');
            // Tests for overflow before multiplying. With 1844674407370955161 so far, the digit 5
            // still fits and gives the largest 64-bit value, while 6 lowers the bound to
            // 1844674407370955160 and is refused.
            if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
            value = value * 10 + digit;
        }
        version[part++] = value;
        // A trailing dot does not end here: "1." leaves an empty piece, which the next pass
        // refuses.
        if (dot == std::string_view::npos) return version;
        text.remove_prefix(dot + 1);
    }
}

std::variant<bool, std::string> is_newer_version(std::string_view text, std::string_view current) {
    const auto offered = parse_version(text);
    if (!offered) return "bad version " + std::string(text);
    const auto running = parse_version(current);
    if (!running) return "bad version " + std::string(current);
    // Parts compare as numbers, so 1.10 is newer than 1.9.
    return *offered > *running;
}

// ---- the signature and the release checks ---------------------------------------------

std::optional<std::string> verify_manifest_signature(const Envelope& envelope, std::string_view public_key_hex,
                                                     const EcdsaVerifier& verify) {
    const auto signature = hex_to_bytes(trim_unicode_space(envelope.signature));
    if (!signature) return "manifest signature is not hex";
    // This check has to come before the fixed 64-byte span below, which requires exactly that many
    // bytes.
    if (signature->size() != 64) return "manifest signature is invalid";
    const auto key = hex_to_bytes(trim_unicode_space(public_key_hex));
    if (!key) return "public key is not hex";
    // The blob's length is not checked here: a key of the wrong length is
    // refused when it is imported.
    std::vector<uint8_t> blob = {uint8_t(ECDSA_PUBLIC_P256_MAGIC), uint8_t(ECDSA_PUBLIC_P256_MAGIC >> 8),
                                 uint8_t(ECDSA_PUBLIC_P256_MAGIC >> 16), uint8_t(ECDSA_PUBLIC_P256_MAGIC >> 24),
                                 32, 0, 0, 0};
    // The eight bytes above are the blob's header: the magic and the coordinate length of 32, both
    // little-endian. X and Y follow, so a 64-byte key makes a 72-byte blob.
    blob.insert(blob.end(), key->begin(), key->end());
    // The signature covers the payload string as decoded from the envelope, so it must not be
    // trimmed or reformatted before this call.
    return verify(envelope.payload, blob, std::span<const uint8_t, 64>(signature->data(), 64));
}

ManifestVerdict accept_manifest(std::string_view body, std::string_view public_key_hex, const EcdsaVerifier& verify,
                                bool loopback) {
    auto envelope = read_envelope(body);
    if (auto* error = std::get_if<std::string>(&envelope)) return "manifest: " + *error;
    if (auto error = verify_manifest_signature(std::get<Envelope>(envelope), public_key_hex, verify)) return *error;

    // The payload is parsed only after its signature has been verified.
    auto read = read_release(std::get<Envelope>(envelope).payload);
    if (auto* error = std::get_if<std::string>(&read)) return "release: " + *error;
    Release& release = std::get<Release>(read);
    if (release.product != "Zorvek") return "manifest is for " + release.product;
    const auto newer = is_newer_version(release.version, APP_VERSION);
    if (std::holds_alternative<std::string>(newer)) return "bad version " + release.version;
    // Decided before the URL, size and hash are looked at, so a release that is not newer gives no
    // error about those.
    if (!std::get<bool>(newer)) return NotNewer{};
    if (!release.url.starts_with("https://") && !(loopback && release.url.starts_with("http://127.0.0.1:")))
        return "installer URL is not HTTPS";
    if (release.size < 1 || release.size > INSTALLER_MAX_BYTES) return "installer size is out of range";
    const auto digest = parse_sha256_hex(release.sha256);
    if (!digest) return "installer hash is not a SHA-256";
    return AcceptedRelease{std::move(release.version), std::move(release.url), release.size, *digest};
}

}  // namespace zorvek
