/*
 * Turns the settings into JSON and back, and decides at start-up which settings the program runs
 * on. load_config reads the file and parse_config has TreeBuilder turn the text into a tree, whose
 * values go to their readers in FIELDS; when either step refuses the file, the defaults are used.
 * A refused file is first copied aside by keep_rejected, and if that fails load_config returns
 * before any save. Writing goes through config_to_json, then directly to disk in save_config or to
 * the save writer in save_config_in_background. Both treat an empty path as "do not write".
 */
#include "shell/config.hpp"

#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <system_error>
#include <variant>

#include "base/file_io.hpp"
#include "base/json_text.hpp"
#include "base/save_fs.hpp"
#include "base/save_writer.hpp"
#include "base/text.hpp"

namespace zorvek {

namespace fs = std::filesystem;

// These names are what the settings file holds, so changing one makes existing files unreadable.
// The return after the switch covers a value outside the enumerators.
const char* capture_mode_name(CaptureMode mode) {
    switch (mode) {
        case CaptureMode::FullScreen: return "FullScreen";
        case CaptureMode::SelectArea: return "SelectArea";
        case CaptureMode::WindowSnip: return "WindowSnip";
        case CaptureMode::HybridSnip: return "HybridSnip";
    }
    return "SelectArea";
}

// Compares against capture_mode_name, case included, so the names exist in one place. A new mode
// must join this list too, or a file saved with it is refused as a whole on the next load.
std::optional<CaptureMode> capture_mode_from_name(std::string_view name) {
    for (auto mode : {CaptureMode::FullScreen, CaptureMode::SelectArea, CaptureMode::WindowSnip,
                      CaptureMode::HybridSnip})
        if (name == capture_mode_name(mode)) return mode;
    return std::nullopt;
}

// Without APPDATA the path is relative, ./Zorvek/config.json, and so depends on the current
// directory.
fs::path config_path(const std::optional<std::string>& appdata) {
    fs::path base = appdata ? path_from_utf8(*appdata) : fs::path(".");
    return base / "Zorvek" / "config.json";
}

fs::path config_path() { return config_path(env_utf8("APPDATA")); }

// Sets only the screenshots folder; the other members keep Config's own initial values. A profile
// of C:\Users\me gives C:\Users\me\Pictures\Zorvek.
Config default_config(const std::optional<std::string>& userprofile) {
    Config c;
    c.screenshots_dir = userprofile ? *userprofile + "\\Pictures\\Zorvek" : "C:\\Zorvek";
    return c;
}

Config default_config() { return default_config(env_utf8("USERPROFILE")); }

// ---- reading ---------------------------------------------------------------

namespace {

struct Member;

// A parsed JSON value that keeps what plain DOM parsing loses: duplicate
// keys, and whether a number was written as an integer.
struct Value {
    enum Kind { Null, Bool, Int, Uint, Float, String, Array, Object } kind = Null;
    bool b = false;
    int64_t i = 0;
    uint64_t u = 0;
    std::string s;
    std::vector<Value> items;                               // Array
    std::vector<Member> members;                            // Object, in file order
};

struct Member {
    std::string key;
    Value value;
};

// Most containers that may be open at once: the 128th nested array or object is accepted, the
// 129th ends the parse. This also bounds the recursion when a Value tree is destroyed.
constexpr int MAX_DEPTH = 128;

// Collects the parser's events into root. A callback that returns false stops the parse, which
// parse_config sees as a refused text; the pointer put returns is never null, so those callbacks
// return true. stack_ holds the containers still open, innermost last.
class TreeBuilder : public nlohmann::json_sax<nlohmann::json> {
public:
    Value root;

    bool null() override { return put(Value{}); }
    bool boolean(bool v) override { Value x; x.kind = Value::Bool; x.b = v; return put(std::move(x)); }
    bool number_integer(number_integer_t v) override { Value x; x.kind = Value::Int; x.i = v; return put(std::move(x)); }
    bool number_unsigned(number_unsigned_t v) override { Value x; x.kind = Value::Uint; x.u = v; return put(std::move(x)); }
    // The number itself is dropped, since no setting takes a fraction: 5.0 is refused where 5 is
    // accepted. Integers too large for 64 bits also arrive here and are refused the same way.
    bool number_float(number_float_t, const string_t&) override { Value x; x.kind = Value::Float; return put(std::move(x)); }
    bool string(string_t& v) override { Value x; x.kind = Value::String; x.s = std::move(v); return put(std::move(x)); }
    bool binary(binary_t&) override { return false; }
    bool start_object(std::size_t) override { return open(Value::Object); }
    bool key(string_t& k) override { pending_key_ = std::move(k); return true; }
    bool end_object() override { stack_.pop_back(); return true; }
    bool start_array(std::size_t) override { return open(Value::Array); }
    bool end_array() override { stack_.pop_back(); return true; }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    std::vector<Value*> stack_;
    std::string pending_key_;
    bool have_root_ = false;

