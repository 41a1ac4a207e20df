// Recognised text over a 1920x1080 screenshot for the editor's benchmarks:
// 50 lines of 40 characters (words of 5 and a blank) in two columns of blocks.
#pragma once
#include <cstdint>
#include <vector>

#include "editor/textsel/text_layer.hpp"

namespace zorvek::bench {

inline std::vector<OcrChar> screenful_of_text() {
    std::vector<OcrChar> chars;
    for (std::uint64_t line = 0; line < 50; ++line)
        for (std::uint64_t i = 0; i < 40; ++i) {
            const auto x = static_cast<std::int32_t>(40 + i * 11 + (i >= 20 ? 400 : 0));
            const auto y = static_cast<std::int32_t>(30 + line * 20);
            const std::uint32_t ch = i % 6 == 5 ? ' ' : 'a' + static_cast<std::uint32_t>((line + i) % 26);
            chars.push_back({x, y, x + 10, y + 16, line, i, line * 2 + (i >= 20), ch});
        }
    return chars;
}

}  // namespace zorvek::bench
