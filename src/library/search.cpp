/*
 * Keeps a searchable list of screenshots and their OCR text: turns it into JSON and back, holds it
 * on disk, and brings it in line with the files of a folder. Parsing is event driven: a reader
 * keeps a stack of open objects and arrays and fills the index as values arrive. The folder scan
 * works on an index its caller passes in, while the single-image updates take search_index_lock,
 * load the index, adjust one entry and save it. A changed size or time sends an entry back to
 * Pending and drops its text.
 */
#include "library/search.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <numeric>
#include <system_error>
#include <unordered_map>
#include <utility>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "base/file_io.hpp"
#include "base/json_text.hpp"
#include "base/save_fs.hpp"
#include "base/save_writer.hpp"
#include "base/text.hpp"
#include "base/unicode_case.hpp"

namespace zorvek {

namespace fs = std::filesystem;

// Held across a whole load, change and save, so two updates cannot both start from the same file
// and lose one another's entry. It is not recursive: a thread that holds it must not call
// refresh_search_entry, update_search_entry or mark_search_entry_failed.
std::mutex search_index_lock;

// These names are part of the file format: the writer stores them and read_ocr_state_name compares
// against them, so renaming one makes files that hold the old name unparsable.
const char* ocr_state_name(OcrState state) {
    switch (state) {
        case OcrState::Pending: return "Pending";
        case OcrState::Ready: return "Ready";
        case OcrState::Failed: return "Failed";
    }
    return "Pending";
}

// ---- writing -----------------------------------------------------------------------

namespace {

void append_integer(std::string& out, int64_t value) {
    // The longest int64_t, -9223372036854775808, takes 20 characters, so to_chars cannot run out
    // of room and its error code needs no check.
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end);
}

void append_unsigned(std::string& out, uint64_t value) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end);
}

// One "key": value member at the given indentation, with its comma unless it is the last.
class MemberWriter {
public:
    MemberWriter(std::string& out, const char* indent) : out_(out), indent_(indent) {}
    void key(const char* name) {
        // The comma is written before each member but the first, so no caller has to know which
        // member is the last.
        if (count_++) out_ += ",\n";
        out_ += indent_;
        out_ += '"';
        out_ += name;
        out_ += "\": ";
    }
    void string(const char* name, const std::string& value) {
        key(name);
        append_json_string(out_, value);
    }
    void optional_string(const char* name, const std::optional<std::string>& value) {
        key(name);
        if (value) append_json_string(out_, *value);
        else out_ += "null";
    }
    void integer(const char* name, int64_t value) {
        key(name);
        append_integer(out_, value);
    }
    void optional_integer(const char* name, const std::optional<int64_t>& value) {
        key(name);
        if (value) append_integer(out_, *value);
        else out_ += "null";
    }

private:
    std::string& out_;
    const char* indent_;
    int count_ = 0;
};

// Leaves the cursor right after the closing brace, with no comma or newline; search_index_to_json
// puts those between entries.
void append_entry(std::string& out, const SearchEntry& e) {
    out += "    {\n";
    MemberWriter m(out, "      ");
    m.string("image_path", e.image_path);
    m.string("file_name", e.file_name);
    // key() alone is used where no typed method fits. The value must be appended to the same
    // string straight after it, before the next member starts.
    m.key("file_size");
    append_unsigned(out, e.file_size);
    m.integer("modified_unix_ms", e.modified_unix_ms);
    m.key("ocr_state");
    append_json_string(out, ocr_state_name(e.ocr_state));
    m.optional_string("raw_text", e.raw_text);
    m.string("normalized_text", e.normalized_text);
    m.optional_string("ocr_source", e.ocr_source);
    m.optional_integer("indexed_unix_ms", e.indexed_unix_ms);
    m.optional_string("last_error", e.last_error);
    out += "\n    }";
}

}  // namespace

std::string search_index_to_json(const SearchIndex& index) {
    std::string out;
    // Only an estimate for reserve(): 320 covers an entry's keys, punctuation and numbers roughly.
    // Escaped characters can make the text longer than guessed, which costs a reallocation and
    // nothing else.
    std::size_t guess = 128;
    for (const SearchEntry& e : index.entries)
        guess += 320 + e.image_path.size() + e.file_name.size() + e.normalized_text.size() +
                 (e.raw_text ? e.raw_text->size() : 0) + (e.last_error ? e.last_error->size() : 0);
    out.reserve(guess);
    out += "{\n";
    MemberWriter m(out, "  ");
    m.key("version");
    append_unsigned(out, index.version);
    m.string("screenshots_dir", index.screenshots_dir);
    m.optional_integer("last_scan_unix_ms", index.last_scan_unix_ms);
    m.key("entries");
    if (index.entries.empty()) {
        out += "[]";
    } else {
        out += "[\n";
        for (std::size_t i = 0; i < index.entries.size(); ++i) {
            if (i) out += ",\n";
            append_entry(out, index.entries[i]);
        }
        out += "\n  ]";
    }
    out += "\n}";
    return out;
}

// ---- reading -----------------------------------------------------------------------

