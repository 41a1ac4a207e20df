/*
 * Holds the parts of toast notifications that need no Windows notification calls: text and XML
 * building, file URLs, the log file, the icon file and the queue of clicks. Content builders fill
 * a ToastContent, which render_toast_xml turns into markup, with its texts passing through
 * xml_escape. Text that comes in as UTF-8 is decoded one code point at a time, so malformed bytes
 * turn into U+FFFD rather than reaching the XML. Two locks are used, one for writing the log and
 * one for the click queue, and no function here holds both.
 */
#include "shell/toast.hpp"

#include "base/logfile.hpp"

#include "base/text.hpp"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>


namespace zorvek {

namespace {

constexpr char32_t REPLACEMENT = 0xFFFD;

// Decodes one code point at `i` and advances; malformed input yields U+FFFD.
char32_t next_code_point(std::string_view s, std::size_t& i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    int len = 0;
    char32_t cp = 0;
    if ((b0 & 0xE0) == 0xC0) {
        len = 2;
        cp = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3;
        cp = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4;
        cp = b0 & 0x07;
    } else {
        ++i;
        return REPLACEMENT;
    }
    // The length is checked before the continuation bytes are read, so the loop below stays inside
    // the text.
    if (i + len > s.size()) {
        ++i;
        return REPLACEMENT;
    }
    for (int k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) {
            ++i;
            return REPLACEMENT;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    // A longer form than needed, such as C0 80 for zero, is refused, as are surrogates and values
    // past U+10FFFF. Without this, one character could have several spellings and a surrogate
    // could get into the output.
    const bool overlong = (len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000);
    if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return REPLACEMENT;
    }
    i += len;
    return cp;
}

// The lead byte carries the length and the top bits, and each later byte carries six more. U+20AC
// gives E2 82 AC: 0x20AC >> 12 is 2, the middle six bits are 0x02 and the last six are 0x2C. The
// caller must pass a valid code point, since none is checked here.
void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// The characters XML 1.0 allows. Most control characters are outside this set even when written as
// a character reference, so xml_escape replaces them instead of escaping them.
bool is_xml_char(char32_t cp) {
    return cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) || (cp >= 0xE000 && cp <= 0xFFFD) ||
           (cp >= 0x10000 && cp <= 0x10FFFF);
}

// Refuses control characters, the soft hyphen, zero-width and direction marks, line separators and
// the byte order mark. They would be invisible in a log line or change how it reads, so
// quoted_text writes them as numbers.
bool is_printable(char32_t cp) {
    if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) return false;
    if (cp == 0xAD) return false;
    if ((cp >= 0x200B && cp <= 0x200F) || (cp >= 0x2028 && cp <= 0x202E) || (cp >= 0x2060 && cp <= 0x206F)) return false;
    if (cp == 0xFEFF || (cp >= 0xFFF9 && cp <= 0xFFFB) || cp == 0xFFFE || cp == 0xFFFF) return false;
    if (cp >= 0xD800 && cp <= 0xDFFF) return false;
    return cp <= 0x10FFFF;
}

bool is_separator(char16_t c) { return c == u'\\' || c == u'/'; }

bool is_ascii_letter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

// Percent-encodes the bytes that may not stand as they are in a file URL's path.
void append_path_segment(std::string& out, std::string_view utf8) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    for (const char ch : utf8) {
        const auto b = static_cast<unsigned char>(ch);
        // The slash is on the list because a verbatim path splits at backslashes only, which can
        // leave a slash inside a segment; it becomes %2F and does not start a new segment. Bytes
        // from 0x7F up are encoded one by one, so U+00E9 becomes %C3%A9.
        const bool encode = b <= 0x1F || b >= 0x7F || b == ' ' || b == '"' || b == '#' || b == '%' || b == '/' ||
                            b == '<' || b == '>' || b == '?' || b == '`' || b == '{' || b == '}';
        if (encode) {
            out += '%';
            out += HEX[b >> 4];
            out += HEX[b & 0xF];
        } else {
            out += ch;
        }
    }
}

// URL host rules for a UNC server: ASCII only, lower-cased, no forbidden characters.
std::optional<std::string> normalize_url_host(std::u16string_view server) {
    // An empty server name gives no host, so a path with three leading separators produces no URL.
    if (server.empty()) return std::nullopt;
    std::string host;
    for (const char16_t c : server) {
        if (c >= 0x80 || c <= 0x20 || c == 0x7F) return std::nullopt;
        constexpr std::string_view FORBIDDEN = "#%/:<>?@[\\]^|";
        if (FORBIDDEN.find(static_cast<char>(c)) != std::string_view::npos) return std::nullopt;
        char a = static_cast<char>(c);
        if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
        host += a;
    }
    return host;
}

