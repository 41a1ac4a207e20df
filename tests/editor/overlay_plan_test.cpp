// What the canvas overlays draw where: the crop veil and its marks, the
// action bar's looks, the fading status pill and the eyedropper loupe.
#include <gtest/gtest.h>

#include "editor/render/overlay_plan.hpp"
#include "fake_host.hpp"

namespace zorvek {
namespace {

// Checks overlay plans as plain numbers, with nothing drawn: a test prepares an EditorState or an
// action bar, hands it to a plan function and compares the rectangles, points and colours that
// come back. The expected pixels rest on the 1000 by 700 window in layout_of and, for the crop, on
// an image whose corner stands at (100, 100). WIDTH replaces real font measuring with 6 pixels a
// code point, so label sizes can be worked out by hand. State carries over from step to step
// within a test, so the order of the steps matters.
const ChromeTextWidth WIDTH = [](std::size_t, std::string_view text) {
    return static_cast<std::int32_t>(6 * utf8_char_count(text));
};

// Works the layout out anew from the state's metrics and dock flag, so call it again after
// changing either one.
ChromeLayout layout_of(const EditorState& s) { return layout_chrome(1000, 700, s.metrics, s.bottom_dock); }

TEST(EditorOverlays, TheCropVeilDimsAllButTheRectangleClampedToTheImage) {
    EditorState s = test::editor_at_100(400, 300);
    EXPECT_FALSE(plan_crop_overlay(s, layout_of(s), WIDTH));  // not the crop tool

    s.tool = Tool::Crop;
    auto plan = plan_crop_overlay(s, layout_of(s), WIDTH);
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->light_veil, (FRect{100, 100, 500, 400}));  // no rectangle yet: the whole image, lightly

    s.crop_rect = FRect{-20, 50, 120, 500};  // reaches past the image
    plan = plan_crop_overlay(s, layout_of(s), WIDTH);
    ASSERT_TRUE(plan);
    EXPECT_FALSE(plan->light_veil);
    // Clamped to the 400 by 300 image the crop is {0, 50, 120, 300}, on screen {100, 150, 220,
    // 400}. The top and bottom bands take the full image width and the side bands only the rows
    // between them, so no pixel is dimmed twice. An empty band keeps its slot, which keeps the
    // indices fixed.
    EXPECT_EQ(plan->veil[0], (FRect{100, 100, 500, 150}));  // top band
    EXPECT_EQ(plan->veil[1], (FRect{100, 400, 500, 400}));  // bottom band, empty
    EXPECT_EQ(plan->veil[2], (FRect{100, 150, 100, 400}));  // left band, empty
    EXPECT_EQ(plan->veil[3], (FRect{220, 150, 500, 400}));  // right band
    EXPECT_EQ(plan->label, "120 \u00d7 250");
    EXPECT_EQ(plan->outline, (FRect{100.5f, 150.5f, 219.5f, 399.5f}));
    EXPECT_TRUE(plan->thirds.empty());  // the grid shows only while dragging

    s.gesture = gestures::CropAdjust{*s.crop_rect, {0, 0}, CropHandle::Inside};
    plan = plan_crop_overlay(s, layout_of(s), WIDTH);
    ASSERT_EQ(plan->thirds.size(), 4u);
    EXPECT_EQ(plan->thirds[0][0], (FPoint{140.5f, 150}));  // round(100 + 120 / 3) + 0.5
    EXPECT_EQ(plan->thirds[1][0], (FPoint{100, 233.5f}));  // round(150 + 250 / 3) + 0.5
    // The lower horizontal line: 150 + 2 * 250 / 3 = 316.67 rounds to 317, plus 0.5. The thirds
    // divide the clamped height of 250, not the 450 that crop_rect spans.
    EXPECT_EQ(plan->thirds[3][1], (FPoint{220, 317.5f}));

