// The editor window's opening size, the settings it opens with and hands back,
// and the layout switch.
#include <gtest/gtest.h>

#include "editor/editor_window.hpp"
#include "editor/text_edit.hpp"
#include "editor/view.hpp"
#include "editor_fixtures.hpp"

namespace zorvek {
namespace {

struct WindowCase {
    const char* name;
    std::uint32_t image_w, image_h, dpi;
    IRect work;
    bool bottom_dock;
    IRect expected;
};

TEST(EditorWindowRect, FollowsTheSizeRule) {
    const IRect full_hd{0, 0, 1920, 1040};
    const WindowCase cases[] = {
        // Both formulas are clamped up to the minimum 680 x 420.
        {"1x1 image", 1, 1, 96, full_hd, false, {620, 310, 1300, 730}},
        // Below 1000 px: the image plus 160 x 120 s and the chrome.
        {"999 px wide", 999, 500, 96, full_hd, false, {380, 138, 1539, 902}},
        // 1000 px takes the scaled branch even though it would fit.
        {"1000 px wide", 1000, 500, 96, full_hd, false, {444, 198, 1476, 842}},
        {"999 px in the dock layout", 999, 500, 96, full_hd, true, {380, 122, 1539, 918}},
        // Scaled to the room left under the chrome of 98 % of the work area.
        {"large image", 4000, 3000, 96, full_hd, false, {360, 10, 1559, 1029}},
        {"tall thin image", 10, 5000, 96, full_hd, false, {620, 10, 1300, 1029}},
        // A work area below the minimum still gives the minimum, at its top-left corner.
        {"tiny work area", 800, 600, 96, {100, 50, 600, 350}, false, {100, 50, 780, 470}},
        {"1x1 at 144 DPI", 1, 1, 144, {0, 0, 2880, 1560}, false, {930, 465, 1950, 1095}},
        // DPI below 96 counts as 96.
        {"1x1 at 72 DPI", 1, 1, 72, full_hd, false, {620, 310, 1300, 730}},
        {"offset monitor", 1, 1, 96, {-1920, 200, 0, 1240}, false, {-1300, 510, -620, 930}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(editor_window_rect(c.image_w, c.image_h, c.dpi, c.work, c.bottom_dock), c.expected) << c.name;
}

TEST(EditorWindowRect, MinimumTrackSizeFollowsTheDpi) {
    EXPECT_EQ(editor_min_track_size(96), (IPoint{680, 420}));
    EXPECT_EQ(editor_min_track_size(120), (IPoint{850, 525}));
    EXPECT_EQ(editor_min_track_size(0), (IPoint{680, 420}));
}

TEST(EditorOpening, SettingsFromConfigAreClampedAndReadAsTheRulesSay) {
    struct Case {
        const char* what;
        std::int32_t width, font_size;
        const char* font;
        const char* layout;
        std::int32_t want_width;
        float want_size;
        std::uint8_t want_font;
        bool want_dock;
    };
    const Case cases[] = {
        {"width 0", 0, 24, "Sans", "top_unified", 1, 24, 0, false},
        {"width 45", 45, 24, "Sans", "top_unified", 30, 24, 0, false},
        {"size 6", 3, 6, "Sans", "top_unified", 3, 12, 0, false},
        {"size 500", 3, 500, "Sans", "top_unified", 3, 120, 0, false},
        {"MONO", 3, 24, "MONO", "top_unified", 3, 24, 2, false},
        {"Monospace is no row", 3, 24, "Monospace", "top_unified", 3, 24, 0, false},
        {"serif", 3, 24, "serif", "top_unified", 3, 24, 1, false},
        {"Hand", 3, 24, "Hand", "top_unified", 3, 24, 3, false},
        {"unknown font", 3, 24, "Comic", "top_unified", 3, 24, 0, false},
        {"dock", 3, 24, "Sans", "bottom_dock", 3, 24, 0, true},
        {"dock in capitals", 3, 24, "Sans", "Bottom_Dock", 3, 24, 0, false},
        {"dock with a blank", 3, 24, "Sans", "bottom_dock ", 3, 24, 0, false},
        {"empty layout", 3, 24, "Sans", "", 3, 24, 0, false},
    };
    for (const auto& c : cases) {
        Config config;
        config.editor_width = c.width;
        config.editor_font_size = c.font_size;
        config.editor_font = c.font;
        config.editor_layout = c.layout;
        const EditorState s = make_editor_state(config, Bitmap{}, 96);
        EXPECT_EQ(s.width, c.want_width) << c.what;
        EXPECT_EQ(s.font_size, c.want_size) << c.what;
        EXPECT_EQ(s.font_index, c.want_font) << c.what;
        EXPECT_EQ(s.bottom_dock, c.want_dock) << c.what;
    }
}

TEST(EditorOpening, StartsFromTheConfigAndAPlacedAtOriginImage) {
    Config config;
    config.editor_color = 0x00808080;  // grey: hue 0
    config.recent_colors = {1, 2, 3, 4, 5, 6, 7, 8, 9};  // kept as stored
    config.screenshots_dir = "C:\\shots";
    config.editor_bold = true;
    Bitmap image;
    image.width = 2;
    image.height = 1;
    image.pixels.assign(8, 7);
    image.x = -40;
    image.y = 12;
    const EditorState s = make_editor_state(config, image, 144);
    EXPECT_EQ(s.image->x, 0);
    EXPECT_EQ(s.image->y, 0);
    EXPECT_EQ(s.image->pixels, image.pixels);
    EXPECT_EQ(s.recent_colors.size(), 9u);
    EXPECT_EQ(s.screenshots_dir, "C:\\shots");
    EXPECT_TRUE(s.bold);
    EXPECT_EQ(s.hue, 0);
    EXPECT_EQ(s.saturation, 0);
    EXPECT_NEAR(s.value, 128.0f / 255, 1e-6);
    EXPECT_FLOAT_EQ(s.metrics.scale, 1.5f);
    EXPECT_EQ(s.zoom, 1);
    EXPECT_EQ(s.tool, Tool::Select);
    EXPECT_TRUE(s.active);
    EXPECT_EQ(s.hovered_button, ChromeButton::None);
    EXPECT_EQ(s.hover_handle, Handle::None);
    EXPECT_TRUE(gesture_is_idle(s.gesture));
}

TEST(EditorClosing, HandsBackRoundedSizeLabelAndTheTypedText) {
    EditorState s = test::editor_on(100, 100);
    s.font_size = 12.5f;
    s.font_index = 7;  // past the table: the last row
    s.color = 0x00112233;
    s.width = 9;
    s.bold = true;
    s.recent_colors = {0x00112233, 0xFF};
    s.text_edit = TextEdit{"note", std::nullopt, {10, 10}, 4, 0xFF, 20, 0, 0};
    const EditorSettings settings = close_editor_state(s);
    // Typing was committed first, so its colour leads the recent colours.
    EXPECT_EQ(settings, (EditorSettings{0x00112233, 9, 13, "Hand", true, {0xFF, 0x00112233}}));
    ASSERT_EQ(s.annotations.size(), 1u);
    EXPECT_EQ(std::get<ann::Text>(s.annotations[0]).text, "note");

    s.font_size = 24.49f;
    s.font_index = 1;
    EXPECT_EQ(editor_settings_from_state(s).editor_font_size, 24);
    EXPECT_EQ(editor_settings_from_state(s).editor_font, "Serif");
}

TEST(EditorClosing, TheMainThreadTakesTheNewestSettingsIntoConfig) {
    put_pending_editor_settings({1, 2, 30, "Mono", false, {}});
    put_pending_editor_settings({5, 6, 40, "Serif", true, {9}});  // replaces the earlier value
    auto taken = take_pending_editor_settings();
    ASSERT_TRUE(taken);
    EXPECT_FALSE(take_pending_editor_settings());
    Config config;
    config.editor_layout = "bottom_dock";
    apply_editor_settings(config, *taken);
    EXPECT_EQ(config.editor_color, 5u);
    EXPECT_EQ(config.editor_width, 6);
    EXPECT_EQ(config.editor_font_size, 40);
    EXPECT_EQ(config.editor_font, "Serif");
    EXPECT_TRUE(config.editor_bold);
    EXPECT_EQ(config.recent_colors, std::vector<std::uint32_t>{9});
    EXPECT_EQ(config.editor_layout, "bottom_dock");
}

TEST(EditorLayoutSwitch, RefitsOnceAndIgnoresTheSameLayout) {
    EditorState s = test::editor_on(400, 300);
    s.popover_open = true;
    s.tooltip_shown = true;
    EXPECT_FALSE(switch_editor_layout(s, false, 1000, 700));
    EXPECT_TRUE(s.popover_open);
    EXPECT_EQ(s.zoom, 1);

    EXPECT_TRUE(switch_editor_layout(s, true, 1000, 700));
    EXPECT_TRUE(s.bottom_dock);
    EXPECT_FALSE(s.popover_open);
    EXPECT_FALSE(s.tooltip_shown);
    // Fitted and centred in the bottom_dock view (40 .. 596).
    EXPECT_EQ(s.pan_x, 300);
    EXPECT_EQ(s.pan_y, 168);

    // A zoom the user chose is kept and only clamped.
    s.user_zoomed = true;
    s.zoom = 2;
    s.pan_x = 5000;
    EXPECT_TRUE(switch_editor_layout(s, false, 1000, 700));
    EXPECT_EQ(s.zoom, 2);
    EXPECT_EQ(s.pan_x, 952);
}

// Minimising sends a size with an empty client area; the view must come
// back as it was when the window is restored.
TEST(EditorWindowSize, MinimisingKeepsTheViewAndOtherSizesRefitOrClamp) {
    for (const bool zoomed : {false, true}) {
        EditorState s = test::editor_on(400, 300);
        const ChromeLayout normal = layout_chrome(1000, 700, s.metrics, false);
        fit_to_window(s, normal);
        if (zoomed) {
            zoom_at(s, normal, 4, s.pan_x + 5, s.pan_y + 5);  // at the image's top-left corner
            ASSERT_TRUE(s.user_zoomed);
        }
        const EditorState before = s;
        EXPECT_FALSE(window_resized(s, layout_chrome(0, 0, s.metrics, false), true)) << zoomed;
        EXPECT_EQ(s.zoom, before.zoom) << zoomed;
        EXPECT_EQ(s.pan_x, before.pan_x) << zoomed;
        EXPECT_EQ(s.pan_y, before.pan_y) << zoomed;
        EXPECT_EQ(s.user_zoomed, zoomed);
        // Restored to the same size: nothing moves.
        EXPECT_TRUE(window_resized(s, normal, false));
        EXPECT_EQ(s.zoom, before.zoom) << zoomed;
        EXPECT_EQ(s.pan_x, before.pan_x) << zoomed;
        EXPECT_EQ(s.pan_y, before.pan_y) << zoomed;
    }
    // A real new size refits a fitted view and clamps a chosen one.
    EditorState s = test::editor_on(400, 300);
    EXPECT_TRUE(window_resized(s, layout_chrome(700, 500, s.metrics, false), false));
    EXPECT_FALSE(s.user_zoomed);
    EXPECT_EQ(s.pan_x, 150);
    s.user_zoomed = true;
    s.zoom = 2;
    s.pan_x = 5000;
    EXPECT_TRUE(window_resized(s, layout_chrome(1000, 700, s.metrics, false), false));
    EXPECT_EQ(s.zoom, 2);
    EXPECT_EQ(s.pan_x, 952);
}

TEST(EditorTimers, CaretBlinkIsLimited) {
    EXPECT_EQ(caret_blink_ms(100), 300u);
    EXPECT_EQ(caret_blink_ms(530), 530u);
    EXPECT_EQ(caret_blink_ms(0xFFFFFFFF), 1200u);  // INFINITE blink time
}

}  // namespace
}  // namespace zorvek