// Splits at separators (only backslashes in verbatim paths), dropping empty and "." parts.
std::vector<std::u16string_view> split_components(std::u16string_view rest, bool verbatim) {
    std::vector<std::u16string_view> parts;
    std::size_t start = 0;
    // The loop runs one step past the end and treats that position as a separator, which is what
    // stores the last part. For \a\\.\b the result is a and b. A ".." part is kept as it stands.
    for (std::size_t i = 0; i <= rest.size(); ++i) {
        const bool sep = i == rest.size() || (verbatim ? rest[i] == u'\\' : is_separator(rest[i]));
        if (!sep) continue;
        const auto part = rest.substr(start, i - start);
        if (!part.empty() && part != u".") parts.push_back(part);
        start = i + 1;
    }
    return parts;
}

// Takes the next component up to a separator off the front of `rest`.
std::u16string_view take_component(std::u16string_view& rest, bool verbatim) {
    std::size_t i = 0;
    while (i < rest.size() && !(verbatim ? rest[i] == u'\\' : is_separator(rest[i]))) ++i;
    const auto part = rest.substr(0, i);
    // The separator is removed along with the component, so a second call reads the next one:
    // srv\share\x gives srv, then share, and leaves x. With no separator left, rest becomes empty.
    rest = i < rest.size() ? rest.substr(i + 1) : std::u16string_view{};
    return part;
}

// Guards g_toast_activations, which is filled by the toast click handler and emptied through
// pop_toast_activation.
std::mutex g_toast_activation_lock;
std::deque<ToastActivation> g_toast_activations;

}  // namespace

std::mutex toast_log_lock;

std::string xml_escape(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 16);
    for (std::size_t i = 0; i < text.size();) {
        // Decoding comes first, so what is escaped is whole characters and the output is valid
        // UTF-8 even for broken input. Each input character is handled once, so the ampersand of a
        // fresh entity is not escaped again: a<b&c becomes a&lt;b&amp;c.
        char32_t cp = next_code_point(text, i);
        if (!is_xml_char(cp)) cp = REPLACEMENT;
        switch (cp) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&apos;"; break;
            default: append_utf8(out, cp);
        }
    }
    return out;
}

// Builds the text from front to back, with the opening tag left unfinished until the optional
// attributes are in. Fields that are None or unset leave no trace, so Windows applies its
// defaults. The expiry time is not part of the markup; the sender sets it on the toast object.
std::string render_toast_xml(const ToastContent& c) {
    std::string xml = "<toast";
    if (c.duration != ToastDuration::None) {
        xml += c.duration == ToastDuration::Long ? " duration=\"long\"" : " duration=\"short\"";
    }
    switch (c.scenario) {
        case ToastScenario::None: break;
        case ToastScenario::Reminder: xml += " scenario=\"reminder\""; break;
        case ToastScenario::Alarm: xml += " scenario=\"alarm\""; break;
        case ToastScenario::IncomingCall: xml += " scenario=\"incomingCall\""; break;
        case ToastScenario::Urgent: xml += " scenario=\"urgent\""; break;
    }
    xml += "><visual><binding template=\"ToastGeneric\">";
    xml += "<text id=\"1\">" + xml_escape(c.title) + "</text>";
    xml += "<text id=\"2\">" + xml_escape(c.body) + "</text>";
    if (c.hero_image) {
        xml += "<image id=\"1\" src=\"" + xml_escape(*c.hero_image) + "\" placement=\"hero\"/>";
    }
    xml += "</binding></visual>";
    if (c.audio) {
        xml += "<audio loop=\"";
        xml += c.audio->loop ? "true" : "false";
        xml += "\" silent=\"";
        xml += c.audio->silent ? "true" : "false";
        xml += "\"/>";
    }
    xml += "</toast>";
    return xml;
}

// Audio stays unset, so no audio element is written, unlike in the running and updated toasts,
// which ask for silence. A missing hero URL just leaves out the picture.
ToastContent capture_toast_content(std::string_view display_name, std::optional<std::string> hero_url) {
    ToastContent c;
    c.title = "Screenshot captured";
    c.body = std::string(display_name);
    c.hero_image = std::move(hero_url);
    c.scenario = ToastScenario::Urgent;
    return c;
}

