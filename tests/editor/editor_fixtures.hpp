// Small builders shared by the editor's tests.
#pragma once
#include <memory>
#include <optional>
#include <string_view>

#include "base/bitmap.hpp"
#include "editor/editor_state.hpp"
#include "editor/model/text_metrics.hpp"
#include "base/gfx.hpp"

namespace zorvek::test {

// Every character is `advance` times the line height wide.
class FixedWidthMeasurer final : public TextMeasurer {
public:
    explicit FixedWidthMeasurer(float advance = 0.6f) : advance_(advance) {}
    std::optional<float> measure_line(std::uint8_t, bool, std::string_view text, float line_height) const override {
        return advance_ * line_height * static_cast<float>(utf8_char_count(text));
    }

private:
    float advance_;
};

inline std::shared_ptr<const Bitmap> blank_image(std::uint32_t width, std::uint32_t height) {
    Bitmap b;
    b.width = width;
    b.height = height;
    b.pixels.assign(std::size_t{width} * height * 4, 0);
    return std::make_shared<const Bitmap>(std::move(b));
}

// An open editor on a blank image at 96 DPI, top_unified.
inline EditorState editor_on(std::uint32_t width, std::uint32_t height) {
    EditorState s;
    s.image = blank_image(width, height);
    return s;
}

inline ann::Rectangle rect_ann(float x1, float y1, float x2, float y2, std::uint32_t color = 0xFF, float width = 2) {
    return {{x1, y1}, {x2, y2}, color, width};
}

}  // namespace zorvek::test
