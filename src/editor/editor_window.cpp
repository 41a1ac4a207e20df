/*
 * Computes the numbers and state transitions of an editor window without calling the system.
 * Opening uses editor_window_rect for the place and make_editor_state for the content, both scaled
 * from a DPI that counts as at least 96. While the window is open, layout switches and resizes end
 * in refit_or_clamp, so the view follows the new layout. Closing turns the state back into
 * EditorSettings.
 */
#include "editor/editor_window.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "editor/chrome/color.hpp"
#include "editor/text_edit.hpp"
#include "editor/units.hpp"
#include "editor/view.hpp"

namespace zorvek {

namespace {

// 144 DPI gives 1.5; 0 or 72 gives 1, so sizes never shrink below their 96 DPI values.
float window_scale(std::uint32_t dpi) { return static_cast<float>(std::max<std::uint32_t>(dpi, 96)) / 96.0f; }

bool ascii_iequals(std::string_view a, std::string_view b) { return same_font_face(a, b); }

}  // namespace

// Windows reports INFINITE (0xFFFFFFFF) when blinking is switched off, which becomes 1200 here;
// 530 passes unchanged.
std::uint32_t caret_blink_ms(std::uint32_t system_blink_ms) { return std::clamp<std::uint32_t>(system_blink_ms, 300, 1200); }

IPoint editor_min_track_size(std::uint32_t dpi) {
    const float s = window_scale(dpi);
    return {trunc_i32(680 * s), trunc_i32(420 * s)};
}

IRect editor_window_rect(std::uint32_t image_width, std::uint32_t image_height, std::uint32_t dpi,
                         const IRect& work, bool bottom_dock) {
    const float s = window_scale(dpi);
    const std::int32_t chrome = trunc_i32((bottom_dock ? 144 : 112) * s);
    const std::int32_t margin = trunc_i32(32 * s);
    const std::int32_t extra = chrome + margin;
    const IPoint minimum = editor_min_track_size(dpi);
    // Raising the available size to the minimum keeps the lower bound of each clamp below from
    // exceeding its upper one, which std::clamp requires.
    const std::int32_t avail_w = std::max(work.width(), minimum.x);
    const std::int32_t avail_h = std::max(work.height(), minimum.y);
    const std::int32_t max_w = std::clamp(round_i32(0.98f * static_cast<float>(avail_w)), minimum.x, avail_w);
    const std::int32_t max_h = std::clamp(round_i32(0.98f * static_cast<float>(avail_h)), minimum.y, avail_h);
    const std::int64_t room_h = std::max<std::int64_t>(std::int64_t{max_h} - extra, 1);
    const std::int64_t w = std::max<std::uint32_t>(image_width, 1), h = std::max<std::uint32_t>(image_height, 1);

    std::int64_t width = 0, height = 0;
    // Small images keep 1:1 pixels. 800 x 600 at 96 DPI, top layout, on a 1920 x 1040 work area:
    // extra is 144 and room_h 875, so the window is 960 x 864 at (480, 88).
    if (image_width < 1000 && image_height < 1000 && w <= max_w && h <= room_h) {
        width = w + trunc_i32(160 * s);
        height = h + trunc_i32(120 * s) + extra;
    } else {
        // The tighter axis decides, and 1.0 stops enlargement. 3840 x 2160 on the same work area:
        // k is the smaller of 1882/3840 and 875/2160, about 0.405, giving a 1588 x 1019 window.
        const float k = std::min({static_cast<float>(max_w) / static_cast<float>(w),
                                  static_cast<float>(room_h) / static_cast<float>(h), 1.0f});
        width = std::int64_t{std::max(round_i32(static_cast<float>(w) * k), 1)} + margin;
        height = std::int64_t{std::max(round_i32(static_cast<float>(h) * k), 1)} + extra;
    }
    const auto window_w = static_cast<std::int32_t>(std::clamp<std::int64_t>(width, minimum.x, max_w));
    const auto window_h = static_cast<std::int32_t>(std::clamp<std::int64_t>(height, minimum.y, max_h));
    // Centred in the available size. When the work area is smaller than the minimum, the window
    // starts at its left or top edge and runs past the opposite one.
    const std::int32_t x = work.left + std::max(avail_w - window_w, 0) / 2;
    const std::int32_t y = work.top + std::max(avail_h - window_h, 0) / 2;
    return {x, y, x + window_w, y + window_h};
}

bool layout_is_bottom_dock(std::string_view editor_layout) { return editor_layout == "bottom_dock"; }

std::uint8_t font_index_from_name(std::string_view name) {
    if (ascii_iequals(name, "serif")) return 1;
    if (ascii_iequals(name, "mono")) return 2;
    if (ascii_iequals(name, "hand")) return 3;
    return 0;
}

EditorState make_editor_state(const Config& config, Bitmap image, std::uint32_t dpi) {
    image.x = 0;
    image.y = 0;
    EditorState state;
    state.metrics = chrome_metrics_for_dpi(std::max<std::uint32_t>(dpi, 96));
    state.image = std::make_shared<const Bitmap>(std::move(image));
    state.font_index = font_index_from_name(config.editor_font);
    state.recent_colors = config.recent_colors;
    state.color = config.editor_color;
    // A config value outside the range is pulled in, not rejected: 0 becomes 1 and 99 becomes 30.
    state.width = std::clamp(config.editor_width, 1, 30);
    state.font_size = std::clamp(static_cast<float>(config.editor_font_size), 12.0f, 120.0f);
    state.bold = config.editor_bold;
    const Hsv hsv = color_to_hsv(state.color);
    state.hue = hsv.hue;
    state.saturation = hsv.saturation;
    state.value = hsv.value;
    state.screenshots_dir = config.screenshots_dir;
    state.bottom_dock = layout_is_bottom_dock(config.editor_layout);
    return state;
}

EditorSettings editor_settings_from_state(const EditorState& state) {
    EditorSettings settings;
    settings.editor_font = EDITOR_FONTS[editor_font_row(state.font_index)].label;
    settings.recent_colors = state.recent_colors;
    settings.editor_color = state.color;
    settings.editor_width = state.width;
    settings.editor_font_size = round_i32(state.font_size);
    settings.editor_bold = state.bold;
    return settings;
}

EditorSettings close_editor_state(EditorState& state) {
    commit_text(state);
    return editor_settings_from_state(state);
}

bool switch_editor_layout(EditorState& state, bool bottom_dock, std::int32_t client_width, std::int32_t client_height) {
    if (state.bottom_dock == bottom_dock) return false;
    state.bottom_dock = bottom_dock;
    state.popover_open = false;
    state.tooltip_shown = false;
    // Laid out with the new dock value, since the canvas differs between the two layouts.
    refit_or_clamp(state, layout_chrome(client_width, client_height, state.metrics, bottom_dock));
    return true;
}

bool window_resized(EditorState& state, const ChromeLayout& layout, bool minimized) {
    if (minimized) return false;
    refit_or_clamp(state, layout);
    return true;
}

}  // namespace zorvek
