// The editor's four text fonts and the measuring of text annotations. The
// measuring itself is the platform's (GDI+ on Windows) behind TextMeasurer;
// the block rules (lines split at "\n", no wrapping) are here.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace zorvek {

// One row of the font choice: the label saved in settings and its two faces.
struct EditorFont {
    const char* label;
    const char* regular_face;
    const char* bold_face;
};

inline constexpr std::array<EditorFont, 4> EDITOR_FONTS{{
    {"Sans", "Segoe UI Semibold", "Segoe UI"},
    {"Serif", "Georgia", "Georgia"},
    {"Mono", "Consolas", "Consolas"},
    {"Hand", "Segoe Print", "Segoe Print"},
}};

// Rows past the table read as the last one.
constexpr std::uint8_t editor_font_row(std::uint8_t font_index) { return font_index > 3 ? 3 : font_index; }
// The face a text of that font and weight is drawn with.
const char* editor_font_face(std::uint8_t font_index, bool bold);

// Measures one line of text at a line height (pixels); none when no font can
// be made for that row and weight.
class TextMeasurer {
public:
    virtual ~TextMeasurer() = default;
    virtual std::optional<float> measure_line(std::uint8_t font_index, bool bold, std::string_view text,
                                              float line_height) const = 0;
};

// A measurer that has no fonts: every text takes the half-line-height estimate.
class NoFontMeasurer final : public TextMeasurer {
public:
    std::optional<float> measure_line(std::uint8_t, bool, std::string_view, float) const override {
        return std::nullopt;
    }
};

struct TextBlockSize {
    float width = 0;
    float height = 0;
};

// Width of the widest line and height n x line height (n >= 1; a trailing
// "\n" makes an empty last line). Without a font, 0.5 x line height per character.
TextBlockSize measure_text_block(const TextMeasurer& measurer, std::string_view text, float line_height,
                                 std::uint8_t font_index, bool bold);

}  // namespace zorvek