namespace {

// The values index INDEX_FIELDS, give the bit of each field in Frame::seen and are the positions
// in the array form of the record. The required fields must come first, because the checks look at
// the first INDEX_REQUIRED of them.
enum IndexField { F_VERSION, F_SCREENSHOTS_DIR, F_LAST_SCAN, F_ENTRIES, INDEX_FIELD_COUNT };
constexpr const char* INDEX_FIELDS[INDEX_FIELD_COUNT] = {"version", "screenshots_dir", "last_scan_unix_ms",
                                                         "entries"};
constexpr int INDEX_REQUIRED = 2;

// Follows the same rules as IndexField: the order must match ENTRY_FIELDS, with the four required
// fields in front. Adding a field also changes the array form and the count given in the "10
// elements" messages.
enum EntryField {
    E_IMAGE_PATH,
    E_FILE_NAME,
    E_FILE_SIZE,
    E_MODIFIED,
    E_OCR_STATE,
    E_RAW_TEXT,
    E_NORMALIZED_TEXT,
    E_OCR_SOURCE,
    E_INDEXED,
    E_LAST_ERROR,
    ENTRY_FIELD_COUNT
};
constexpr const char* ENTRY_FIELDS[ENTRY_FIELD_COUNT] = {
    "image_path",      "file_name",  "file_size",       "modified_unix_ms", "ocr_state",
    "raw_text",        "normalized_text", "ocr_source", "indexed_unix_ms",  "last_error"};
constexpr int ENTRY_REQUIRED = 4;

constexpr const char* INDEX_RECORD = "struct SearchIndex";
constexpr const char* ENTRY_RECORD = "struct SearchEntry";

// One JSON value as the SAX parser hands it over.
struct Token {
    enum Kind { Null, Bool, Int, Uint, Float, String, ObjectStart, ArrayStart } kind = Null;
    bool b = false;
    int64_t i = 0;
    uint64_t u = 0;
    // Points at the parser's own string, so it holds only during the event that delivered it.
    // read_string moves the text out, after which the token must not be described or read again.
    std::string* s = nullptr;
};

// Words the found value for fault messages; a String token needs its pointer set and its text not
// yet moved away.
std::string describe(const Token& t) {
    switch (t.kind) {
        case Token::Null: return "null";
        case Token::Bool: return std::string("boolean `") + (t.b ? "true" : "false") + "`";
        case Token::Int: return "integer `" + std::to_string(t.i) + "`";
        case Token::Uint: return "integer `" + std::to_string(t.u) + "`";
        case Token::Float: return "floating point number";
        case Token::String: return "string \"" + *t.s + "\"";
        case Token::ObjectStart: return "map";
        case Token::ArrayStart: return "sequence";
    }
    return "value";
}

// Builds the index straight from the parser's events: each open object or
// array is a frame that knows which record or field its values fill.
class IndexReader final : public nlohmann::json_sax<nlohmann::json> {
public:
    // The Top frame lies beneath everything else, so stack_.back() exists for the first value, and
    // it stays there when the root object or array is closed.
    explicit IndexReader(SearchIndex& out) : out_(out) { stack_.push_back({Ctx::Top}); }

    std::string fault;  // the handler's own fault; empty when the parser stopped
    std::string syntax_fault;

    // Scalars and the starts of objects and arrays all go through value(), which lets the
    // innermost frame decide what they mean. Returning false from a handler stops the parser.
    bool null() override { return value(Token{Token::Null}); }
    bool boolean(bool v) override {
        Token t{Token::Bool};
        t.b = v;
        return value(t);
    }
    bool number_integer(number_integer_t v) override {
        Token t{Token::Int};
        t.i = v;
        return value(t);
    }
    bool number_unsigned(number_unsigned_t v) override {
        Token t{Token::Uint};
        t.u = v;
        return value(t);
    }
    bool number_float(number_float_t, const string_t&) override { return value(Token{Token::Float}); }
    bool string(string_t& v) override {
        Token t{Token::String};
        t.s = &v;
        return value(t);
    }
    bool binary(binary_t&) override { return fail("binary values are not JSON"); }
    bool start_object(std::size_t) override { return value(Token{Token::ObjectStart}); }
    bool start_array(std::size_t) override { return value(Token{Token::ArrayStart}); }
    bool key(string_t& k) override;
    bool end_object() override;
    bool end_array() override;
    // The parser calls this for malformed text. A handler that returned false has set fault
    // instead, and parse_search_index uses that difference to choose the message.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) override {
        syntax_fault = json_parse_error_text(ex);
        return false;
    }

private:
    // IndexObject and EntryObject take fields by name, IndexArray and EntryArray by position.
    // Entries is the list itself, StateObject the {"Ready": null} form of an OCR state, and Skip
    // an unknown member's nested value.
    enum class Ctx : uint8_t { Top, IndexObject, IndexArray, Entries, EntryObject, EntryArray, StateObject, Skip };
    struct Frame {
        Ctx ctx;
        int field = -1;      // objects: the field of the next value (-1: skip it)
        uint32_t seen = 0;   // objects: bit per field given
        std::size_t count = 0;  // arrays: values so far; state objects: members so far; skip: depth
    };

    bool fail(std::string text) {
        fault = std::move(text);
        return false;
    }
    bool type_fault(const Token& t, const std::string& expected) {
        return fail("invalid type: " + describe(t) + ", expected " + expected);
    }

    bool value(const Token& t);
    bool record(const Token& t, bool entry);
    bool index_field(int field, const Token& t);
    bool entry_field(int field, const Token& t);
    bool read_ocr_state_name(const std::string& name, OcrState& out);
    // The end of an object or array inside a value that is passed over.
    bool end_skipped();

    // The entry being filled is the last one, since record() appends it before any of its fields
    // arrive. The vector must therefore not be empty when this is called.
    SearchEntry& entry() { return out_.entries.back(); }

    SearchIndex& out_;
    std::vector<Frame> stack_;
};

bool read_u64(const Token& t, uint64_t& out, uint64_t max, const char* type, std::string& fault) {
    if (t.kind == Token::Uint && t.u <= max) {
        out = t.u;
        return true;
    }
    if (t.kind == Token::Int && t.i >= 0 && uint64_t(t.i) <= max) {
        out = uint64_t(t.i);
        return true;
    }
    if (t.kind == Token::Int || t.kind == Token::Uint)
        fault = "invalid value: " + describe(t) + ", expected " + type;
    else
        fault = "invalid type: " + describe(t) + ", expected " + type;
    return false;
}

bool read_i64(const Token& t, int64_t& out, std::string& fault) {
    if (t.kind == Token::Int) {
        out = t.i;
        return true;
    }
    // Non-negative numbers arrive as Uint, so ordinary timestamps take this path. The bound keeps
    // the cast from turning a value above INT64_MAX negative.
    if (t.kind == Token::Uint && t.u <= uint64_t(INT64_MAX)) {
        out = int64_t(t.u);
        return true;
    }
    fault = (t.kind == Token::Uint ? "invalid value: " : "invalid type: ") + describe(t) + ", expected i64";
    return false;
}

bool read_optional_i64(const Token& t, std::optional<int64_t>& out, std::string& fault) {
    if (t.kind == Token::Null) {
        out.reset();
        return true;
    }
    // The value goes through a local, so a failed read leaves the optional as it was.
    int64_t v;
    if (!read_i64(t, v, fault)) return false;
    out = v;
    return true;
}