    // Stores v in the innermost open container, or as root when none is open, and returns its
    // final address. Pointers in stack_ stay valid although the vectors grow, because a container
    // gets no new element while its last child is still open.
    Value* put(Value v) {
        if (stack_.empty()) {
            root = std::move(v);
            have_root_ = true;
            return &root;
        }
        Value* parent = stack_.back();
        if (parent->kind == Value::Array) {
            parent->items.push_back(std::move(v));
            return &parent->items.back();
        }
        // The key is moved out before a nested object can report keys of its own, so one pending
        // key is enough for all depths.
        parent->members.push_back(Member{std::move(pending_key_), std::move(v)});
        return &parent->members.back().value;
    }
    bool open(Value::Kind kind) {
        if (static_cast<int>(stack_.size()) >= MAX_DEPTH) return false;
        Value v;
        v.kind = kind;
        stack_.push_back(put(std::move(v)));
        return true;
    }
};

// The parser reports plain integers as Uint and those with a minus sign as Int, so both kinds are
// checked. 4294967295 passes, 4294967296 and -1 fail, and -0 passes through the Int branch.
bool read_u32(const Value& v, uint32_t& out) {
    if (v.kind == Value::Uint && v.u <= 0xFFFFFFFFull) { out = uint32_t(v.u); return true; }
    if (v.kind == Value::Int && v.i >= 0 && v.i <= 0xFFFFFFFFll) { out = uint32_t(v.i); return true; }
    return false;
}
// Here the Int branch serves the negative numbers: -5 arrives as Int, 5 as Uint. 2147483648 is
// refused rather than wrapped to a negative value.
bool read_i32(const Value& v, int32_t& out) {
    if (v.kind == Value::Int && v.i >= INT32_MIN && v.i <= INT32_MAX) { out = int32_t(v.i); return true; }
    if (v.kind == Value::Uint && v.u <= uint64_t(INT32_MAX)) { out = int32_t(v.u); return true; }
    return false;
}
bool read_bool(const Value& v, bool& out) {
    if (v.kind != Value::Bool) return false;
    out = v.b;
    return true;
}
bool read_string(const Value& v, std::string& out) {
    if (v.kind != Value::String) return false;
    out = v.s;
    return true;
}
// Accepts two spellings of a mode: "FullScreen", or an object with that single key and a null
// value, {"FullScreen": null}.
bool read_mode(const Value& v, CaptureMode& out) {
    std::optional<CaptureMode> mode;
    if (v.kind == Value::String) {
        mode = capture_mode_from_name(v.s);
    } else if (v.kind == Value::Object && v.members.size() == 1 && v.members[0].value.kind == Value::Null) {
        mode = capture_mode_from_name(v.members[0].key);
    }
    if (!mode) return false;
    out = *mode;
    return true;
}
// One bad entry refuses the whole list. The colours are gathered apart, so out changes only when
// every entry was read.
bool read_colors(const Value& v, std::vector<uint32_t>& out) {
    if (v.kind != Value::Array) return false;
    std::vector<uint32_t> colors;
    for (const Value& item : v.items) {
        uint32_t c;
        if (!read_u32(item, c)) return false;
        colors.push_back(c);
    }
    out = std::move(colors);
    return true;
}

using Reader = bool (*)(const Value&, Config&);
// Ties a key to the function that checks its value and stores it in the Config; false from read
// refuses the whole text.
struct Field {
    const char* key;
    Reader read;
};

// Field order is the order of the file's keys and of the array form.
const Field FIELDS[] = {
    {"capture_mode", [](const Value& v, Config& c) { return read_mode(v, c.capture_mode); }},
    {"hotkey_modifiers", [](const Value& v, Config& c) { return read_u32(v, c.hotkey_modifiers); }},
    {"hotkey_key", [](const Value& v, Config& c) { return read_u32(v, c.hotkey_key); }},
    // A NUL would cut the folder's path short when it reaches the system.
    {"screenshots_dir",
     [](const Value& v, Config& c) {
         // The string is stored before it is searched. A refused one still reaches no caller,
         // because parse_config fills its own copy of the defaults and drops it when a reader
         // fails.
         return read_string(v, c.screenshots_dir) && c.screenshots_dir.find('\0') == std::string::npos;
     }},
    {"startup_enabled", [](const Value& v, Config& c) { return read_bool(v, c.startup_enabled); }},
    {"editor_color", [](const Value& v, Config& c) { return read_u32(v, c.editor_color); }},
    {"editor_width", [](const Value& v, Config& c) { return read_i32(v, c.editor_width); }},
    {"editor_font_size", [](const Value& v, Config& c) { return read_i32(v, c.editor_font_size); }},
    {"editor_font", [](const Value& v, Config& c) { return read_string(v, c.editor_font); }},
    {"editor_bold", [](const Value& v, Config& c) { return read_bool(v, c.editor_bold); }},
    {"recent_colors", [](const Value& v, Config& c) { return read_colors(v, c.recent_colors); }},
    {"editor_layout", [](const Value& v, Config& c) { return read_string(v, c.editor_layout); }},
    {"gallery_enabled", [](const Value& v, Config& c) { return read_bool(v, c.gallery_enabled); }},
    {"auto_update", [](const Value& v, Config& c) { return read_bool(v, c.auto_update); }},
    {"last_version", [](const Value& v, Config& c) { return read_string(v, c.last_version); }},
};
constexpr size_t FIELD_COUNT = std::size(FIELDS);
// The first four entries of FIELDS must be present in either form; later ones may be missing and
// keep their defaults. Inserting or moving an entry near the top therefore changes what is
// required.
constexpr size_t REQUIRED_FIELDS = 4;

}  // namespace

std::optional<Config> parse_config(std::string_view text, const Config& defaults) {
    // The parser would skip a byte order mark; the file format does not allow one.
    if (starts_with_utf8_bom(text)) return std::nullopt;
    TreeBuilder builder;
    bool ok = false;
    try {
        // The last argument makes the parse strict: anything but white space after the root value
        // is an error.
        ok = nlohmann::json::sax_parse(text.begin(), text.end(), &builder, nlohmann::json::input_format_t::json, true);
    } catch (const std::exception&) {
        ok = false;
    }
    if (!ok) return std::nullopt;

    Config config = defaults;
    const Value& root = builder.root;
    if (root.kind == Value::Array) {
        // In the array form position stands for the key: 3 items are refused, 4 leave the
        // remaining fields at their defaults, and more than FIELD_COUNT are refused.
        if (root.items.size() < REQUIRED_FIELDS || root.items.size() > FIELD_COUNT) return std::nullopt;
        for (size_t i = 0; i < root.items.size(); ++i)
            if (!FIELDS[i].read(root.items[i], config)) return std::nullopt;
        return config;
    }
    if (root.kind != Value::Object) return std::nullopt;
    bool seen[FIELD_COUNT] = {};
    for (const auto& [key, value] : root.members) {
        size_t f = 0;
        while (f < FIELD_COUNT && key != FIELDS[f].key) ++f;
        if (f == FIELD_COUNT) continue;  // unknown keys are skipped
        // A known key given twice is ambiguous and refuses the text. Repeated unknown keys have
        // already been skipped above.
        if (seen[f]) return std::nullopt;
        seen[f] = true;
        if (!FIELDS[f].read(value, config)) return std::nullopt;
    }
    for (size_t f = 0; f < REQUIRED_FIELDS; ++f)
        if (!seen[f]) return std::nullopt;
    return config;
}

// ---- writing ---------------------------------------------------------------

std::string config_to_json(const Config& c) {
    // Keys are written by hand in the order of FIELDS. A new setting needs an entry in both
    // places: one missing here is lost at the next save, one missing there is skipped when read.
    std::string out = "{\n";
    auto key = [&](const char* k) {
        out += "  \"";
        out += k;
        out += "\": ";
    };
    auto str = [&](const char* k, const std::string& v, bool last = false) {
        key(k);
        append_json_string(out, v);
        out += last ? "\n" : ",\n";
    };
    // long long holds both the unsigned 32-bit and the signed settings, so 4294967295 is not
    // written as -1.
    auto num = [&](const char* k, long long v) {
        key(k);
        out += std::to_string(v);
        out += ",\n";
    };
    auto boolean = [&](const char* k, bool v) {
        key(k);
        out += v ? "true" : "false";
        out += ",\n";
    };
    str("capture_mode", capture_mode_name(c.capture_mode));
    num("hotkey_modifiers", c.hotkey_modifiers);
    num("hotkey_key", c.hotkey_key);
    str("screenshots_dir", c.screenshots_dir);
    boolean("startup_enabled", c.startup_enabled);
    num("editor_color", c.editor_color);
    num("editor_width", c.editor_width);
    num("editor_font_size", c.editor_font_size);
    str("editor_font", c.editor_font);
    boolean("editor_bold", c.editor_bold);
    key("recent_colors");
    if (c.recent_colors.empty()) {
        out += "[],\n";
    } else {
        out += "[\n";
        // JSON allows no comma after the last element: colours 1 and 2 become the lines "1," and
        // "2", and then the closing bracket.
        for (size_t i = 0; i < c.recent_colors.size(); ++i) {
            out += "    " + std::to_string(c.recent_colors[i]);
            out += i + 1 < c.recent_colors.size() ? ",\n" : "\n";
        }
        out += "  ],\n";
    }
    str("editor_layout", c.editor_layout);
    boolean("gallery_enabled", c.gallery_enabled);
    boolean("auto_update", c.auto_update);
    str("last_version", c.last_version, true);
    out += "}";
    return out;
}

// ---- the file ----------------------------------------------------------------

namespace {

// These blocks live on the stack of read_settings_file and copy_to_new_file, so a larger size
// costs stack space.
constexpr std::size_t COPY_BLOCK_BYTES = 64 * 1024;

struct SettingsBytes {
    std::string text;        // empty when too large
    bool too_large = false;  // over CONFIG_MAX_BYTES: reading stopped there
};

// The file's bytes, reading no further than one byte past the bound; none
// when it cannot be opened or read.
std::optional<SettingsBytes> read_settings_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    SettingsBytes read;
    char block[COPY_BLOCK_BYTES];
    // The last block is usually short, which sets the stream's fail state; testing gcount instead
    // of the stream keeps those bytes. The next read yields 0 and ends the loop.
    while (in.read(block, sizeof block), in.gcount() > 0) {
        read.text.append(block, static_cast<std::size_t>(in.gcount()));
        if (read.text.size() > CONFIG_MAX_BYTES) return SettingsBytes{{}, true};
    }
    // Reaching the end sets only the eof and fail bits. The bad bit means a real read error, and
    // then the partial text is dropped instead of being judged as settings.
    if (in.bad()) return std::nullopt;
    return read;
}

std::string error_text(const std::error_code& ec) { return ec.message(); }

constexpr int MAX_REJECTED_COPIES = 99;

// NameTaken lets keep_rejected try the next name, while Failed ends its search.
enum class CopyResult { Copied, NameTaken, Failed };

// Copies what `from` holds, a block at a time, to a file of that name that
// did not exist before. NameTaken only when the name is taken; Failed when
// the copy cannot be made, written or closed or `from` cannot be read, and
// the unfinished copy is removed again.
CopyResult copy_to_new_file(std::istream& from, const fs::path& to, SaveFileSystem& files) {
    const SaveFileSystem::OpenResult opened = files.open_new(to);
    if (opened.status == SaveFileSystem::OpenStatus::Exists) return CopyResult::NameTaken;
    if (opened.status != SaveFileSystem::OpenStatus::Opened) return CopyResult::Failed;
    bool copied = true;
    char block[COPY_BLOCK_BYTES];
    while (from.read(block, sizeof block), from.gcount() > 0) {
        // write and close report failure by a result that tests true.
        if (files.write(opened.handle, reinterpret_cast<const std::uint8_t*>(block),
                        static_cast<std::size_t>(from.gcount()))) {
            copied = false;
            break;
        }
    }
    if (from.bad()) copied = false;
    // Closed even after a failed write, so that the handle is released before the removal below.
    // An error on closing also counts as a failed copy.
    if (files.close(opened.handle)) copied = false;
    if (copied) return CopyResult::Copied;
    // Reached only when this call created the file, so another file already under that name is
    // never removed.
    files.remove(to);
    return CopyResult::Failed;
}

// Copies the rejected file to the first free name of config.json.bad,
// config.json.bad.1, ...; none when no name takes it or the copy fails. A
// failed copy ends the search: on a full disk every further name would write
// the whole file again. The copy streams, so a huge file is kept without
// being held.
std::optional<fs::path> keep_rejected(const fs::path& path, SaveFileSystem& files) {
    for (int n = 0; n <= MAX_REJECTED_COPIES; ++n) {
        fs::path name = path;
        name += n == 0 ? std::string(".bad") : ".bad." + std::to_string(n);
        std::error_code ec;
        // symlink_status does not follow links, so a link whose target is gone still counts as a
        // taken name. If the status cannot be read, open_new decides.
        if (fs::exists(fs::symlink_status(name, ec))) continue;
        std::ifstream from(path, std::ios::binary);
        if (!from) return std::nullopt;
        switch (copy_to_new_file(from, name, files)) {
            case CopyResult::Copied: return name;
            // Something took the name after the check above. This leaves only the switch, and the
            // loop goes on with the next number and a newly opened source.
            case CopyResult::NameTaken: break;
            case CopyResult::Failed: return std::nullopt;
        }
    }
    return std::nullopt;
}
}  // namespace

