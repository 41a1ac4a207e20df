// The editor's own frame: DPI-scaled chrome sizes and fonts, where every
// title-bar, toolbar and dock button sits in either layout, and the hit tests
// built on that geometry (buttons, the draggable title zone, resize borders).
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "geometry.hpp"
#include "base/gfx.hpp"

namespace zorvek {

// Title-bar and tool-strip buttons; the number is also the command id.
enum class ChromeButton : std::uint8_t {
    Select = 0,
    Pen = 1,
    Rectangle = 2,
    Ellipse = 3,
    Line = 4,
    Arrow = 5,
    Text = 6,
    Crop = 7,
    Colour = 8,
    Undo = 9,
    Redo = 10,
    ZoomOut = 11,
    Fit = 12,
    ZoomIn = 13,
    Copy = 14,
    Save = 15,
    Done = 16,
    Minimise = 17,
    Maximise = 18,
    Close = 19,
    None = 20,
};

// Tool buttons (0..7) act on press; every other button on release over itself.
constexpr bool is_tool_button(ChromeButton b) { return static_cast<std::uint8_t>(b) <= 7; }

// Sizes of the chrome for one DPI; integers are base values times `scale`,
// rounded half away from zero.
struct ChromeMetrics {
    // Title text, button labels, secondary texts, emphasised small texts.
    std::array<TextStyleSpec, 4> fonts{};
    float scale = 1;
    std::int32_t title_height = 40;
    std::int32_t toolbar_height = 46;
    std::int32_t status_height = 26;
    std::int32_t toolbar_button = 34;
    float icon_size = 20;
    std::int32_t button_gap = 2;
    std::int32_t separator_margin = 9;
    std::int32_t text_button_height = 28;
    std::int32_t caption_button_width = 46;
    std::int32_t dock_height = 54;  // also the width of the fit button
    std::int32_t dock_button = 38;
    float dock_icon_size = 22;
    std::int32_t dock_margin = 14;

    // round(base x scale) as the chrome's integer sizes are made.
    std::int32_t px(float base) const;
};

// s = max(dpi, 48) / 96 clamped to 0.5..4.
ChromeMetrics chrome_metrics_for_dpi(std::uint32_t dpi);

// The chrome geometry for one client size and layout (client pixels, right and
// bottom exclusive). Computed on demand, never cached.
struct ChromeLayout {
    std::vector<std::pair<ChromeButton, IRect>> buttons;  // title bar first, then the strip
    std::vector<IRect> separators;                        // 1 px wide
    IRect title_bar;
    IRect status_bar;
    IRect canvas;  // where the image is drawn and panned
    IRect view;    // where it is fitted and centred
    std::optional<IRect> toolbar;  // top_unified only
    std::optional<IRect> dock;     // bottom_dock only
    std::int32_t client_width = 0;
    std::int32_t client_height = 0;
    bool bottom_dock = false;
};

ChromeLayout layout_chrome(std::int32_t client_width, std::int32_t client_height, const ChromeMetrics& metrics,
                           bool bottom_dock);

// Appends the tools, colour, undo and redo (and with `with_zoom` zoom out and
// in) with their separators, from x0 rightwards.
void layout_tool_strip(ChromeLayout& layout, std::int32_t gap, std::int32_t separator_margin, std::int32_t x0,
                       std::int32_t top, std::int32_t side, std::int32_t separator_top, std::int32_t separator_height,
                       bool with_zoom);

// The first button containing the point, or None.
ChromeButton button_at(const ChromeLayout& layout, IPoint point);
// The rectangle of a button when the layout has it.
std::optional<IRect> button_rect(const ChromeLayout& layout, ChromeButton button);
// In the title bar and in no button: the window can be dragged from there.
bool in_title_zone(const ChromeLayout& layout, IPoint point);
// In the canvas and in none of the title bar, toolbar, status strip and dock.
bool in_canvas_only(const ChromeLayout& layout, IPoint point);

// The non-client answer for a client point; the Win32 side maps it to HT codes.
enum class NcHit : std::uint8_t {
    Client,
    Caption,
    MaxButton,
    Left,
    Right,
    Top,
    Bottom,
    TopLeft,
    TopRight,
    BottomLeft,
    BottomRight,
};

// Resize borders of width `border` (none while maximised), then the maximise
// button, other buttons (client), the title zone (caption), the rest (client).
NcHit chrome_nc_hit(const ChromeLayout& layout, IPoint client_point, std::int32_t border, bool maximized);

// The resize border: at least 4 px, else the frame plus padded border of the DPI.
constexpr std::int32_t resize_border_width(std::int32_t frame_plus_padding) {
    return frame_plus_padding > 4 ? frame_plus_padding : 4;
}

// The hovered button after a mouse move: the button under the cursor while no
// gesture runs or a chrome button is held, else none; Maximise while the
// non-client maximise button is hovered.
ChromeButton hovered_button_after_move(bool idle_or_chrome_press, ChromeButton under_cursor, bool nc_max_hover);

// Whether the face a font really got is the one asked for: the same length and
// bytes, ASCII letters compared without case.
bool same_font_face(std::string_view asked, std::string_view got);

}  // namespace zorvek