bool read_string(const Token& t, std::string& out, std::string& fault) {
    if (t.kind != Token::String) {
        fault = "invalid type: " + describe(t) + ", expected a string";
        return false;
    }
    // Takes the parser's buffer instead of copying it, which matters for long OCR texts. The kind
    // was tested first because describe() needs the text intact.
    out = std::move(*t.s);
    return true;
}

bool read_optional_string(const Token& t, std::optional<std::string>& out, std::string& fault) {
    if (t.kind == Token::Null) {
        out.reset();
        return true;
    }
    std::string v;
    if (!read_string(t, v, fault)) return false;
    out = std::move(v);
    return true;
}

bool IndexReader::value(const Token& t) {
    // Calls below may push a frame and reallocate the stack, which would leave f dangling. That is
    // why f.field and f.count++ are evaluated as arguments, before the call, and f is not used
    // after it.
    Frame& f = stack_.back();
    switch (f.ctx) {
        case Ctx::Top: return record(t, false);
        case Ctx::Entries: return record(t, true);
        case Ctx::IndexObject: return index_field(f.field, t);
        case Ctx::EntryObject: return entry_field(f.field, t);
        // In the array form the running count is the field number: the third value of an entry has
        // count 2 and so fills E_FILE_SIZE. A value beyond the last field is a fault, not an
        // unknown member to skip.
        case Ctx::IndexArray:
            if (f.count >= INDEX_FIELD_COUNT)
                return fail(std::string("trailing element: expected ") + INDEX_RECORD + " with 4 elements");
            return index_field(int(f.count++), t);
        case Ctx::EntryArray:
            if (f.count >= ENTRY_FIELD_COUNT)
                return fail(std::string("trailing element: expected ") + ENTRY_RECORD + " with 10 elements");
            return entry_field(int(f.count++), t);
        case Ctx::StateObject:
            // The member's name has already set the state in key(), so its value carries nothing
            // and must be null.
            if (t.kind != Token::Null) return type_fault(t, "unit variant (null)");
            return true;
        case Ctx::Skip:
            // Scalars in a skipped value need no bookkeeping; nested openings raise the depth so
            // that the matching ends can be told apart from the end of the skipped value itself.
            if (t.kind == Token::ObjectStart || t.kind == Token::ArrayStart) ++f.count;
            return true;
    }
    return true;
}

// Opens the root record or one entry. Both may be written as an object or as an array; any other
// value is a type fault.
bool IndexReader::record(const Token& t, bool entry) {
    if (t.kind != Token::ObjectStart && t.kind != Token::ArrayStart)
        return type_fault(t, entry ? ENTRY_RECORD : INDEX_RECORD);
    // Appended before its fields are known, so fields left out keep SearchEntry's defaults. If
    // parsing fails later the half-filled index is dropped by parse_search_index.
    if (entry) out_.entries.emplace_back();
    const bool object = t.kind == Token::ObjectStart;
    stack_.push_back({entry ? (object ? Ctx::EntryObject : Ctx::EntryArray)
                            : (object ? Ctx::IndexObject : Ctx::IndexArray)});
    return true;
}

// Stores one value of the root record. A field of -1, set by key() for an unknown name, matches no
// case and falls through to the skipping code at the end.
bool IndexReader::index_field(int field, const Token& t) {
    std::string& e = fault;
    switch (field) {
        case F_VERSION: {
            uint64_t v;
            if (!read_u64(t, v, UINT32_MAX, "u32", e)) return false;
            out_.version = uint32_t(v);
            return true;
        }
        case F_SCREENSHOTS_DIR: return read_string(t, out_.screenshots_dir, e);
        case F_LAST_SCAN: return read_optional_i64(t, out_.last_scan_unix_ms, e);
        case F_ENTRIES:
            // A null list is rejected here; a file without entries may leave the member out or
            // give [].
            if (t.kind != Token::ArrayStart) return type_fault(t, "a sequence of struct SearchEntry");
            stack_.push_back({Ctx::Entries});
            return true;
    }
    // An unknown member: its value is passed over, whatever it holds.
    if (t.kind == Token::ObjectStart || t.kind == Token::ArrayStart) stack_.push_back({Ctx::Skip, -1, 0, 1});
    return true;
}

bool IndexReader::entry_field(int field, const Token& t) {
    std::string& e = fault;
    SearchEntry& x = entry();
    switch (field) {
        case E_IMAGE_PATH: return read_string(t, x.image_path, e);
        case E_FILE_NAME: return read_string(t, x.file_name, e);
        case E_FILE_SIZE: return read_u64(t, x.file_size, UINT64_MAX, "u64", e);
        case E_MODIFIED: return read_i64(t, x.modified_unix_ms, e);
        case E_OCR_STATE:
            // A state is accepted as "Ready" or as {"Ready": null}. The object form waits for its
            // name, which key() receives.
            if (t.kind == Token::String) return read_ocr_state_name(*t.s, x.ocr_state);
            if (t.kind != Token::ObjectStart) return type_fault(t, "enum OcrState");
            stack_.push_back({Ctx::StateObject});
            return true;
        case E_RAW_TEXT: return read_optional_string(t, x.raw_text, e);
        case E_NORMALIZED_TEXT: return read_string(t, x.normalized_text, e);
        case E_OCR_SOURCE: return read_optional_string(t, x.ocr_source, e);
        case E_INDEXED: return read_optional_i64(t, x.indexed_unix_ms, e);
        case E_LAST_ERROR: return read_optional_string(t, x.last_error, e);
    }
    // Unknown members are passed over. The skip frame starts at depth 1 for the bracket just
    // opened: in [1, {"a": 2}] the inner brace makes it 2, its end 1, and the closing bracket 0,
    // which removes the frame. An unknown scalar needs no frame.
    if (t.kind == Token::ObjectStart || t.kind == Token::ArrayStart) stack_.push_back({Ctx::Skip, -1, 0, 1});
    return true;
}

bool IndexReader::read_ocr_state_name(const std::string& name, OcrState& out) {
    for (OcrState s : {OcrState::Pending, OcrState::Ready, OcrState::Failed}) {
        if (name == ocr_state_name(s)) {
            out = s;
            return true;
        }
    }
    return fail("unknown variant `" + name + "`, expected one of `Pending`, `Ready`, `Failed`");
}