    // While a new rectangle is drawn it comes from the gesture, in either direction.
    s.crop_rect.reset();
    // Dragged up and to the left, from (60, 40) to (20, 30): the corners have to be put in order
    // to give 40 by 10 rather than negative sizes.
    s.gesture = gestures::CropNew{{60, 40}, {20, 30}};
    plan = plan_crop_overlay(s, layout_of(s), WIDTH);
    EXPECT_EQ(plan->label, "40 \u00d7 10");
}

TEST(EditorOverlays, CornerBracketsAndTheSizeLabelFitSmallAndHighRectangles) {
    EditorState s = test::editor_at_100(400, 300);
    s.tool = Tool::Crop;
    s.crop_rect = FRect{50, 40, 70, 50};  // 20 x 10
    auto plan = plan_crop_overlay(s, layout_of(s), WIDTH);
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->bracket_width, 3);
    const auto& top_left = plan->brackets[0];
    // Bracket points lie 1.5 pixels inside the crop, half the stroke width of 3, so the stroke
    // does not spill over the edge. Arms of 16 pixels would overlap in a crop only 10 high.
    EXPECT_EQ(top_left[0], (FPoint{151.5f, 145}));  // arm 5: half the height
    EXPECT_EQ(top_left[1], (FPoint{151.5f, 141.5f}));
    EXPECT_EQ(top_left[2], (FPoint{155, 141.5f}));
    EXPECT_EQ(plan->label, "20 \u00d7 10");
    // Seven code points at 6 pixels plus 16 of padding give 58. The multiplication sign is two
    // bytes in UTF-8 but counts once.
    const std::int32_t pw = 6 * 7 + 16;
    EXPECT_EQ(plan->label_rect, (IRect{150, 140 - 22 - 6, 150 + pw, 140 - 6}));

    s.crop_rect = FRect{50, 0, 300, 100};  // at the top of a canvas-high view
    // Puts the crop's top on the canvas edge at 86. A label 22 high with a gap of 6 would start at
    // 58, above the canvas, so it is expected 4 pixels inside the crop instead.
    s.pan_y = 86;
    plan = plan_crop_overlay(s, layout_of(s), WIDTH);
    EXPECT_EQ(plan->label_rect.top, 86 + 4);
    const auto& bottom_right = plan->brackets[3];
    EXPECT_EQ(bottom_right[1], (FPoint{400 - 1.5f, 186 - 1.5f}));
    EXPECT_EQ(bottom_right[0].y, 186 - 16);  // a full 16 px arm
}

TEST(EditorOverlays, ThePrimaryActionIsTheAccentAndTheHoveredOneLightsUp) {
    const ActionBar bar = place_action_bar(1, CROP_BAR_ITEMS, {30, 28}, {500, std::nullopt, 300}, {0, 86, 1000, 674});
    auto crop_bar = bar;
    // Set after placement and on the copy only, so the button rectangles in bar still hold for
    // crop_bar.
    crop_bar.primary = ActionButton::Crop;
    struct Case {
        std::optional<ActionButton> hovered;
        std::optional<std::uint32_t> cancel_fill, crop_fill;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, 0xFF0A84FF},
        {ActionButton::Crop, std::nullopt, 0xFF2B95FF},
        {ActionButton::Cancel, 0x1AFFFFFF, 0xFF0A84FF},
    };
    for (const Case& c : cases) {
        const ActionBarPaintPlan plan = plan_action_bar(crop_bar, c.hovered, 1);
        ASSERT_EQ(plan.buttons.size(), 2u);
        // Maps a missing fill to nullopt, so one comparison covers both whether a button is filled
        // and with which colour.
        const auto fill = [](const ActionButtonPaint& b) {
            return b.fill ? std::optional<std::uint32_t>(b.fill->argb) : std::nullopt;
        };
        EXPECT_EQ(fill(plan.buttons[0]), c.cancel_fill);
        EXPECT_EQ(fill(plan.buttons[1]), c.crop_fill);
    }
    const ActionBarPaintPlan plan = plan_action_bar(crop_bar, std::nullopt, 1);
    const IRect cancel = bar.buttons[0].second;
    EXPECT_EQ(plan.buttons[0].icon.icon, IconId::Cross);
    // The cast comes before the halving, so an odd sum of top and bottom keeps its half pixel.
    EXPECT_EQ(plan.buttons[0].icon.centre, (FPoint{float(cancel.left) + 17, float(cancel.top + cancel.bottom) / 2}));
    EXPECT_EQ(plan.buttons[0].label_rect, (IRect{cancel.left + 30, cancel.top, cancel.right - 6, cancel.bottom}));
    EXPECT_EQ(plan.buttons[1].label, "Crop");
    EXPECT_EQ(plan.border.box, (FRect{float(bar.bar.left) + 0.5f, float(bar.bar.top) + 0.5f,
                                      float(bar.bar.right) - 0.5f, float(bar.bar.bottom) - 0.5f}));
    EXPECT_EQ(plan.border.radius, 9.5f);
}

