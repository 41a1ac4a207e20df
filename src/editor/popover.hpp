// The colour and thickness popover: its geometry under (or above) the tool
// strip, its hit test, what a click or a drag on each item changes (with one
// undo snapshot per change), the eyedropper that samples the image, and the
// hexadecimal colour field.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/bitmap.hpp"
#include "editor/chrome/chrome_layout.hpp"
#include "editor/editor_state.hpp"

namespace zorvek {

// A colour written RRGGBB as the editor stores it, 0x00BBGGRR.
constexpr std::uint32_t rgb_color(std::uint32_t rrggbb) {
    return (rrggbb >> 16 & 0xFF) | (rrggbb & 0xFF00) | (rrggbb & 0xFF) << 16;
}

// The ten fixed swatches, in order.
inline constexpr std::uint32_t POPOVER_PALETTE[10] = {
    rgb_color(0xFF2D92), rgb_color(0xFF453A), rgb_color(0xFF9F0A), rgb_color(0xFFD60A), rgb_color(0x32D74B),
    rgb_color(0x64D2FF), rgb_color(0x0A84FF), rgb_color(0xBF5AF2), rgb_color(0xFFFFFF), rgb_color(0x1D1D1F),
};

struct PopoverSwatch {
    std::uint32_t color = 0;
    IRect rect;
};

struct PopoverFontChip {
    std::uint8_t font_index = 0;
    IRect rect;
};

// Client rectangles of the popover's parts, right and bottom exclusive.
struct PopoverLayout {
    std::vector<PopoverSwatch> palette;
    std::vector<PopoverSwatch> recent;    // at most eight, newest first
    std::vector<PopoverFontChip> fonts;   // four in text mode, else none
    IRect panel;
    IRect hex_field;
    IRect eyedropper;
    IRect sv_square;
    IRect hue_slider;
    std::optional<IRect> thickness_slider;  // outside text mode
    std::optional<IRect> bold_toggle;       // text mode
    std::optional<IRect> size_slider;       // text mode
    std::int32_t section_top = 0;  // where the thickness or font section begins
};

// The font section replaces the thickness slider while the tool is Text, a
// text is typed, or the selected annotation is a Text.
bool popover_text_mode(const EditorState& state);

PopoverLayout layout_popover(float scale, const ChromeLayout& chrome, const std::vector<std::uint32_t>& recent_colors,
                             bool text_mode);
// The layout for the editor as it is now.
PopoverLayout popover_layout_for(const EditorState& state, const ChromeLayout& chrome);
// The popover's panel (cursor shape, painting).
IRect popover_rect(const EditorState& state, const ChromeLayout& chrome);

struct PopoverHit {
    PopoverItem item = PopoverItem::None;
    std::uint8_t sub_index = 0;  // swatch index, or font index for a chip
    friend bool operator==(const PopoverHit&, const PopoverHit&) = default;
};
PopoverHit popover_hit_test(const PopoverLayout& layout, IPoint client);

// A left press while the popover may be open.
enum class PopoverPress : std::uint8_t {
    NotOpen,          // the press goes on to the rest of the editor
    ClosedOutside,    // the press closed the popover and goes on
    ClosedOnButton,   // the press on the popover's own toolbar button only closed it
    Inside,           // the popover took the press (a slider drag may have started)
};
PopoverPress popover_press(EditorState& state, const ChromeLayout& chrome, IPoint client);

// Applies the square or a slider at a client point (on the press and every
// move of a PopoverDrag).
void popover_drag(EditorState& state, PopoverItem item, const PopoverLayout& layout, IPoint client);
// A mouse move of a running PopoverDrag: the layout is computed again first.
void popover_drag_move(EditorState& state, const ChromeLayout& chrome, IPoint client);
// The release (or lost capture) of a PopoverDrag: a colour drag adds its
// colour to the recent ones; the change's snapshot allowance ends.
void end_popover_drag(EditorState& state, PopoverItem item);

// The popover item under the cursor; true when it changed (repaint).
bool update_popover_hover(EditorState& state, const ChromeLayout& chrome, IPoint client);

// The image pixel under a client point as 0x00BBGGRR, when there is one.
std::optional<std::uint32_t> image_color_at(const EditorState& state, IPoint client);

// Eyedropper: a move samples the pixel under the cursor; the next press
// disarms it and, on an image pixel of the canvas, picks that colour; either
// way (and on Esc) the popover opens again.
void eyedropper_move(EditorState& state, IPoint client);
void eyedropper_press(EditorState& state, const ChromeLayout& chrome, IPoint client);
void cancel_eyedropper(EditorState& state);

// Hex colour field. A press anywhere but in the open popover's field applies
// the typed digits first.
void hex_input_before_press(EditorState& state, const ChromeLayout& chrome, IPoint client);
// Ends the typing; with `apply`, digits that parse become the colour. False
// when the field was not being typed.
bool end_hex_input(EditorState& state, bool apply);
// A WM_CHAR unit for the field: hex digits are appended upper-case, up to six.
bool hex_input_on_char(EditorState& state, char16_t unit);
// What a paste leaves in the field: leading blanks and #s skipped, then the
// first six hexadecimal digits, other characters skipped.
std::string hex_digits_from_paste(std::string_view text);

}  // namespace zorvek