bool IndexReader::key(string_t& k) {
    Frame& f = stack_.back();
    // The name in a state object is the state itself. Counting members here rejects a second one,
    // and end_object() uses the same count to reject {}.
    if (f.ctx == Ctx::StateObject) {
        if (f.count++ > 0) return fail("invalid type: map, expected enum OcrState with a single member");
        return read_ocr_state_name(k, entry().ocr_state);
    }
    if (f.ctx != Ctx::IndexObject && f.ctx != Ctx::EntryObject) return true;  // inside a skipped value
    const bool is_entry = f.ctx == Ctx::EntryObject;
    const char* const* names = is_entry ? ENTRY_FIELDS : INDEX_FIELDS;
    const int count = is_entry ? int(ENTRY_FIELD_COUNT) : int(INDEX_FIELD_COUNT);
    // Cleared first, so an unknown name cannot send its value into the field of the member before
    // it.
    f.field = -1;
    for (int i = 0; i < count; ++i) {
        if (k != names[i]) continue;
        // Only known fields have a bit, so a repeated unknown name is passed over without a fault.
        // The 32 bits of seen leave room for the ten entry fields.
        if (f.seen & (1u << i)) return fail("duplicate field `" + k + "`");
        f.seen |= 1u << i;
        f.field = i;
        break;
    }
    return true;
}

// Lowers the depth for one closing brace or bracket and drops the frame when the skipped value's
// own end is reached.
bool IndexReader::end_skipped() {
    if (--stack_.back().count == 0) stack_.pop_back();
    return true;
}

bool IndexReader::end_object() {
    Frame& f = stack_.back();
    if (f.ctx == Ctx::Skip) return end_skipped();
    if (f.ctx == Ctx::StateObject) {
        if (f.count == 0) return fail("invalid value: empty map, expected enum OcrState");
    } else {
        // Required fields are checked when the object closes, as members may come in any order. An
        // entry with bits 0, 1 and 3 set lacks bit 2 and fails with "missing field `file_size`".
        const bool is_entry = f.ctx == Ctx::EntryObject;
        const char* const* names = is_entry ? ENTRY_FIELDS : INDEX_FIELDS;
        const int required = is_entry ? ENTRY_REQUIRED : INDEX_REQUIRED;
        for (int i = 0; i < required; ++i)
            if (!(f.seen & (1u << i))) return fail(std::string("missing field `") + names[i] + "`");
    }
    stack_.pop_back();
    return true;
}

bool IndexReader::end_array() {
    Frame& f = stack_.back();
    if (f.ctx == Ctx::Skip) return end_skipped();
    // Values fill an array record from the front, so its length alone shows whether the required
    // fields are there: an entry needs at least 4 values, and the remaining ones keep their
    // defaults. The Entries list has no minimum.
    if (f.ctx == Ctx::IndexArray && f.count < std::size_t(INDEX_REQUIRED))
        return fail("invalid length " + std::to_string(f.count) + ", expected " + INDEX_RECORD + " with 4 elements");
    if (f.ctx == Ctx::EntryArray && f.count < std::size_t(ENTRY_REQUIRED))
        return fail("invalid length " + std::to_string(f.count) + ", expected " + ENTRY_RECORD + " with 10 elements");
    stack_.pop_back();
    return true;
}

}  // namespace

ParsedSearchIndex parse_search_index(std::string_view bytes) {
    ParsedSearchIndex parsed;
    // The JSON library skips a UTF-8 byte order mark silently, so it has to be refused before
    // parsing starts.
    if (starts_with_utf8_bom(bytes)) {
        parsed.error = "byte order mark before the value at line 1, column 1";
        return parsed;
    }
    SearchIndex index;
    IndexReader reader(index);
    const char* cursor = bytes.data();
    bool ok = false;
    try {
        // cursor is passed along so that a handler's fault can be given a position in the text;
        // the handlers themselves see values but no offsets.
        ok = sax_parse_tracked(bytes, reader, cursor);
    } catch (const std::exception& e) {
        reader.syntax_fault = e.what();
    }
    if (ok) {
        // The index is handed out only after the whole text was accepted, so a caller gets either
        // a complete index or an error, not a partly read one.
        parsed.index = std::move(index);
    } else if (!reader.fault.empty()) {
        parsed.error = reader.fault + " at " + json_position_text(bytes, std::size_t(cursor - bytes.data()));
    } else {
        parsed.error = reader.syntax_fault.empty() ? "the JSON text is not valid" : reader.syntax_fault;
    }
    return parsed;
}

// ---- the file ------------------------------------------------------------------------

fs::path search_index_path(const std::optional<std::string>& appdata) {
    // Without an appdata folder the path is relative to the current directory.
    const fs::path base = appdata ? path_from_utf8(*appdata) : fs::path(".");
    return base / "Zorvek" / "search_index.json";
}

LoadedSearchIndex load_search_index(const fs::path& path) { return load_search_index(path, save_writer()); }

LoadedSearchIndex load_search_index(const fs::path& path, const SaveWriter& writer) {
    LoadedSearchIndex loaded;
    FileBytes file;
    // Contents the writer holds for this path take precedence over the disk. Otherwise a load
    // after a save that was handed over could bring back older data, and the next save would then
    // drop the newer entries.
    if (std::optional<std::string> waiting = writer.contents(path)) {
        file.bytes = std::move(*waiting);
    } else {
        std::error_code ec;
        const fs::file_status status = fs::status(path, ec);
        if (ec || !fs::exists(status)) {
            // No file yet means an empty index, not an error, so an update can fill it and create
            // the file.
            loaded.index = SearchIndex{};
            return loaded;
        }
        file = read_whole_file(path);
    }
    if (file.error) {
        loaded.error = "Failed to read search index " + path_text(path) + ": " + *file.error;
        return loaded;
    }
    ParsedSearchIndex parsed = parse_search_index(file.bytes);
    if (!parsed.index) {
        loaded.error = "Failed to parse search index " + path_text(path) + ": " + parsed.error;
        // Sets a file that was read but not understood apart from one that could not be read.
        // load_search_index_for_update moves the file away only in the first case.
        loaded.unparsable = true;
        return loaded;
    }
    loaded.index = std::move(parsed.index);
    return loaded;
}

std::optional<std::string> save_search_index(const SearchIndex& index, const fs::path& path) {
    return save_search_index(index, path, save_writer());
}