TEST(EditorOverlays, TheStatusPillFadesAboveTheStatusStripOrTheDock) {
    EditorState s = test::editor_at_100();
    const EditorClock::time_point t0{};
    EXPECT_FALSE(plan_status_pill(s, layout_of(s), 100, t0));
    s.status = StatusMessage{"Saved as a new PNG", t0};
    struct Case {
        int ms;
        std::optional<std::uint8_t> alpha;
    };
    // The clock is an argument, so the fade is sampled without waiting. Half of 255 is 127.5 and
    // 127 is expected, on the way in at 60 ms and on the way out at 1750 ms; at 0 and 1900 ms
    // there is no plan at all.
    for (const Case c : {Case{0, std::nullopt}, Case{60, 127}, Case{1000, 255}, Case{1750, 127}, Case{1900, std::nullopt}}) {
        const auto plan = plan_status_pill(s, layout_of(s), 100, t0 + std::chrono::milliseconds(c.ms));
        EXPECT_EQ(plan ? std::optional<std::uint8_t>(plan->alpha) : std::nullopt, c.alpha) << c.ms;
    }
    const auto now = t0 + std::chrono::seconds(1);
    auto plan = plan_status_pill(s, layout_of(s), 100, now);
    ASSERT_TRUE(plan);
    // With a text 100 wide the pill is 152 by 36, centred from 424 to 576, and its bottom is at
    // 660, 14 above the canvas bottom of 674.
    const std::int32_t w = 100 + 52, h = 36;
    EXPECT_EQ(plan->pill, (IRect{(1000 - w) / 2, 674 - 14 - h, (1000 - w) / 2 + w, 674 - 14}));
    EXPECT_EQ(plan->surface, (IRect{plan->pill.left - 20, plan->pill.top - 20, plan->pill.left - 20 + w + 40,
                                    plan->pill.top - 20 + h + 40}));
    // From here on the coordinates are relative to the surface, whose margin of 20 on every side
    // puts the pill's corner at (20, 20).
    EXPECT_EQ(plan->body.box, (FRect{20, 20, 20.0f + w, 20.0f + h}));
    EXPECT_EQ(plan->disc_centre, (FPoint{40, 38}));
    EXPECT_EQ(plan->text_rect, (IRect{20 + h, 20, 20 + w - 12, 20 + h}));
    EXPECT_EQ(plan->text, "Saved as a new PNG");

    s.bottom_dock = true;
    // The layout must be taken again here, since the dock flag has just changed.
    plan = plan_status_pill(s, layout_of(s), 100, now);
    const ChromeLayout docked = layout_of(s);
    EXPECT_EQ(plan->pill.bottom, docked.dock->top - 14);
}

TEST(EditorOverlays, TheLoupeFollowsTheCursorWhileTheEyedropperIsArmed) {
    EditorState s = test::editor_at_100();
    EXPECT_FALSE(plan_eyedropper_loupe(s));
    s.eyedropper_armed = true;
    s.eyedropper_point = {300, 200};
    s.eyedropper_color = 0x00336699;  // 0x00BBGGRR
    s.metrics = chrome_metrics_for_dpi(192);
    const auto loupe = plan_eyedropper_loupe(s);
    ASSERT_TRUE(loupe);
    EXPECT_EQ(loupe->centre, (FPoint{352, 252}));
    EXPECT_EQ(loupe->shadow_centre, (FPoint{352, 253}));
    EXPECT_EQ(loupe->ring_radius, 40);
    EXPECT_EQ(loupe->colour_radius, 34);
    // The stored colour has blue in the high byte: blue 33, green 66, red 99. ARGB wants red
    // first, so the outer bytes swap and the alpha becomes FF.
    EXPECT_EQ(loupe->colour_argb, 0xFF996633u);
}

}  // namespace
}  // namespace zorvek