// Returns the error text, or none on success. The folder is created first, as it does not exist
// before the first save.
std::optional<std::string> save_config(const Config& config, const fs::path& path) {
    if (path.empty()) return std::string("no settings file to write");
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    if (ec) return error_text(ec);
    if (std::optional<ReplaceFailure> failure = replace_file_contents(path, config_to_json(config)))
        return std::move(failure->error);
    return std::nullopt;
}

// The JSON is built on the calling thread, so later changes to config do not affect this save.
// app_main passes an empty path after a rejected file had to stay in place, and the call then does
// nothing.
void save_config_in_background(const Config& config, const fs::path& path, SaveWriter& writer) {
    if (!path.empty()) writer.save(path, config_to_json(config));
}

std::optional<std::string> rejected_settings_notice(const fs::path& path, const LoadedConfig& loaded) {
    if (!loaded.rejected) return std::nullopt;
    std::string text = "Zorvek could not read its settings file " + path_to_utf8(path) +
                       " and is using the default settings.\r\n\r\n";
    if (loaded.rejected_copy)
        text += "The file was kept as " + path_to_utf8(*loaded.rejected_copy) + ".";
    else
        text += "The file was left as it is; settings changed now are not saved.";
    return text;
}

LoadedConfig load_config(const fs::path& path, const Config& defaults, const SaveConfigFn& save) {
    return load_config(path, defaults, save, real_save_file_system());
}

