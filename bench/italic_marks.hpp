// Italic words in the benchmark's lines: a span between « and » (U+00AB, U+00BB) is drawn in
// the face's italic; the marks themselves are neither drawn nor part of what is read.
#pragma once
#include <string>
#include <vector>

namespace zorvek::bench {

constexpr char32_t ITALIC_OPEN = 0xAB, ITALIC_CLOSE = 0xBB;

// A line's runs of upright and italic text, parted at the marks (in any string of code
// points or UTF-16 units: both marks are single units).
template <class Text>
struct MarkedRun {
    bool italic = false;
    Text text;
};
template <class Text>
std::vector<MarkedRun<Text>> marked_runs(const Text& line) {
    std::vector<MarkedRun<Text>> runs(1);
    for (auto c : line) {
        if (char32_t(c) == ITALIC_OPEN || char32_t(c) == ITALIC_CLOSE) {
            if (!runs.back().text.empty()) runs.emplace_back();
            runs.back().italic = char32_t(c) == ITALIC_OPEN;
            continue;
        }
        runs.back().text.push_back(c);
    }
    return runs;
}

// The UTF-8 text without the marks: what a reader should read.
inline std::string without_marks(const std::string& utf8) {
    std::string out;
    for (size_t i = 0; i < utf8.size(); ++i) {
        if (i + 1 < utf8.size() && static_cast<unsigned char>(utf8[i]) == 0xC2 &&
            (static_cast<unsigned char>(utf8[i + 1]) == 0xAB || static_cast<unsigned char>(utf8[i + 1]) == 0xBB)) {
            ++i;
            continue;
        }
        out.push_back(utf8[i]);
    }
    return out;
}

}  // namespace zorvek::bench
