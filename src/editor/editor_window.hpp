// The editor window's portable decisions: its size and place at opening, the
// state it opens with from Config, what it hands back when it closes, the
// layout switch, and its timer ids. The Win32 half creates the window and
// routes its messages to these and to the other editor modules.
#pragma once
#include <cstdint>
#include <string_view>

#include "base/bitmap.hpp"
#include "shell/config.hpp"
#include "editor/editor_settings.hpp"
#include "editor/editor_state.hpp"

namespace zorvek {

inline constexpr std::uint32_t CARET_TIMER_ID = 3;    // caret blink of typed text and the hex field
inline constexpr std::uint32_t STATUS_TIMER_ID = 4;   // 16 ms ticks while a status message fades
inline constexpr std::uint32_t TOOLTIP_TIMER_ID = 5;  // hover delay before a tooltip
inline constexpr std::uint32_t STATUS_TICK_MS = 16;

// The caret blink period: the system's blink time limited to 300..1200 ms.
std::uint32_t caret_blink_ms(std::uint32_t system_blink_ms);

// The window rectangle (screen pixels, right and bottom exclusive) for an image
// on a monitor of that DPI and work area: small images get a roomy window,
// larger ones are scaled to fit 98 % of the work area, never below 680 x 420 s.
IRect editor_window_rect(std::uint32_t image_width, std::uint32_t image_height, std::uint32_t dpi,
                         const IRect& work_area, bool bottom_dock);

// The smallest tracking size of the window at a DPI.
IPoint editor_min_track_size(std::uint32_t dpi);

// "bottom_dock" exactly; anything else is the top_unified layout.
bool layout_is_bottom_dock(std::string_view editor_layout);
// Row of EDITOR_FONTS for a saved label: serif, mono or hand in any case, else Sans.
std::uint8_t font_index_from_name(std::string_view editor_font);

// The state an editor opens with on `image` (placed at 0, 0), with settings
// from Config clamped to their ranges and chrome metrics for the DPI.
EditorState make_editor_state(const Config& config, Bitmap image, std::uint32_t dpi);

// The settings the editor hands back: font label, recent colours, colour,
// width, the size rounded half away from zero, bold.
EditorSettings editor_settings_from_state(const EditorState& state);

// Closing: the text being typed is committed first, then the settings are taken.
EditorSettings close_editor_state(EditorState& state);

// WM_EDITOR_SET_LAYOUT: switches to the layout when it differs, closing the
// popover and hiding the tooltip, then refits (or clamps a chosen zoom) for
// the client size. False when nothing changed; when true, the window also
// hides the tooltip window, drops the annotation cache and repaints.
bool switch_editor_layout(EditorState& state, bool bottom_dock, std::int32_t client_width, std::int32_t client_height);

// WM_SIZE: the view refits to the new layout, or keeps a chosen zoom and
// stays in it. A minimised window (an empty client area until it is
// restored) keeps its view and pan as they were: false, nothing to redo.
bool window_resized(EditorState& state, const ChromeLayout& layout, bool minimized);

}  // namespace zorvek
