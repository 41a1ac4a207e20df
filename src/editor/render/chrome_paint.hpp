// The texts and looks of the editor's frame: the hint line and OCR status of
// the status strip, the title bar's text and window buttons, and where the
// status strip places its texts. The Win32 painter measures and draws them.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "editor/chrome/chrome_layout.hpp"
#include "base/gfx_icons.hpp"

namespace zorvek {

struct EditorState;
struct TextLayer;
struct ChromePaintState;

// Frame colours: GDI fills as COLORREF, GDI+ as ARGB, text as 0x00RRGGBB.
inline constexpr std::uint32_t CHROME_BACKGROUND_COLORREF = 0x001F1D1D;  // RGB 1D1D1F
inline constexpr std::uint32_t CHROME_LINE_COLORREF = 0x002E2C2C;        // RGB 2C2C2E
inline constexpr std::uint32_t CLOSE_HOVER_COLORREF = 0x001C2BC4;        // RGB C42B1C
inline constexpr std::uint32_t CLOSE_PRESSED_COLORREF = 0x001C2AB2;      // RGB B22A1C
inline constexpr std::uint32_t TEXT_BRIGHT_RGB = 0xF5F5F7;
inline constexpr std::uint32_t TEXT_NORMAL_RGB = 0xC7C7CC;
inline constexpr std::uint32_t TEXT_DIM_RGB = 0x8E8E93;
inline constexpr std::uint32_t DOCK_FILL_ARGB = 0xFF2A2A2D;
inline constexpr std::uint32_t DOCK_BORDER_ARGB = 0x1AFFFFFF;
inline constexpr std::uint32_t OCR_BUSY_DOT_ARGB = 0xFFFF9F0A;
inline constexpr std::uint32_t OCR_DONE_DOT_ARGB = 0xFF32D74B;

// The OCR status of the status strip and whether reading is still going on.
struct OcrStatus {
    std::string text;  // empty when there is none
    bool busy = false;
};
OcrStatus ocr_status(const TextLayer& layer);

// The hint line for what the user is doing now.
std::string hint_text(const EditorState& state);

// "{width} × {height}   {zoom}%".
std::string status_size_text(std::uint32_t width, std::uint32_t height, float zoom);

// The look of a title-bar button in the current hover and press state.
struct ButtonLook {
    std::optional<std::uint32_t> fill;  // ARGB (Copy, Save, Done, minimise, maximise)
    std::optional<std::uint32_t> fill_colorref;  // the close button's GDI fill
    std::uint32_t icon_argb = 0;
    std::optional<IconId> icon;
    std::uint32_t label_rgb = 0;  // Copy, Save and Done
};
// Buttons 14..19; hovered and pressed come from the paint state.
ButtonLook title_button_look(ChromeButton button, const ChromePaintState& paint);

// The icon and label of Copy or Save centred as one group in the button.
struct TextButtonContent {
    FPoint icon_centre;
    float icon_size = 0;
    IRect label;  // left aligned, vertically centred
};
TextButtonContent text_button_content(const IRect& button, float label_width, float scale);

// The title text's rectangle: after the application icon (when there is one),
// up to 8 s before the Copy button.
IRect title_text_rect(const ChromeLayout& layout, const ChromeMetrics& metrics, bool has_icon);
// Where the 16 s application icon goes in the title bar.
IRect title_icon_rect(const ChromeLayout& layout, const ChromeMetrics& metrics);

// The status strip's texts from the right: size and zoom, the OCR status with
// its dot, then the hint in what is left.
struct StatusStripPlan {
    IRect size_text;
    std::optional<IRect> ocr_text;
    FPoint dot_centre;
    float dot_radius = 0;
    std::uint32_t dot_argb = 0;
    std::uint32_t ocr_text_rgb = 0;
    IRect hint;
};
// `size_text_width` and `ocr_text_width` are measured in chrome font 2; the
// OCR text is left out when `ocr_status` is empty.
StatusStripPlan status_strip_plan(const ChromeLayout& layout, const ChromeMetrics& metrics,
                                  std::int32_t size_text_width, std::int32_t ocr_text_width, bool has_ocr_status,
                                  bool ocr_busy);

// The dock's panel rectangle grown for its shadow, for the paint-rectangle test.
IRect dock_paint_bounds(const IRect& dock, const ChromeMetrics& metrics);

}  // namespace zorvek
