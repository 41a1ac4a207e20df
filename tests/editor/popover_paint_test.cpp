// What the popover shows: rings on the shown colour, the marker and thumbs,
// the hex text while typing, the text options, and the labels.
#include <gtest/gtest.h>

#include "editor/render/popover_paint.hpp"
#include "editor_fixtures.hpp"

namespace zorvek {
namespace {

// Checks what the popover would paint by changing editor state and comparing the resulting plan,
// without drawing. Painted keeps the state beside a fixed 96 dpi chrome layout, and its plan is
// built from the state through the popover layout. Both are worked out afresh on each call, so a
// test edits the state and then asks again; a plan or layout fetched earlier keeps its old values.
// Colours in the state have blue in the high byte, while those in the plan are ARGB.
struct Painted {
    EditorState s = test::editor_on(10, 10);
    ChromeLayout chrome = layout_chrome(1000, 800, chrome_metrics_for_dpi(96), false);
    PopoverLayout layout() const { return popover_layout_for(s, chrome); }
    PopoverPaintPlan plan() const { return plan_popover_paint(s, layout()); }
};

// Keeps the plan's order, because tests also pick labels by index: the hex text, for one, is label
// 1.
std::vector<std::string> label_texts(const PopoverPaintPlan& plan) {
    std::vector<std::string> out;
    for (const LabelPaint& l : plan.labels) out.push_back(l.text);
    return out;
}

TEST(PopoverPaint, PureHueColours) {
    struct Case {
        float hue;
        std::uint32_t argb;
    };
    // Hues wrap round the circle, so -60 equals 300 and 360 equals 0. At 359.9 the blue part is
    // about 0.0017 * 255 = 0.4, which rounds to 0 and leaves pure red.
    const Case cases[] = {{0, 0xFFFF0000},   {90, 0xFF80FF00},  // X = 0.5 rounds to 128
                          {120, 0xFF00FF00}, {240, 0xFF0000FF}, {300, 0xFFFF00FF},
                          {360, 0xFFFF0000}, {-60, 0xFFFF00FF}, {359.9f, 0xFFFF0000}};
    for (const Case& c : cases) EXPECT_EQ(pure_hue_argb(c.hue), c.argb) << c.hue;
}

TEST(PopoverPaint, TheShownColourIsRingedInThePaletteAndTheRecentSwatches) {
    Painted p;
    p.s.color = POPOVER_PALETTE[2];
    p.s.recent_colors = {0x123456, POPOVER_PALETTE[2]};
    const PopoverPaintPlan plan = p.plan();
    // Ten palette swatches come first, then the two recent ones. The recent copy of palette colour
    // 2 is therefore swatch 11, and both are ringed.
    ASSERT_EQ(plan.swatches.size(), 12u);
    for (std::size_t i = 0; i < plan.swatches.size(); ++i) EXPECT_EQ(plan.swatches[i].ringed, i == 2 || i == 11) << i;
    EXPECT_EQ(plan.swatches[10].argb, 0xFF563412u);
    EXPECT_EQ(plan.swatches[0].radius, 10);

    // While typing, the typed text's colour is the shown one.
    p.s.text_edit = TextEdit{};
    // The state's own colour is still palette colour 2, so the ring has to move from swatch 2 to
    // swatch 5.
    p.s.text_edit->color = POPOVER_PALETTE[5];
    EXPECT_TRUE(p.plan().swatches[5].ringed);
    EXPECT_FALSE(p.plan().swatches[2].ringed);
}

TEST(PopoverPaint, MarkerAndThumbsSitWhereTheValuesAre) {
    Painted p;
    const PopoverLayout l = p.layout();
    p.s.saturation = 0;
    p.s.value = 1;
    p.s.hue = 0;
    PopoverPaintPlan plan = p.plan();
    // Saturation grows to the right and value upwards, so 0 and 1 meet in the top left corner.
    EXPECT_EQ(plan.sv_marker, (FPoint{float(l.sv_square.left), float(l.sv_square.top)}));
    EXPECT_EQ(plan.hue_thumb.x, float(l.hue_slider.left) + 6);  // half the bar's height in from the end

    struct Width {
        std::int32_t width;
        float fraction;  // of the track where the thumb sits
        float level_right_offset;
    };
    const IRect& t = *l.thickness_slider;
    // Width 8 is (8 - 1) / 29 = 0.24 of the way from 1 to 30 but sits at 0.41, so thin strokes get
    // more of the track. Width 45 stops at the end like 30, and width 1 still shows one pixel of
    // level.
    for (const Width w : {Width{1, 0, 1}, Width{30, 1, 236}, Width{8, 0.4113f, 0.4113f * 236}, Width{45, 1, 236}}) {
        p.s.width = w.width;
        plan = p.plan();
        ASSERT_TRUE(plan.thickness);
        // The fraction 0.4113 has four digits, an error of up to 0.012 pixels over 236, hence the
        // tolerance.
        EXPECT_NEAR(plan.thickness->thumb_x, float(t.left) + w.fraction * 236, 0.05f) << w.width;
        EXPECT_NEAR(plan.thickness->level_right, float(t.left) + w.level_right_offset, 0.05f) << w.width;
    }

    p.s.tool = Tool::Text;
    // Fetched after the switch to the text tool, as the size slider belongs to that tool's layout.
    // It is copied because the layout is a temporary.
    const IRect z = *p.layout().size_slider;
    // Font size runs evenly along its track, unlike thickness: 66 is midway between 12 and 120.
    const std::pair<float, std::int32_t> sizes[] = {{12, z.left}, {120, z.right}, {66, (z.left + z.right) / 2}};
    for (const auto& [size, x] : sizes) {
        p.s.font_size = size;
        EXPECT_EQ(p.plan().size->level_x, float(x)) << size;
    }
}

TEST(PopoverPaint, TheHexFieldShowsTheTypedDigitsAndTheirColourOnceTheyParse) {
    Painted p;
    p.s.color = rgb_color(0xFF2D92);
    PopoverPaintPlan plan = p.plan();
    EXPECT_EQ(plan.labels[1].text, "#FF2D92");
    EXPECT_EQ(plan.hex_dot_argb, 0xFFFF2D92u);
    EXPECT_FALSE(plan.hex_focus_ring);
    EXPECT_EQ(plan.hex_fill_argb, 0x12FFFFFFu);
    p.s.popover_hover = {PopoverItem::HexField, 0};
    EXPECT_EQ(p.plan().hex_fill_argb, 0x1EFFFFFFu);

    p.s.hex_input = "0a";
    p.s.caret_visible = true;
    plan = p.plan();
    // Typed digits are shown in upper case, with a bar for the caret only while it is visible.
    EXPECT_EQ(plan.labels[1].text, "#0A|");
    EXPECT_EQ(plan.hex_dot_argb, 0xFFFF2D92u);  // two digits do not parse: the shown colour
    EXPECT_TRUE(plan.hex_focus_ring);
    p.s.hex_input = "0A8";
    p.s.caret_visible = false;
    plan = p.plan();
    EXPECT_EQ(plan.labels[1].text, "#0A8");
    // Three digits are a short form in which each one is doubled: 0A8 becomes 00AA88.
    EXPECT_EQ(plan.hex_dot_argb, 0xFF00AA88u);
}

TEST(PopoverPaint, TheTextToolSwapsTheThicknessForFontSizeAndBold) {
    Painted p;
    EXPECT_EQ(label_texts(p.plan()), (std::vector<std::string>{"Colour", "#FF0000", "Thickness", "3 px"}));

    p.s.tool = Tool::Text;
    p.s.font_index = 2;
    p.s.font_size = 36.4f;
    p.s.recent_colors = {1};
    p.s.popover_hover = {PopoverItem::Font, 1};
    const PopoverPaintPlan plan = p.plan();
    EXPECT_FALSE(plan.thickness);
    // The Recent label appears now that there is a recent colour; the list before had none. Size
    // 36.4 is shown as 36.
    EXPECT_EQ(label_texts(plan), (std::vector<std::string>{"Colour", "#FF0000", "Recent", "Font", "Text size", "36"}));
    ASSERT_EQ(plan.chips.size(), 4u);
    EXPECT_EQ(plan.chips[0].fill_argb, 0x0EFFFFFFu);
    EXPECT_EQ(plan.chips[1].fill_argb, 0x1AFFFFFFu);  // hovered
    EXPECT_EQ(plan.chips[2].fill_argb, 0x28FFFFFFu);  // the shown font
    EXPECT_TRUE(plan.chips[2].focus_ring);
    EXPECT_EQ(plan.chips[2].text_argb, 0xFFFFFFFFu);
    // Hovering brightens a chip's fill but not its text, which is full white on the shown font's
    // chip.
    EXPECT_EQ(plan.chips[1].text_argb, 0xFFC7C7CCu);
    ASSERT_TRUE(plan.bold);
    EXPECT_FALSE(plan.bold->focus_ring);

    // Labels stand 5 pixels above their item, 16 high; values are right aligned.
    const PopoverLayout l = p.layout();
    const LabelPaint& size_label = plan.labels[4];
    EXPECT_EQ(size_label.rect, (IRect{l.panel.left + 14, l.size_slider->top - 21, l.panel.right - 14, l.size_slider->top - 5}));
    EXPECT_TRUE(plan.labels[5].right_aligned);
    EXPECT_EQ(plan.separator, (IRect{l.panel.left + 14, l.section_top, l.panel.right - 14, l.section_top + 1}));

    // A selected text shows its own font, weight and size.
    p.s.tool = Tool::Select;
    // Size 50, bold and font 3 differ from the state's own 36.4, not bold and font 2, so the
    // checks can tell which source was used.
    p.s.annotations = {ann::Text{"x", {0, 0}, 0, 50, 1, 3}};
    p.s.selection = 0;
    const PopoverPaintPlan selected = p.plan();
    EXPECT_TRUE(selected.chips[3].focus_ring);
    EXPECT_TRUE(selected.bold->focus_ring);
    EXPECT_EQ(selected.labels.back().text, "50");
}

}  // namespace
}  // namespace zorvek
