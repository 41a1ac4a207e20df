/*
 * Scans JSON text byte by byte, either to escape it for output or to turn a parser's stopping
 * point or exception into wording for a message. Offsets and columns count bytes, not characters.
 * The functions share no state.
 */
#include "base/json_text.hpp"

#include <algorithm>

namespace zorvek {

void append_json_string(std::string& out, std::string_view text) {
    static const char HEX[] = "0123456789abcdef";
    out += '"';
    std::size_t plain = 0;  // start of the run of bytes copied as they are
    auto flush = [&](std::size_t end) { out.append(text.data() + plain, end - plain); };
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Unsigned, so UTF-8 bytes of 0x80 and up stay in the plain run instead of comparing as
        // negative and passing for control characters.
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        flush(i);
        plain = i + 1;
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                out += "\\u00";
                out += HEX[c >> 4];
                out += HEX[c & 15];
        }
    }
    flush(text.size());
    out += '"';
}

bool starts_with_utf8_bom(std::string_view text) { return text.substr(0, 3) == "\xEF\xBB\xBF"; }

std::string json_position_text(std::string_view text, std::size_t consumed) {
    const std::size_t at = std::min(consumed, text.size()) - (consumed > 0 ? 1 : 0);
    std::size_t line = 1, line_start = 0;
    for (std::size_t i = 0; i < at; ++i) {
        if (text[i] == '\n') {
            ++line;
            line_start = i + 1;
        }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(at - line_start + 1);
}

std::string json_parse_error_text(const nlohmann::detail::exception& error) {
    std::string text = error.what();
    if (text.rfind("[json.exception.", 0) == 0) {
        const std::size_t end = text.find("] ");
        if (end != std::string::npos) text.erase(0, end + 2);
    }
    return text;
}

}  // namespace zorvek