ToastContent clipboard_toast_content() {
    ToastContent c;
    c.title = "Screenshot captured";
    c.body = "Copied to clipboard";
    c.scenario = ToastScenario::Urgent;
    return c;
}

ToastContent running_toast_content(bool forwarded, std::string_view hotkey_text) {
    ToastContent c;
    c.title = forwarded ? "Zorvek is already running" : "Zorvek is running";
    c.body = "Press " + std::string(hotkey_text) + " to snip. Settings live in the tray icon.";
    c.audio = ToastAudio{false, true};
    c.expires_after_secs = 15;
    return c;
}

ToastContent updated_toast_content(std::string_view version) {
    ToastContent c;
    c.title = "Zorvek was updated";
    c.body = "You're on version " + std::string(version) + ". Everything else is just as you left it.";
    c.audio = ToastAudio{false, true};
    c.expires_after_secs = 15;
    return c;
}

std::string format_system_error(std::uint32_t hresult, std::string_view system_text) {
    // Ten characters and a terminator fit in the 16 bytes.
    char code[16];
    std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hresult));
    // System messages usually end in a line break, which would split the log line and push the
    // code onto a line of its own.
    while (!system_text.empty() && (system_text.back() == ' ' || system_text.back() == '\r' ||
                                    system_text.back() == '\n' || system_text.back() == '\t')) {
        system_text.remove_suffix(1);
    }
    if (system_text.empty()) return code;
    return std::string(system_text) + " (" + code + ")";
}

std::string ToastError::debug_text() const {
    switch (kind) {
        case ToastErrorKind::Os: return "Os(" + format_system_error(code, system_text) + ")";
        case ToastErrorKind::Io: return "Io(" + format_system_error(code, system_text) + ")";
        case ToastErrorKind::InvalidPath: return "InvalidPath";
        case ToastErrorKind::InvalidDismissalReason: return "InvalidDismissalReason";
        case ToastErrorKind::Unknown: break;
    }
    return "Unknown";
}

// C:\x passes, while C:x does not, because it depends on the current folder of that drive.
bool is_absolute_windows_path(std::u16string_view p) {
    if (p.size() >= 3 && is_ascii_letter(p[0]) && p[1] == u':' && is_separator(p[2])) return true;
    // \\server\share, \\?\ and \\.\ all begin with two separators.
    return p.size() >= 3 && is_separator(p[0]) && is_separator(p[1]);
}

std::optional<std::string> file_url_from_path(std::u16string_view path) {
    // The whole path is checked for valid UTF-16 here, so the lossy conversions further down have
    // nothing to replace. The check for an absolute path also guarantees at least three
    // characters, which makes the fixed indexes below valid.
    if (!is_absolute_windows_path(path) || !utf16_to_utf8(path)) return std::nullopt;

    enum class Kind { Disk, Unc } kind;
    char16_t drive = 0;
    std::u16string_view server, share, rest;
    bool verbatim = false;

    // The verbatim prefix has to be tested before the general case of two leading separators,
    // which it also matches. Its backslashes must be exact; the same prefix spelled with forward
    // slashes falls through to the device check and gives no URL.
    if (path.starts_with(u"\\\\?\\")) {
        verbatim = true;
        auto r = path.substr(4);
        if (r.starts_with(u"UNC\\")) {
            r = r.substr(4);
            kind = Kind::Unc;
            server = take_component(r, true);
            share = take_component(r, true);
            rest = r;
        } else if (r.size() >= 2 && is_ascii_letter(r[0]) && r[1] == u':' && (r.size() == 2 || r[2] == u'\\')) {
            kind = Kind::Disk;
            drive = r[0];
            rest = r.substr(2);
        } else {
            return std::nullopt;
        }
    } else if (is_separator(path[0]) && is_separator(path[1])) {
        auto r = path.substr(2);
        if (r.size() >= 1 && (r[0] == u'.' || r[0] == u'?') && (r.size() == 1 || is_separator(r[1]))) {
            return std::nullopt;  // device namespace
        }
        kind = Kind::Unc;
        server = take_component(r, false);
        share = take_component(r, false);
        rest = r;
    } else {
        kind = Kind::Disk;
        drive = path[0];
        // The rest still begins with its separator, which split_components drops as an empty part.
        rest = path.substr(2);
    }

    std::string url = "file://";
    if (kind == Kind::Disk) {
        url += '/';
        url += static_cast<char>(drive >= u'a' && drive <= u'z' ? drive - u'a' + u'A' : drive);
        url += ':';
    } else {
        const auto host = normalize_url_host(server);
        if (!host) return std::nullopt;
        url += *host;
        url += '/';
        append_path_segment(url, utf16_to_utf8_lossy(share));
    }
    const auto parts = split_components(rest, verbatim);
    for (const auto part : parts) {
        url += '/';
        append_path_segment(url, utf16_to_utf8_lossy(part));
    }
    if (kind == Kind::Disk && parts.empty()) url += '/';
    return url;
}

