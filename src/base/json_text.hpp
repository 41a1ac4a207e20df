// What the program's strict JSON readers and exact writers share: string
// escaping, the byte-order-mark rule, and a SAX parse that knows where it is.
#pragma once
#include <cstddef>
#include <iterator>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace zorvek {

// A JSON string: quote and backslash escaped, \b \t \n \f \r, other control
// characters as \u00XX (lower-case hex), everything else as its UTF-8 bytes.
void append_json_string(std::string& out, std::string_view text);

// The parser would skip a UTF-8 byte-order mark; the program's files allow none.
bool starts_with_utf8_bom(std::string_view text);

// "line L, column C" (both counted from 1) of the last byte the reader took
// in, given how many it has taken.
std::string json_position_text(std::string_view text, std::size_t consumed);

// The library's parse error without its "[json.exception...] " tag.
std::string json_parse_error_text(const nlohmann::detail::exception& error);

// A byte iterator that publishes how far the parser has read, so a SAX
// handler can say where a fault lies.
class TrackedJsonIterator {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    TrackedJsonIterator(const char* at, const char** mirror) : at_(at), mirror_(mirror) {}
    reference operator*() const { return *at_; }
    TrackedJsonIterator& operator++() {
        *mirror_ = ++at_;
        return *this;
    }
    TrackedJsonIterator operator++(int) {
        TrackedJsonIterator old = *this;
        ++*this;
        return old;
    }
    bool operator==(const TrackedJsonIterator& other) const { return at_ == other.at_; }
    bool operator!=(const TrackedJsonIterator& other) const { return at_ != other.at_; }

private:
    const char* at_;
    const char** mirror_;
};

// Runs a strict SAX parse of exactly one value over `text`; `cursor` follows
// the bytes read. False when the parse or the handler stopped it.
template <class Handler>
bool sax_parse_tracked(std::string_view text, Handler& handler, const char*& cursor) {
    cursor = text.data();
    TrackedJsonIterator first(text.data(), &cursor), last(text.data() + text.size(), &cursor);
    return nlohmann::json::sax_parse(first, last, &handler, nlohmann::json::input_format_t::json, true);
}

}  // namespace zorvek