LoadedConfig load_config(const fs::path& path, const Config& defaults, const SaveConfigFn& save,
                         SaveFileSystem& files) {
    LoadedConfig loaded;
    {
        // What a write killed before its rename left behind.
        fs::path temp = path;
        temp += ".tmp";
        std::error_code ec;
        // Only a regular file is removed, not a folder or a link, and a failure is ignored. This
        // comes before the first save below, so it cannot take the temporary file of a write that
        // this start began.
        if (fs::is_regular_file(fs::symlink_status(temp, ec))) fs::remove(temp, ec);
    }
    const std::optional<SettingsBytes> read = read_settings_file(path);
    const bool utf8 = read && !read->too_large && is_valid_utf8(read->text);
    std::optional<Config> parsed;
    if (utf8) parsed = parse_config(read->text, defaults);
    if (parsed) {
        loaded.config = std::move(*parsed);
    } else {
        loaded.config = defaults;
        // Keep rejected bytes so a hand-edited file with one typo is not lost;
        // when they can be kept nowhere the file stays as it is and this start
        // runs on the defaults without writing it.
        if (read) {
            loaded.rejected = true;
            loaded.rejected_copy = keep_rejected(path, files);
            if (!loaded.rejected_copy) {
                // Marks the defaults as current without saving them. The early return skips the
                // version steps below, which would write over the file, and leaves was_updated
                // false.
                loaded.config.last_version = APP_VERSION;
                loaded.rejected_file_kept_in_place = true;
                return loaded;
            }
        }
        // Writes the defaults at once when nothing was read or the bytes were not UTF-8. After a
        // file that was too large or that parse_config refused, only the version steps below can
        // write.
        if (!read || (!read->too_large && !utf8)) save(loaded.config, path);
    }
    Config& c = loaded.config;
    // An empty version is stamped without reporting an update. Any other difference from
    // APP_VERSION, older or newer, sets was_updated, which app_main uses to choose the update
    // toast. An equal version writes nothing here. The result of save is not looked at, so
    // start-up continues whatever it reports.
    if (c.last_version.empty()) {
        c.last_version = APP_VERSION;
        save(c, path);
    } else if (c.last_version != APP_VERSION) {
        loaded.was_updated = true;
        c.last_version = APP_VERSION;
        save(c, path);
    }
    return loaded;
}

}  // namespace zorvek
