// The small floating bar of two labelled buttons: "Cancel" and "Crop" under
// a crop rectangle, "Copy text" and "Blur" by a selection of recognised
// text. When it shows, where it goes, what lies under a point, and what its
// buttons do.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "editor/editor_host.hpp"
#include "base/gfx_icons.hpp"

namespace zorvek {

// A button's icon, id and label.
struct ActionItem {
    IconId icon;
    ActionButton id;
    std::string_view label;
};

inline constexpr std::array<ActionItem, 2> TEXT_BAR_ITEMS{{
    {IconId::Copy, ActionButton::CopyText, "Copy text"},
    {IconId::Blur, ActionButton::Blur, "Blur"},
}};
inline constexpr std::array<ActionItem, 2> CROP_BAR_ITEMS{{
    {IconId::Cross, ActionButton::Cancel, "Cancel"},
    {IconId::Check, ActionButton::Crop, "Crop"},
}};

// Measures a text in one of the four chrome fonts (pixels).
using ChromeTextWidth = std::function<std::int32_t(std::size_t font, std::string_view text)>;

struct ActionBar {
    std::vector<std::pair<ActionButton, IRect>> buttons;  // left to right
    IRect bar;
    std::array<ActionItem, 2> items{};
    std::optional<ActionButton> primary;  // drawn as the accent button
};

// What the bar stands by: the centre x, and the top (none: the bar always
// goes below) and bottom, in client pixels.
struct ActionAnchor {
    std::int32_t centre_x = 0;
    std::optional<std::int32_t> top;
    std::int32_t bottom = 0;
};

// The bar above the anchor, or below it when there is no room (or no top),
// kept 6 s inside `canvas` (the caller passes the part the dock leaves
// free); each button is 40 s plus its label wide.
ActionBar place_action_bar(float scale, const std::array<ActionItem, 2>& items,
                           const std::array<std::int32_t, 2>& label_widths, const ActionAnchor& anchor,
                           const IRect& canvas);

// The bar for the current state: the crop bar while a crop rectangle waits,
// the text bar by a finished selection of recognised text, else none.
std::optional<ActionBar> layout_action_bar(const EditorState& state, const ChromeLayout& layout,
                                           const ChromeTextWidth& text_width);

// A point on the bar: `hit`, with the button under it (none between buttons).
struct ActionHit {
    bool hit = false;
    std::optional<ActionButton> button;
};
ActionHit action_bar_hit(const std::optional<ActionBar>& bar, IPoint point);

// The current bar under a point, only where the bar shows: the chrome painted
// over the canvas (title bar, toolbar, status strip, dock) keeps its presses.
ActionHit action_bar_at(const EditorState& state, const EditorHost& host, const ChromeLayout& layout, IPoint point);

// The bar of the current state, measured through the host.
std::optional<ActionBar> current_action_bar(const EditorState& state, const EditorHost& host,
                                            const ChromeLayout& layout);

// Runs a button's command.
void run_action(EditorState& state, EditorHost& host, ActionButton button);

}  // namespace zorvek
