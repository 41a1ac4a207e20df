/*
 * Decodes the text to code points, maps them one by one through a sorted table of ranges and
 * encodes the results as UTF-8.
 */
#include "unicode_lower.hpp"

#include <cstdint>

#include "text.hpp"

namespace zorvek {

namespace {

// Covers every step-th code point from first to last. With first 0x100, last 0x12E, step 2 and
// delta 1, 0x102 becomes 0x103 while 0x101 stays.
struct LowerRun {
    uint32_t first, last, step;
    int32_t delta;
};

constexpr LowerRun LOWER_RUNS[] = {
#include "unicode_lower_table.inc"
};

uint32_t lower_code_point(uint32_t cp) {
    for (const LowerRun& run : LOWER_RUNS) {
        if (cp < run.first) break;  // runs are sorted by their first code point
        if (cp <= run.last && (cp - run.first) % run.step == 0) return uint32_t(int64_t(cp) + run.delta);
    }
    return cp;
}

}  // namespace

std::string unicode_lower(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (uint32_t cp : utf8_code_points(utf8)) {
        if (cp == 0x130) {
            out += 'i';
            append_utf8(out, 0x307);
        } else {
            append_utf8(out, lower_code_point(cp));
        }
    }
    return out;
}

}  // namespace zorvek
