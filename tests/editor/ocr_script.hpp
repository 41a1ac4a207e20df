// Recognised text for the editor's tests, laid out the way the OCR reports it,
// so selection and blur tests need no models: fixed-size character boxes in
// reading order, one block per separately detected piece of a line, and a
// gap space (block all ones) between two pieces.
#pragma once
#include <initializer_list>
#include <string_view>
#include <vector>

#include "editor/editor_state.hpp"
#include "editor/textsel/text_layer.hpp"
#include "ocr/ocr_result.hpp"
#include "base/text.hpp"

namespace zorvek::test {

inline constexpr std::int32_t GLYPH_W = 10;
inline constexpr std::int32_t GLYPH_H = 20;

// One detected piece of a line: its text, left edge and block number.
struct Piece {
    std::string_view text;
    std::int32_t x = 0;
    std::uint64_t block = 0;
};

// Line `line` at `top`: its pieces left to right, indices counted across them.
inline std::vector<OcrChar> ocr_line(std::uint64_t line, std::int32_t top, std::initializer_list<Piece> pieces) {
    std::vector<OcrChar> out;
    std::uint64_t index = 0;
    std::int32_t previous_right = 0;
    for (const Piece& piece : pieces) {
        if (!out.empty())
            out.push_back({previous_right, top, piece.x, top + GLYPH_H, line, index++, GAP_SPACE_BLOCK, ' '});
        std::int32_t x = piece.x;
        for (const std::uint32_t cp : utf8_code_points(piece.text)) {
            out.push_back({x, top, x + GLYPH_W, top + GLYPH_H, line, index++, piece.block, cp});
            x += GLYPH_W;
        }
        previous_right = x;
    }
    return out;
}

inline std::vector<OcrChar> joined(std::initializer_list<std::vector<OcrChar>> parts) {
    std::vector<OcrChar> out;
    for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

// The editor after the OCR reply of its current request arrived with `chars`.
inline void read_text(EditorState& state, std::vector<OcrChar> chars) {
    start_ocr_request(state);
    accept_ocr_chars(state, std::move(chars));
}

// The characters of a selection, as text (for readable expectations).
inline std::string chars_of(const TextLayer& layer, const std::vector<std::size_t>& indices) {
    std::string out;
    for (const std::size_t i : indices) append_utf8(out, (*layer.chars)[i].ch);
    return out;
}

}  // namespace zorvek::test
