#include "base/unicode_case.hpp"

#include <algorithm>
#include <vector>

#include "base/text.hpp"
#include "base/unicode_case_data.hpp"

namespace zorvek {

namespace {

constexpr uint32_t CAPITAL_SIGMA = 0x03A3, SMALL_SIGMA = 0x03C3, FINAL_SIGMA = 0x03C2;

bool in_ranges(const CodeRange* ranges, std::size_t count, uint32_t cp) {
    const CodeRange* end = ranges + count;
    const CodeRange* it = std::upper_bound(ranges, end, cp, [](uint32_t c, const CodeRange& r) { return c < r.first; });
    return it != ranges && cp <= (it - 1)->last;
}

// Whether the first character that is not case-ignorable, walking from `from`
// by `step`, is cased.
bool cased_after_ignorables(const std::vector<uint32_t>& cps, std::ptrdiff_t from, std::ptrdiff_t step) {
    for (std::ptrdiff_t i = from; i >= 0 && i < std::ptrdiff_t(cps.size()); i += step)
        if (!is_unicode_case_ignorable(cps[size_t(i)])) return is_unicode_cased(cps[size_t(i)]);
    return false;
}

void append_lower(std::string& out, uint32_t cp) {
    const LowerPair* singles_end = UNICODE_LOWER_SINGLE + UNICODE_LOWER_SINGLE_COUNT;
    const LowerPair* single = std::lower_bound(UNICODE_LOWER_SINGLE, singles_end, cp,
                                               [](const LowerPair& p, uint32_t c) { return p.from < c; });
    if (single != singles_end && single->from == cp) {
        append_utf8(out, single->to);
        return;
    }
    for (std::size_t i = 0; i < UNICODE_LOWER_MULTI_COUNT; ++i) {
        if (UNICODE_LOWER_MULTI[i].from != cp) continue;
        for (uint32_t to : UNICODE_LOWER_MULTI[i].to)
            if (to) append_utf8(out, to);
        return;
    }
    append_utf8(out, cp);
}

}  // namespace

bool is_unicode_cased(uint32_t cp) { return in_ranges(UNICODE_CASED, UNICODE_CASED_COUNT, cp); }

bool is_unicode_case_ignorable(uint32_t cp) {
    return in_ranges(UNICODE_CASE_IGNORABLE, UNICODE_CASE_IGNORABLE_COUNT, cp);
}

std::string_view trim_unicode_white_space(std::string_view text) {
    // White space is at most three bytes long in UTF-8; decode the ends one character at a time.
    auto first_char = [](std::string_view t) -> std::pair<uint32_t, std::size_t> {
        const unsigned char c = static_cast<unsigned char>(t[0]);
        const std::size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        if (len > t.size() || !is_valid_utf8(t.substr(0, len))) return {0xFFFD, 1};
        return {utf8_code_points(t.substr(0, len))[0], len};
    };
    while (!text.empty()) {
        const auto [cp, len] = first_char(text);
        if (!is_unicode_white_space(cp)) break;
        text.remove_prefix(len);
    }
    while (!text.empty()) {
        std::size_t start = text.size() - 1;
        while (start > 0 && text.size() - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
        const auto [cp, len] = first_char(text.substr(start));
        if (start + len != text.size() || !is_unicode_white_space(cp)) break;
        text.remove_suffix(len);
    }
    return text;
}

std::string unicode_lower(std::string_view text) {
    // Most texts are ASCII: lower them byte by byte.
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        std::string out(text);
        for (char& c : out)
            if (c >= 'A' && c <= 'Z') c = char(c + 32);
        return out;
    }
    std::string out;
    out.reserve(text.size());
    const std::vector<uint32_t> cps = utf8_code_points(text);
    for (std::size_t i = 0; i < cps.size(); ++i) {
        const uint32_t cp = cps[i];
        if (cp < 0x80) {
            out += (cp >= 'A' && cp <= 'Z') ? char(cp + 32) : char(cp);
        } else if (cp == CAPITAL_SIGMA) {
            const bool word_final = cased_after_ignorables(cps, std::ptrdiff_t(i) - 1, -1) &&
                                    !cased_after_ignorables(cps, std::ptrdiff_t(i) + 1, 1);
            append_utf8(out, word_final ? FINAL_SIGMA : SMALL_SIGMA);
        } else {
            append_lower(out, cp);
        }
    }
    return out;
}

}  // namespace zorvek
