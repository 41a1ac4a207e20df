/*
 * Looks up font faces and measures text blocks line by line through a TextMeasurer, with an
 * estimate when it has no font.
 */
#include "editor/model/text_metrics.hpp"

#include <algorithm>

#include "base/gfx.hpp"

namespace zorvek {

const char* editor_font_face(std::uint8_t font_index, bool bold) {
    const EditorFont& row = EDITOR_FONTS[editor_font_row(font_index)];
    return bold ? row.bold_face : row.regular_face;
}

TextBlockSize measure_text_block(const TextMeasurer& measurer, std::string_view text, float line_height,
                                 std::uint8_t font_index, bool bold) {
    std::size_t lines = 0;
    float widest = 0;
    bool have_font = true;
    std::size_t most_chars = 0;
    // The loop has no condition because the last line ends it, so empty text still counts as one
    // line.
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find('\n', start);
        const std::string_view line = text.substr(start, end == std::string_view::npos ? end : end - start);
        ++lines;
        if (have_font) {
            const auto width = measurer.measure_line(font_index, bold, line, line_height);
            // One failed line ends measuring for the block, and the widths found so far are
            // discarded below.
            if (width) widest = std::max(widest, *width);
            else have_font = false;
        }
        most_chars = std::max(most_chars, utf8_char_count(line));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    // Example: 10 characters at line height 20 give a width of 100.
    if (!have_font) widest = 0.5f * line_height * static_cast<float>(most_chars);
    return {widest, static_cast<float>(lines) * line_height};
}

}  // namespace zorvek