std::string quoted_text(std::string_view utf8) {
    std::string out = "\"";
    for (std::size_t i = 0; i < utf8.size();) {
        const char32_t cp = next_code_point(utf8, i);
        switch (cp) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            case '\n': out += "\\n"; break;
            case 0: out += "\\0"; break;
            default:
                if (is_printable(cp)) {
                    append_utf8(out, cp);
                } else {
                    char buf[16];
                    std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(cp));
                    out += buf;
                }
        }
    }
    out += '"';
    return out;
}

std::string format_toast_tag(const std::optional<std::string>& tag) {
    return tag ? "Some(" + quoted_text(*tag) + ")" : "None";
}

std::string_view dismissal_reason_name(std::int32_t reason) {
    switch (reason) {
        case 0: return "UserCanceled";
        case 1: return "ApplicationHidden";
        case 2: return "TimedOut";
        default: return {};
    }
}

std::string format_log_time(std::chrono::system_clock::time_point when) {
    const auto t = std::chrono::system_clock::to_time_t(when);
    // The remainder keeps the sign of the count, so a time 250 ms before 1970 gives -250, which
    // the adjustment below turns into 750.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count() % 1000;
    std::tm tm{};
#ifdef _WIN32
    localtime_s(&tm, &t);
#else
    localtime_r(&t, &tm);
#endif
    char buf[64];
    // strftime returns the number of characters written, 19 for a four-digit year, and the
    // milliseconds are added from that position.
    const std::size_t n = std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    std::snprintf(buf + n, sizeof buf - n, ".%03d", static_cast<int>(ms < 0 ? ms + 1000 : ms));
    return buf;
}

std::optional<std::filesystem::path> toast_data_dir() {
    const auto appdata = env_utf8("APPDATA");
    if (!appdata) return std::nullopt;
    return path_from_utf8(*appdata) / "Zorvek";
}

void append_toast_log(const std::filesystem::path& file, std::string_view message) {
    std::error_code ec;
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
    const std::string stamp = format_log_time(std::chrono::system_clock::now());
    // The line is put together before the lock is taken, so other threads wait only for the file
    // work, and it is handed over in one piece so that lines from different threads do not mix.
    std::string line;
    line.reserve(stamp.size() + message.size() + 4);
    line += '[';
    line += stamp;
    line += "] ";
    line += message;
    line += '\n';

    std::lock_guard lock(toast_log_lock);
    append_log_file(file, line);
}

void toast_log(std::string_view message) {
    const auto dir = toast_data_dir();
    if (!dir) return;
    append_toast_log(*dir / "toast.log", message);
}

bool ensure_toast_icon_file(const std::filesystem::path& icon_path) {
    const auto icon = toast_icon_png();
    {
        std::ifstream in(icon_path, std::ios::binary);
        if (in) {
            std::vector<char> have((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            // The sizes must match before the bytes are compared, because this form of std::equal
            // takes no end for the second range and would run past a shorter icon.
            if (have.size() == icon.size() && std::equal(have.begin(), have.end(), icon.begin(),
                                                         [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; })) {
                return true;
            }
        }
    }
    std::error_code ec;
    if (icon_path.has_parent_path()) {
        std::filesystem::create_directories(icon_path.parent_path(), ec);
        if (ec) return false;
    }
    std::ofstream out(icon_path, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(reinterpret_cast<const char*>(icon.data()), static_cast<std::streamsize>(icon.size()));
    // Closing flushes the buffered bytes and marks the stream as failed if that does not work, so
    // the state is tested only afterwards.
    out.close();
    return static_cast<bool>(out);
}

void push_toast_activation(ToastActivation item) {
    std::lock_guard lock(g_toast_activation_lock);
    g_toast_activations.push_back(std::move(item));
}

std::optional<ToastActivation> pop_toast_activation() {
    std::lock_guard lock(g_toast_activation_lock);
    if (g_toast_activations.empty()) return std::nullopt;
    ToastActivation item = std::move(g_toast_activations.front());
    g_toast_activations.pop_front();
    return item;
}

}  // namespace zorvek