std::optional<std::string> save_search_index(const SearchIndex& index, const fs::path& path, SaveWriter& writer) {
    // A bare file name has no parent path, and there is then no folder to create.
    if (path.has_parent_path()) {
        if (auto error = real_save_file_system().create_directories(path.parent_path()))
            return "Failed to create search cache folder: " + *error;
    }
    if (auto error = writer.save_here_or_hand_over(path, search_index_to_json(index)))
        return "Failed to write search index " + path_text(path) + ": " + *error;
    return std::nullopt;
}

// ---- texts and orders ----------------------------------------------------------------

std::string path_text(const fs::path& path) { return utf8_lossy(path_to_utf8(path)); }

// Makes a key for comparing paths, not for opening or showing them: "C:/Shots/A.PNG" and
// "c:\shots\a.png" both give "c:\shots\a.png".
std::string search_path_key_of_text(std::string_view text) {
    std::string key = unicode_lower(text);
    std::replace(key.begin(), key.end(), '/', '\\');
    return key;
}

std::string search_path_key(const fs::path& path) { return search_path_key_of_text(path_text(path)); }

// Lower-cases the text and turns each run of white space into one space, with none at the ends: "
// Foo\r\n  Bar " gives "foo bar". piece holds the start of the word being read, or npos between
// words, and end_piece copies a word when white space or the end of the text closes it.
std::string normalize_search_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0, piece = std::string_view::npos;
    auto end_piece = [&](std::size_t end) {
        if (piece == std::string_view::npos) return;
        if (!out.empty()) out += ' ';
        out += unicode_lower(text.substr(piece, end - piece));
        piece = std::string_view::npos;
    };
    while (i < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        std::size_t len = 1;
        uint32_t cp = c;
        if (c >= 0x80) {
            // Only a few multi-byte characters are white space; decode just enough to tell.
            len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
            if (i + len > text.size()) len = 1;
            const std::vector<uint32_t> one = utf8_code_points(text.substr(i, len));
            cp = one.size() == 1 ? one[0] : 0xFFFD;
            // Bytes that do not decode to exactly one character are stepped over singly, so a
            // broken sequence cannot swallow the character after it. They count as part of a word,
            // because U+FFFD is not white space.
            if (one.size() != 1) len = 1;
        }
        if (is_unicode_white_space(cp)) {
            end_piece(i);
        } else if (piece == std::string_view::npos) {
            piece = i;
        }
        i += len;
    }
    // Closes a word that runs up to the end of the text; after trailing white space there is none
    // open and this does nothing.
    end_piece(text.size());
    return out;
}

namespace {

#ifdef _WIN32
constexpr bool is_separator(fs::path::value_type c) { return c == L'/' || c == L'\\'; }
#else
constexpr bool is_separator(fs::path::value_type c) { return c == '/'; }
#endif

}  // namespace

bool has_search_image_extension(const fs::path& path) {
    // Read straight from the native name: a scan asks this of every file.
    const auto& name = path.native();
    std::size_t start = name.size();
    while (start > 0 && !is_separator(name[start - 1])) --start;
    const auto file = std::basic_string_view<fs::path::value_type>(name).substr(start);
    const std::size_t dot = file.rfind(fs::path::value_type('.'));
    // Refuses names without a dot, names such as ".png" whose only dot comes first, a trailing
    // dot, and extensions longer than four characters. "shot.jpeg" has its dot at 4 and length 9,
    // so 4 + 5 < 9 is false and it passes. The limit also keeps the copy within ext and its final
    // zero in place.
    if (dot == file.npos || dot == 0 || dot + 1 == file.size() || dot + 5 < file.size()) return false;
    char ext[5] = {};
    for (std::size_t i = dot + 1; i < file.size(); ++i) {
        auto c = file[i];
        // ASCII letters only: 'P' (80) becomes 'p' (112). Any other character, a digit included,
        // rules the name out, since no listed extension has one, and makes the narrowing to char
        // below exact.
        if (c >= 'A' && c <= 'Z') c = decltype(c)(c + 32);
        if (c < 'a' || c > 'z') return false;
        ext[i - dot - 1] = char(c);
    }
    static const char* const EXTENSIONS[] = {"png", "jpg", "jpeg", "bmp", "gif", "tif", "tiff", "webp"};
    return std::any_of(std::begin(EXTENSIONS), std::end(EXTENSIONS),
                       [&](const char* e) { return std::string_view(ext) == e; });
}

namespace {
// A path's components as text, split at its separators.
std::vector<std::string_view> path_components(std::string_view text) {
    // The views point into the given text, which must outlive them. Empty pieces are dropped, so
    // "a//b/" gives "a" and "b".
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    // Runs one step past the last character, so the final component is closed without a separator
    // after it.
    for (std::size_t i = 0; i <= text.size(); ++i) {
#ifdef _WIN32
        const bool end = i == text.size() || text[i] == '/' || text[i] == '\\';
#else
        const bool end = i == text.size() || text[i] == '/';
#endif
        if (!end) continue;
        if (i > start) parts.push_back(text.substr(start, i - start));
        start = i + 1;
    }
    return parts;
}
}  // namespace

// Compares component by component instead of as plain text, where '-' sorts before '/'. So "a/z"
// comes before "a-b", because "a" is less than "a-b", though the plain texts compare the other way
// round.
bool path_order_less(const fs::path& a, const fs::path& b) {
    const std::string ta = path_text(a), tb = path_text(b);
    return path_components(ta) < path_components(tb);
}

// Splits each path into its components once.
void sort_in_path_order(std::vector<fs::path>& paths) {
    // The views in parts refer to the strings in texts, so all texts are in place before the first
    // one is split; moving a short string would leave its views dangling.
    std::vector<std::string> texts;
    std::vector<std::vector<std::string_view>> parts;
    texts.reserve(paths.size());
    parts.reserve(paths.size());
    for (const fs::path& p : paths) texts.push_back(path_text(p));
    for (const std::string& t : texts) parts.push_back(path_components(t));
    // Positions are sorted instead of paths, which keeps paths, texts and parts aligned by index.
    // Each position occurs once in order, so each path is moved out once.
    std::vector<std::size_t> order(paths.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) { return parts[x] < parts[y]; });
    std::vector<fs::path> sorted;
    sorted.reserve(paths.size());
    for (std::size_t i : order) sorted.push_back(std::move(paths[i]));
    paths = std::move(sorted);
}

void sort_search_entries(std::vector<SearchEntry>& entries) {
    // Newest first, with equal times ordered by file name: times 5, 9, 5 with names b, c, a give
    // c, a, b.
    const auto newer = [](const SearchEntry& a, const SearchEntry& b) {
        if (a.modified_unix_ms != b.modified_unix_ms) return a.modified_unix_ms > b.modified_unix_ms;
        return a.file_name < b.file_name;
    };
    // Every scan sorts, and the entries are mostly in order already.
    if (!std::is_sorted(entries.begin(), entries.end(), newer)) std::stable_sort(entries.begin(), entries.end(), newer);
}

// Converts a Windows FILETIME, counted in 100 ns ticks from 1601, to milliseconds from 1970. Times
// before 1970 give 0, since the unsigned subtraction would wrap; 25,000 ticks after 1970 give 2,
// the rest being cut off.
int64_t file_time_to_unix_ms(uint64_t file_time) {
    constexpr uint64_t UNIX_EPOCH = 116'444'736'000'000'000ull;
    if (file_time < UNIX_EPOCH) return 0;
    return int64_t((file_time - UNIX_EPOCH) / 10'000);
}

int64_t system_now_unix_ms() {
    const auto ms = std::chrono::floor<std::chrono::milliseconds>(std::chrono::system_clock::now());
    // A clock set before 1970 gives 0, in line with the file times, which are not negative either.
    return std::max<int64_t>(0, ms.time_since_epoch().count());
}

// ---- the portable file system --------------------------------------------------------

namespace {

bool is_not_found(const std::error_code& ec) {
    // The second code arises when a component in the middle of the path is a file and not a
    // folder; the path then names nothing that exists.
    return ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory;
}

class PortableSearchFileSystem final : public SearchFileSystem {
public:
    MetadataResult metadata(const fs::path& path) override {
#ifndef _WIN32
        // One stat call instead of the three std::filesystem would make.
        struct stat st {};
        // stat follows links, so a link is described by its target and a dangling one fails as not
        // found. The scan relies on this to tell whether a link leads to an image file.
        if (::stat(path.c_str(), &st) != 0) {
            const std::error_code ec(errno, std::generic_category());
            return failed(ec);
        }
        FileMetadata m;
        m.is_directory = S_ISDIR(st.st_mode);
        m.is_regular_file = S_ISREG(st.st_mode);
        m.size = m.is_regular_file ? uint64_t(st.st_size) : 0;
        // Whole seconds and nanoseconds are joined: 5 s and 250,000,000 ns give 5250 ms.
        const int64_t ms = int64_t(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1'000'000;
        m.modified_unix_ms = std::max<int64_t>(0, ms);
        MetadataResult done;
        done.metadata = m;
        return done;
#else
        MetadataResult r;
        std::error_code ec;
        const fs::file_status status = fs::status(path, ec);
        if (ec || !fs::exists(status)) {
            // A missing file can show up as a file type without an error code or as an error; both
            // count as not found, and the first case gets a message made for it.
            r.not_found = !ec || is_not_found(ec);
            r.error = ec ? ec.message() : std::make_error_code(std::errc::no_such_file_or_directory).message();
            return r;
        }
        FileMetadata m;
        m.is_directory = fs::is_directory(status);
        m.is_regular_file = fs::is_regular_file(status);
        if (m.is_regular_file) {
            // The size is asked for regular files only, because file_size reports an error for a
            // folder.
            m.size = fs::file_size(path, ec);
            if (ec) return failed(ec);
        }
        const fs::file_time_type written = fs::last_write_time(path, ec);
        if (ec) return failed(ec);
        // The file clock has its own epoch, so the time is converted to the system clock before it
        // is counted from 1970.
        const auto since_epoch = std::chrono::floor<std::chrono::milliseconds>(
            std::chrono::file_clock::to_sys(written)).time_since_epoch().count();
        m.modified_unix_ms = std::max<int64_t>(0, since_epoch);
        r.metadata = m;
        return r;
#endif
    }

    FolderListing list_folder(const fs::path& folder) override {
        FolderListing listing;
        std::error_code ec;
        fs::directory_iterator it(folder, ec);
        if (ec) {
            listing.open_error = ec.message();
            return listing;
        }
        // When increment() fails, the iterator becomes the end iterator and the loop stops with ec
        // still set. The check after the loop then turns it into item_error, which tells a broken
        // listing from a complete one.
        for (; it != fs::directory_iterator(); it.increment(ec)) {
            if (ec) break;
            ListedItem item;
            item.path = it->path();
            std::error_code kind_ec;
            // Does not follow links, so a link is listed as Link whatever it points to, and the
            // scan looks up its target. An item whose kind cannot be read keeps ListedItem's
            // default kind.
            const fs::file_status own = it->symlink_status(kind_ec);
            if (fs::is_symlink(own)) item.kind = ListedItem::Kind::Link;
            else if (fs::is_regular_file(own)) item.kind = ListedItem::Kind::File;
            else if (fs::is_directory(own)) item.kind = ListedItem::Kind::Folder;
            listing.items.push_back(std::move(item));
        }
        if (ec) listing.item_error = ec.message();
        return listing;
    }

private:
    static MetadataResult failed(const std::error_code& ec) {
        MetadataResult r;
        r.error = ec.message();
        r.not_found = is_not_found(ec);
        return r;
    }
};

}  // namespace

SearchFileSystem& portable_search_file_system() {
    // One shared object, created at the first call; it has no data of its own.
    static PortableSearchFileSystem files;
    return files;
}

// ---- upkeep ----------------------------------------------------------------------------

namespace {

// The texts an entry keeps of its path: the whole path and its last component.
struct PathTexts {
    std::string image_path;
    std::string file_name;
};

PathTexts path_texts(const fs::path& path) {
    // A path that ends in a separator has no last component and gets an empty file name.
    return {path_text(path), path.has_filename() ? path_text(path.filename()) : std::string()};
}

SearchEntry entry_of(PathTexts texts, uint64_t file_size, int64_t modified_unix_ms) {
    SearchEntry e;
    e.image_path = std::move(texts.image_path);
    e.file_name = std::move(texts.file_name);
    e.file_size = file_size;
    e.modified_unix_ms = modified_unix_ms;
    return e;
}

// Brings a stored entry up to date and returns whether anything in it changed. Size and time stand
// in for the content: if both are the same, a change in how the path is written, such as "A.png"
// becoming "a.png", updates the names but keeps the recognized text.
bool refresh_entry(SearchEntry& entry, PathTexts texts, uint64_t file_size, int64_t modified_unix_ms) {
    const bool content_changed = entry.file_size != file_size || entry.modified_unix_ms != modified_unix_ms;
    if (!content_changed && entry.image_path == texts.image_path && entry.file_name == texts.file_name) return false;
    entry.image_path = std::move(texts.image_path);
    entry.file_name = std::move(texts.file_name);
    entry.file_size = file_size;
    entry.modified_unix_ms = modified_unix_ms;
    // The old text belongs to the old content, so all OCR results go together and the entry waits
    // for recognition again.
    if (content_changed) {
        entry.ocr_state = OcrState::Pending;
        entry.raw_text.reset();
        entry.normalized_text.clear();
        entry.ocr_source.reset();
        entry.indexed_unix_ms.reset();
        entry.last_error.reset();
    }
    return true;
}

}  // namespace

SearchEntry new_search_entry(const fs::path& path, uint64_t file_size, int64_t modified_unix_ms) {
    return entry_of(path_texts(path), file_size, modified_unix_ms);
}

bool refresh_entry_metadata(SearchEntry& entry, const fs::path& path, uint64_t file_size, int64_t modified_unix_ms) {
    return refresh_entry(entry, path_texts(path), file_size, modified_unix_ms);
}

namespace {

struct FoundFile {
    fs::path path;
    std::string text;  // path_text of the path
};

// The last component of a path's text.
std::string file_name_of_text(const std::string& text) {
#ifdef _WIN32
    const std::size_t slash = text.find_last_of("/\\");
#else
    const std::size_t slash = text.rfind('/');
#endif
    // A text without a separator is already a file name and is returned whole.
    return slash == std::string::npos ? text : text.substr(slash + 1);
}

}  // namespace

UpkeepResult scan_screenshots_folder(SearchIndex& index, const fs::path& folder, const SearchContext& context) {
    UpkeepResult result;
    // A folder that cannot be reached (a share offline, a drive unplugged)
    // says nothing about its files: the stored entries and their text stay.
    const bool reachable = context.files.metadata(folder).metadata.has_value();
    // Unreachable is reported by this flag and not as an error; the entries are then only sorted.
    result.folder_unreachable = !reachable;
    std::vector<FoundFile> found;
    if (reachable) {
        FolderListing listing = context.files.list_folder(folder);
        if (listing.open_error) {
            result.error = "Failed to read screenshots folder " + path_text(folder) + ": " + *listing.open_error;
            return result;
        }
        // A partial listing is refused as a whole, since files missing from it would look deleted
        // and lose their entries and text.
        if (listing.item_error) {
            result.error = "Failed to enumerate screenshots folder " + path_text(folder) + ": " + *listing.item_error;
            return result;
        }
        found.reserve(listing.items.size());
        for (ListedItem& item : listing.items) {
            // The name test comes first because it costs no file access, while a link needs a
            // metadata call.
            if (!has_search_image_extension(item.path)) continue;
            bool regular = item.kind == ListedItem::Kind::File;
            if (item.kind == ListedItem::Kind::Link) {
                const MetadataResult target = context.files.metadata(item.path);
                // A link counts as an image only if its target exists and is a regular file; a
                // link to a folder or to nothing is left out.
                regular = target.metadata && target.metadata->is_regular_file;
            }
            if (!regular) continue;
            // The text is made before the path is moved from; it serves for sorting, for the key
            // and for the entry.
            std::string text = path_text(item.path);
            found.push_back({std::move(item.path), std::move(text)});
        }
        // All share the folder, so path order is the byte order of the names,
        // which is that of the whole texts.
        std::sort(found.begin(), found.end(), [](const FoundFile& a, const FoundFile& b) { return a.text < b.text; });
    }
    index.version = 1;
    index.screenshots_dir = path_text(folder);
    if (reachable) {
        struct Slot {
            std::size_t last;    // the last stored entry with the key
            bool found = false;  // a file of the folder has the key
        };
        // Taken before new entries are appended. Entries below this position have a key in keys,
        // those from it on are new and have none.
        const std::size_t stored = index.entries.size();
        std::vector<std::string> keys;
        keys.reserve(stored);
        std::unordered_map<std::string, Slot> lookup;
        lookup.reserve(stored);
        for (std::size_t i = 0; i < stored; ++i) {
            keys.push_back(search_path_key_of_text(index.entries[i].image_path));
            // Positions are stored, not pointers, as appending entries below may reallocate the
            // vector. With equal keys the later position overwrites the earlier one.
            lookup[keys.back()].last = i;
        }
        for (FoundFile& file : found) {
            const MetadataResult meta = context.files.metadata(file.path);
            if (!meta.metadata) {
                if (meta.not_found) continue;  // deleted since the listing: its entry goes below
                result.error = "Failed to read metadata for screenshot " + file.text + ": " + meta.error;
                // Returning here skips the removal below, so a file that cannot be read does not
                // cost any stored entry its place.
                return result;
            }
            PathTexts texts{std::move(file.text), std::string()};
            // The name is cut from the stored text after the path text was moved into it, so
            // file.text must not be used from here on.
            texts.file_name = file_name_of_text(texts.image_path);
            const auto known = lookup.find(search_path_key_of_text(texts.image_path));
            if (known != lookup.end()) {
                known->second.found = true;
                if (refresh_entry(index.entries[known->second.last], std::move(texts), meta.metadata->size,
                                  meta.metadata->modified_unix_ms))
                    result.changed = true;
            } else {
                // Not added to the lookup: a second file with this key gets an entry of its own.
                index.entries.push_back(entry_of(std::move(texts), meta.metadata->size, meta.metadata->modified_unix_ms));
                result.changed = true;
            }
        }
        // Closes gaps in place and keeps the order: of stored a, b, c with b gone, a stays at 0, c
        // moves to 1 and kept ends at 2. The test kept != i avoids moving an entry onto itself.
        std::size_t kept = 0;
        for (std::size_t i = 0; i < index.entries.size(); ++i) {
            // The bound is checked first because keys ends at stored. The lookup cannot miss,
            // since each of these keys was put into it above.
            if (i < stored && !lookup.find(keys[i])->second.found) continue;
            if (kept != i) index.entries[kept] = std::move(index.entries[i]);
            ++kept;
        }
        if (kept != index.entries.size()) {
            index.entries.resize(kept);
            result.changed = true;
        }
    }
    sort_search_entries(index.entries);
    if (result.changed) index.last_scan_unix_ms = context.now_unix_ms();
    return result;
}

// Compares by key, so letter case and slash direction do not matter. The pointer goes into
// index.entries and is void once entries are added, removed or sorted.
SearchEntry* find_search_entry(SearchIndex& index, const fs::path& path) {
    const std::string key = search_path_key(path);
    for (SearchEntry& e : index.entries)
        if (search_path_key_of_text(e.image_path) == key) return &e;
    return nullptr;
}

// Makes sure one image has an entry with its current size and time. On a metadata failure the
// index is returned untouched with an error; changed tells the caller whether the entry was added
// or altered.
UpkeepResult upsert_search_entry(SearchIndex& index, const fs::path& path, const SearchContext& context) {
    UpkeepResult result;
    const MetadataResult meta = context.files.metadata(path);
    if (!meta.metadata) {
        result.error = "Failed to read screenshot metadata for " + path_text(path) + ": " + meta.error;
        return result;
    }
    index.version = 1;
    // "C:\shots\a.png" sets the folder to "C:\shots"; a bare "a.png" names no folder and leaves
    // the stored one alone.
    if (path.has_relative_path() && path.has_parent_path()) index.screenshots_dir = path_text(path.parent_path());
    if (SearchEntry* known = find_search_entry(index, path)) {
        result.changed = refresh_entry_metadata(*known, path, meta.metadata->size, meta.metadata->modified_unix_ms);
        if (result.changed) index.last_scan_unix_ms = context.now_unix_ms();
        return result;
    }
    index.entries.push_back(new_search_entry(path, meta.metadata->size, meta.metadata->modified_unix_ms));
    // Sorting moves entries about, which is why update_search_entry searches for the entry again
    // instead of being handed a pointer.
    if (index.entries.size() >= 2) sort_search_entries(index.entries);
    index.last_scan_unix_ms = context.now_unix_ms();
    result.changed = true;
    return result;
}

namespace {
// Guarded by search_index_lock.
std::optional<std::string> set_aside_notice;
constexpr int MAX_KEPT_INDEXES = 99;
}  // namespace

// Loads the index for a change that will be saved back. The caller must hold search_index_lock,
// which guards the notice set here. A file that does not parse is renamed and replaced by an empty
// index; one that cannot be read stays where it is and gives an error.
IndexForUpdate load_search_index_for_update(const SearchContext& context) {
    IndexForUpdate out;
    LoadedSearchIndex loaded = load_search_index(context.index_path);
    if (loaded.index) {
        out.index = std::move(loaded.index);
        return out;
    }
    if (!loaded.unparsable) {
        out.error = std::move(loaded.error);
        return out;
    }
    // Keep the bytes for whoever wants to look at them, and let search go on.
    // An older kept file is not replaced: the next free name is taken.
    std::optional<fs::path> kept;
    for (int n = 0; n <= MAX_KEPT_INDEXES && !kept; ++n) {
        fs::path name = context.index_path;
        // The names tried are ".bad", then ".bad.1" up to ".bad.99", appended to the full file
        // name, so the kept file stays in the same folder.
        name += n == 0 ? std::string(".bad") : ".bad." + std::to_string(n);
        std::error_code exists_ec;
        // symlink_status also sees a dangling link, so its name counts as taken.
        if (!fs::exists(fs::symlink_status(name, exists_ec))) kept = name;
    }
    std::error_code ec;
    if (kept) fs::rename(context.index_path, *kept, ec);
    // Without a kept copy no index is returned. The callers then stop before saving, which would
    // overwrite the only copy of the unreadable file.
    if (!kept || ec) {
        out.error = loaded.error + " (it could not be kept aside: " +
                    (kept ? ec.message() : std::string("every name for it is taken")) + ")";
        return out;
    }
    set_aside_notice = loaded.error + "\r\n\r\nThe unreadable file was kept as " + path_text(*kept) +
                       ". The screenshots are indexed again from the start.";
    out.index = SearchIndex{};
    return out;
}

// Hands the notice out once and clears it. It takes no lock, so the caller must hold
// search_index_lock.
std::optional<std::string> take_search_index_set_aside_notice() { return std::exchange(set_aside_notice, std::nullopt); }

std::optional<std::string> refresh_search_entry(const fs::path& path, const SearchContext& context) {
    std::lock_guard lock(search_index_lock);
    IndexForUpdate loaded = load_search_index_for_update(context);
    if (!loaded.index) return loaded.error;
    const UpkeepResult upserted = upsert_search_entry(*loaded.index, path, context);
    if (upserted.error) return upserted.error;
    // An entry that was already up to date causes no write.
    if (!upserted.changed) return std::nullopt;
    return save_search_index(*loaded.index, context.index_path);
}

// Applies change to an image's entry and saves. The upsert comes first, so the entry exists and
// results of older content are cleared before change writes new ones. change runs with
// search_index_lock held and must not call a function that takes it; the index is saved whether or
// not change altered anything.
std::optional<std::string> update_search_entry(const fs::path& path, const SearchContext& context,
                                               const std::function<void(SearchEntry&)>& change) {
    std::lock_guard lock(search_index_lock);
    IndexForUpdate loaded = load_search_index_for_update(context);
    if (!loaded.index) return loaded.error;
    const UpkeepResult upserted = upsert_search_entry(*loaded.index, path, context);
    if (upserted.error) return upserted.error;
    SearchEntry* entry = find_search_entry(*loaded.index, path);
    if (!entry) return "Search index entry not found for " + path_text(path);
    change(*entry);
    return save_search_index(*loaded.index, context.index_path);
}

std::optional<std::string> mark_search_entry_failed(const fs::path& path, const std::string& message,
                                                    const SearchContext& context) {
    // The failure stays on the entry until a later update, or until the file's size or time
    // changes and refresh_entry sets it back to Pending. Text fields are not touched here.
    return update_search_entry(path, context, [&](SearchEntry& entry) {
        entry.ocr_state = OcrState::Failed;
        entry.last_error = message;
        entry.indexed_unix_ms = context.now_unix_ms();
    });
}

}  // namespace zorvek
