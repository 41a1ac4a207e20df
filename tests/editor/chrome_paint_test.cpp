// The frame's texts and looks: hints, OCR status, the status strip, the title
// bar's buttons, the tool strip and the tooltips.
#include <gtest/gtest.h>

#include "editor/chrome/tool_strip.hpp"
#include "editor/chrome/tooltip.hpp"
#include "editor/render/chrome_paint.hpp"
#include "editor/render/paint_plan.hpp"
#include "editor_fixtures.hpp"

namespace zorvek {
namespace {

// Checks the pure functions that turn editor state into what the window frame shows. Most tests
// set fields on a state or paint struct, call one function and compare the returned text, colour
// or rectangle, so nothing is drawn here. Geometry comes from chrome_metrics_for_dpi, which feeds
// layout_chrome, whose layout the strip, title bar and tooltip functions then measure from.
// Several tests keep changing one state without resetting it, so their steps depend on the order
// they are written in.
TEST(EditorHint, FirstMatchingSituationWins) {
    EditorState s = test::editor_on(10, 10);
    EXPECT_EQ(hint_text(s), "Click to select  \u00b7  Drag across text to select it  \u00b7  Space+drag to pan");
    // Nothing set from here on is taken back, so each new text also proves that its condition
    // outranks those set before it. Moving a step up or down would change what is tested.
    s.tool = Tool::Arrow;
    EXPECT_EQ(hint_text(s), "Drag toward the target  \u00b7  Shift snaps to 15\u00b0");
    s.text_layer.selected = {0};
    EXPECT_EQ(hint_text(s), "Ctrl+C copies the selected text  \u00b7  Blur hides it  \u00b7  Esc clears");
    s.selection = 0;
    EXPECT_EQ(hint_text(s),
              "Drag handles to resize  \u00b7  Shift keeps proportions  \u00b7  Arrows nudge  \u00b7  Delete removes");
    s.tool = Tool::Crop;  // the crop hint wins over a selection
    EXPECT_EQ(hint_text(s), "Drag over the area you want to keep");
    s.crop_rect = FRect{0, 0, 5, 5};
    EXPECT_EQ(hint_text(s), "Drag the edges to adjust  \u00b7  Enter to crop  \u00b7  Esc to cancel");
    s.text_edit = TextEdit{};
    EXPECT_EQ(hint_text(s), "Typing  \u00b7  Enter to finish  \u00b7  Shift+Enter for a new line  \u00b7  Esc to finish");
    s.hex_input = "FF";
    EXPECT_EQ(hint_text(s), "Type a hex colour  \u00b7  Enter to apply  \u00b7  Esc to cancel");
    s.eyedropper_armed = true;  // wins even while typing
    EXPECT_EQ(hint_text(s), "Click the screenshot to pick its colour  \u00b7  Esc to cancel");
}

// The text depends first on the reading state and then, once Ready, on the selection and the line
// count. A default layer gives an empty text, which is different from a finished reading that
// found nothing.
TEST(EditorStatus, OcrStatusTexts) {
    TextLayer layer;
    EXPECT_EQ(ocr_status(layer).text, "");
    layer.text_state = TextState::Reading;
    EXPECT_EQ(ocr_status(layer).text, "Reading text\u2026");
    EXPECT_TRUE(ocr_status(layer).busy);
    layer.text_state = TextState::Unavailable;
    EXPECT_EQ(ocr_status(layer).text, "Text unavailable");
    EXPECT_FALSE(ocr_status(layer).busy);  // a green dot: only reading is orange

    std::vector<OcrChar> chars;
    // Twelve boxes 8 px wide at a pitch of 10. Indexes 5 and 11 get code 32, a space, so the row
    // holds ten visible characters.
    for (int i = 0; i < 12; ++i) chars.push_back({i * 10, 0, i * 10 + 8, 10, 0, std::uint64_t(i), 0, i % 6 == 5 ? 32u : 'a'});
    // The fifth field runs 0, 1, 2 over the three rows, and their boxes start at y 0, 20 and 40,
    // which gives the three lines counted below.
    chars.push_back({0, 20, 8, 30, 1, 0, 0, 'b'});
    chars.push_back({0, 40, 8, 50, 2, 0, 0, 'c'});
    build_text_layer(layer, chars, 200, 100);
    layer.text_state = TextState::Ready;
    EXPECT_EQ(ocr_status(layer).text, "3 lines of text");
    // Indexes 0 to 11 are the whole first row; b and c stay unselected. Any selection replaces the
    // line count in the text.
    for (std::size_t i = 0; i < 12; ++i) layer.selected.push_back(i);
    EXPECT_EQ(ocr_status(layer).text, "10 characters selected");  // two of the twelve are blanks

    TextLayer one;
    build_text_layer(one, {{0, 0, 5, 5, 0, 0, 0, 'x'}}, 10, 10);
    one.text_state = TextState::Ready;
    EXPECT_EQ(ocr_status(one).text, "1 line of text");
    TextLayer none;
    // An empty character list with state Ready must say so in words instead of showing "0 lines of
    // text".
    build_text_layer(none, {}, 10, 10);
    none.text_state = TextState::Ready;
    EXPECT_EQ(ocr_status(none).text, "No text found");
}

TEST(EditorStatus, StripTextsAndPlaces) {
    // The zoom is a factor, not a percentage: 0.3333 times 100 is rounded to 33.
    EXPECT_EQ(status_size_text(1920, 1080, 0.3333f), "1920 \u00d7 1080   33%");
    EXPECT_EQ(status_size_text(5, 7, 16), "5 \u00d7 7   1600%");

    const ChromeMetrics m = chrome_metrics_for_dpi(96);
    const ChromeLayout layout = layout_chrome(1000, 700, m, false);
    // The measured text widths, 100 and 80, are passed in, so the plan can be checked without a
    // font.
    const StatusStripPlan with_ocr = status_strip_plan(layout, m, 100, 80, true, true);
    // The strip is laid out from the right: 1000 less a 14 px margin is 986, and 100 px of text
    // puts the left edge at 886.
    EXPECT_EQ(with_ocr.size_text, (IRect{886, 674, 986, 700}));
    // An 18 px gap before the size text gives 868 as the right edge, and 80 px of text gives 788
    // as the left.
    EXPECT_EQ(with_ocr.ocr_text, (IRect{788, 674, 868, 700}));
    // The dot's centre lies 9 px left of the OCR text and halfway down the strip, (674 + 700) / 2
    // = 687.
    EXPECT_EQ(with_ocr.dot_centre, (FPoint{779, 687}));
    EXPECT_EQ(with_ocr.dot_argb, OCR_BUSY_DOT_ARGB);
    EXPECT_EQ(with_ocr.ocr_text_rgb, TEXT_DIM_RGB);
    // The hint takes what is left over: from the 14 px margin to 764, which is 24 px short of the
    // OCR text.
    EXPECT_EQ(with_ocr.hint, (IRect{14, 674, 764, 700}));
    const StatusStripPlan without = status_strip_plan(layout, m, 100, 80, false, false);
    EXPECT_FALSE(without.ocr_text);
    // Without OCR text the hint grows to 868, the same 18 px gap before the size text.
    EXPECT_EQ(without.hint.right, 868);
}

// A button's look is worked out from hover, press, window activity and maximised state together.
// The pressed look needs the cursor to be on the held button as well.
TEST(EditorTitleBar, ButtonLooks) {
    ChromePaintState p;
    p.active = true;
    EXPECT_EQ(title_button_look(ChromeButton::Done, p).fill, 0xFF0A84FFu);
    p.hovered = ChromeButton::Done;
    EXPECT_EQ(title_button_look(ChromeButton::Done, p).fill, 0xFF2B95FFu);
    p.pressed = ChromeButton::Done;
    EXPECT_EQ(title_button_look(ChromeButton::Done, p).fill, 0xFF0070E0u);
    p.hovered = ChromeButton::None;  // pressed and dragged off: back to normal
    EXPECT_EQ(title_button_look(ChromeButton::Done, p).fill, 0xFF0A84FFu);

    // Clears hover and press left from the Done checks, and also the active flag, which is set
    // again further down.
    p = {};
    EXPECT_EQ(title_button_look(ChromeButton::Copy, p).icon, IconId::Copy);
    // The top byte is alpha: 0x16 of 0xFF is a faint white laid over the bar, unlike the opaque
    // blue of Done.
    EXPECT_EQ(title_button_look(ChromeButton::Save, p).fill, 0x16FFFFFFu);
    EXPECT_EQ(title_button_look(ChromeButton::Maximise, p).icon, IconId::Maximise);
    p.maximized = true;
    EXPECT_EQ(title_button_look(ChromeButton::Maximise, p).icon, IconId::Restore);
    // Close reports its fill in a separate optional field, empty while idle, so callers must test
    // it before painting.
    EXPECT_FALSE(title_button_look(ChromeButton::Close, p).fill_colorref);
    p.hovered = ChromeButton::Close;
    EXPECT_EQ(title_button_look(ChromeButton::Close, p).fill_colorref, CLOSE_HOVER_COLORREF);
    EXPECT_EQ(title_button_look(ChromeButton::Close, p).icon_argb, 0xFFFFFFFFu);
    p.pressed = ChromeButton::Close;
    EXPECT_EQ(title_button_look(ChromeButton::Close, p).fill_colorref, CLOSE_PRESSED_COLORREF);
    // Close is still hovered and pressed at this point, which must not affect how Minimise looks.
    p.active = false;  // an inactive window dims its icons
    EXPECT_EQ(title_button_look(ChromeButton::Minimise, p).icon_argb, 0xFF8E8E93u);
    p.active = true;
    EXPECT_EQ(title_button_look(ChromeButton::Minimise, p).icon_argb, 0xFFC7C7CCu);
    p.hovered = ChromeButton::Minimise;
    p.pressed = ChromeButton::Minimise;
    EXPECT_EQ(title_button_look(ChromeButton::Minimise, p).fill, 0x0BFFFFFFu);

    // The numbers fit a 16 px icon, a 6 px gap and a 30 px label centred as one group. That is 52
    // px in an 80 px button, leaving 14 on each side: icon from 100 + 14 = 114 to 130, centre 122,
    // label from 136. The label's box runs on to the button's right edge.
    const TextButtonContent copy = text_button_content({100, 6, 180, 34}, 30, 1);
    EXPECT_EQ(copy.icon_centre, (FPoint{122, 20}));
    EXPECT_EQ(copy.label, (IRect{136, 6, 180, 34}));

    const ChromeMetrics m = chrome_metrics_for_dpi(96);
    const ChromeLayout layout = layout_chrome(1000, 700, m, false);
    // A 16 px square, centred in the 40 px high bar: (40 - 16) / 2 = 12.
    EXPECT_EQ(title_icon_rect(layout, m), (IRect{14, 12, 30, 28}));
    // Text starts 8 px after the icon, 30 + 8 = 38, and stops 8 px before the 390 px taken up at
    // the right, at 602. Without the icon it moves back to the 14 px margin.
    EXPECT_EQ(title_text_rect(layout, m, true), (IRect{38, 0, 1000 - 390 - 8, 40}));
    EXPECT_EQ(title_text_rect(layout, m, false).left, 14);
    // The painted area reaches 28 px beyond the dock on each side, so repainting just the dock's
    // own rectangle would miss part of it.
    EXPECT_EQ(dock_paint_bounds({100, 100, 200, 150}, m), (IRect{72, 72, 228, 178}));
}

// Walks through the order in which states win for a strip button. Pen stays the active tool
// throughout, so the Line rows show an ordinary tool.
TEST(EditorToolStrip, ButtonLooks) {
    ChromePaintState p;
    p.tool = Tool::Pen;
    p.can_undo = true;
    struct Case {
        const char* what;
        ChromeButton hovered, pressed, button;
        bool popover, can_undo;
        // An empty fill means that no background is painted, which is not the same as painting a
        // transparent one.
        std::optional<std::uint32_t> fill;
        std::uint32_t icon;
    };
    // Read as precedence: the active fill beats hover, a held Colour button beats the fill of its
    // open popover, and disabled beats hover. A pressed button whose cursor has left it looks
    // idle, while a hovered button still lights up when another one is held.
    const Case cases[] = {
        {"active tool hovered keeps the active fill", ChromeButton::Pen, ChromeButton::None, ChromeButton::Pen, false,
         true, STRIP_ACTIVE_FILL, STRIP_ICON_BRIGHT},
        {"hovered tool", ChromeButton::Line, ChromeButton::None, ChromeButton::Line, false, true, STRIP_HOVER_FILL,
         STRIP_ICON_BRIGHT},
        {"idle tool", ChromeButton::None, ChromeButton::None, ChromeButton::Line, false, true, std::nullopt,
         STRIP_ICON_NORMAL},
        {"colour held while the popover is open", ChromeButton::Colour, ChromeButton::Colour, ChromeButton::Colour,
         true, true, STRIP_PRESSED_FILL, STRIP_ICON_NORMAL},
        {"colour with the popover open", ChromeButton::None, ChromeButton::None, ChromeButton::Colour, true, true,
         STRIP_ACTIVE_FILL, STRIP_ICON_NORMAL},
        {"undo disabled ignores hover", ChromeButton::Undo, ChromeButton::None, ChromeButton::Undo, false, false,
         std::nullopt, STRIP_ICON_DISABLED},
        {"zoom in pressed and hovered", ChromeButton::ZoomIn, ChromeButton::ZoomIn, ChromeButton::ZoomIn, false, true,
         STRIP_PRESSED_FILL, STRIP_ICON_NORMAL},
        {"zoom in pressed, cursor elsewhere", ChromeButton::None, ChromeButton::ZoomIn, ChromeButton::ZoomIn, false,
         true, std::nullopt, STRIP_ICON_NORMAL},
        {"fit hovered while another is held", ChromeButton::Fit, ChromeButton::Undo, ChromeButton::Fit, false, true,
         STRIP_HOVER_FILL, STRIP_ICON_BRIGHT},
    };
    for (const auto& c : cases) {
        p.hovered = c.hovered;
        p.pressed = c.pressed;
        p.popover_open = c.popover;
        p.can_undo = c.can_undo;
        const StripButtonLook look = tool_strip_button_look(c.button, p);
        EXPECT_EQ(look.fill, c.fill) << c.what;
        EXPECT_EQ(look.icon, c.icon) << c.what;
    }
    EXPECT_EQ(tool_strip_icon(ChromeButton::Crop), IconId::Crop);
    EXPECT_EQ(tool_strip_icon(ChromeButton::ZoomOut), IconId::ZoomOut);
    EXPECT_EQ(tool_strip_icon(ChromeButton::ZoomIn), IconId::ZoomIn);
    // The result is optional because Fit has no icon; code that draws the strip must not
    // dereference it unchecked.
    EXPECT_FALSE(tool_strip_icon(ChromeButton::Fit));
}

TEST(EditorToolStrip, SwatchZoomTextAndStyles) {
    const ChromeMetrics m = chrome_metrics_for_dpi(96);
    // The colour is stored as 0x00BBGGRR, so 0x000000FF is red and must come out as ARGB
    // 0xFFFF0000 with the two outer colour bytes swapped.
    const SwatchPlan thin = swatch_plan({0, 0, 34, 34}, 0x000000FF, 1, m, false);
    EXPECT_EQ(thin.centre, (FPoint{17, 17}));
    EXPECT_EQ(thin.radius, 10);
    // The ring's radius is half a pixel less than the disc's, so a stroke one pixel wide would end
    // exactly on the disc's edge.
    EXPECT_EQ(thin.ring_radius, 9.5f);
    EXPECT_EQ(thin.argb, 0xFFFF0000u);
    EXPECT_FLOAT_EQ(thin.dot_radius, 2.75f);
    // The halo is 2 px wider than the dot all round: 2.75 + 2.
    EXPECT_FLOAT_EQ(thin.halo_radius, 4.75f);
    EXPECT_FLOAT_EQ(thin.dot_centre.x, 17 + 7.2f);
    // Thirty times the thickness merely doubles the dot, from 2.75 to 5.5, so it stays smaller
    // than the swatch's radius of 10.
    EXPECT_FLOAT_EQ(swatch_plan({0, 0, 34, 34}, 0, 30, m, false).dot_radius, 5.5f);
    // At 192 dpi the dot is twice as large, 11, although the button given is just 38 px wide.
    EXPECT_FLOAT_EQ(swatch_plan({0, 0, 38, 38}, 0, 30, chrome_metrics_for_dpi(192), true).dot_radius, 11);

    EXPECT_EQ(zoom_percent_text(0.05f), "5%");
    EXPECT_EQ(zoom_percent_text(16), "1600%");
    EXPECT_EQ(zoom_percent_text(1), "100%");
    // The text is held between 1% and 9999%: 0.001 would round to 0%, and 1000 would give 100000%.
    EXPECT_EQ(zoom_percent_text(0.001f), "1%");
    EXPECT_EQ(zoom_percent_text(1000), "9999%");

    const ToolStripStyle dock = tool_strip_style(m, true);
    EXPECT_TRUE(dock.filled_tools);
    EXPECT_EQ(dock.icon_stroke, 2.0f);
    EXPECT_EQ(dock.dot_halo, 0xFF2A2A2Du);
    const ToolStripStyle top = tool_strip_style(m, false);
    EXPECT_FALSE(top.filled_tools);
    EXPECT_EQ(top.icon_stroke, 1.75f);
    EXPECT_EQ(top.corner_radius, 8);
}

// Two spaces, a middle dot and two spaces set the shortcut apart from the name; a button without a
// shortcut, such as Colour, has the name alone.
TEST(EditorTooltip, TextsForEveryButton) {
    EXPECT_EQ(tooltip_text(ChromeButton::Select), "Select  \u00b7  V");
    EXPECT_EQ(tooltip_text(ChromeButton::Colour), "Colour and thickness");
    EXPECT_EQ(tooltip_text(ChromeButton::ZoomOut), "Zoom out  \u00b7  Ctrl+\u2212");
    EXPECT_EQ(tooltip_text(ChromeButton::Done), "Copy, save and close  \u00b7  Ctrl+Enter");
    EXPECT_EQ(tooltip_text(ChromeButton::Close), "Close  \u00b7  Esc");
    EXPECT_EQ(tooltip_text(ChromeButton::None), "");
    // Relies on the real buttons having the values 0 to 19 and None lying outside them. A button
    // added beyond 19 is not covered until the bound is raised.
    for (int b = 0; b < 20; ++b) EXPECT_FALSE(tooltip_text(static_cast<ChromeButton>(b)).empty()) << b;
    // 12 times 1.25 is 15. In GDI's convention a negative font height measures the characters
    // without the cell's extra leading.
    EXPECT_EQ(tooltip_font(1.25f).height, -15);
}

TEST(EditorTooltip, HoverRestartsTheDelayAndOnlyIdleOrHeldButtonsShow) {
    EditorState s = test::editor_on(10, 10);
    // Marked as shown by hand, so that the first hover change has something to hide.
    s.tooltip_shown = true;
    HoverChange change = set_hovered_button(s, ChromeButton::Undo);
    EXPECT_TRUE(change.hide_tooltip);
    EXPECT_TRUE(change.start_timer);
    EXPECT_FALSE(s.tooltip_shown);
    // The tooltip is already gone, so there is nothing to hide, and None has no text to wait for,
    // so no timer starts either.
    change = set_hovered_button(s, ChromeButton::None);
    EXPECT_FALSE(change.hide_tooltip);
    EXPECT_FALSE(change.start_timer);

    // Set directly instead of through set_hovered_button, to test the permission apart from the
    // timer.
    s.hovered_button = ChromeButton::Undo;
    EXPECT_TRUE(tooltip_may_show(s));
    // Holding the hovered button itself still allows its tooltip; a drawing gesture below does
    // not.
    s.gesture = gestures::ChromePress{ChromeButton::Undo};
    EXPECT_TRUE(tooltip_may_show(s));
    s.gesture = gestures::DrawShape{};
    EXPECT_FALSE(tooltip_may_show(s));
}

// Placement centres the pill on the anchor, tries below, then above, then limits it sideways. The
// left limit has to win at the end: in a 100 px wide area the right limit alone would put a 120 px
// pill at 96 - 120 = -24.
TEST(EditorTooltip, PlacementBelowAboveAndInsideTheWorkArea) {
    const TooltipSize at1 = tooltip_size(100, 1);
    EXPECT_EQ(at1.width, 120);
    EXPECT_EQ(at1.height, 28);
    EXPECT_EQ(at1.gap, 8);
    // The text width is taken as already scaled; only padding and height grow. So 100 + 20 × 1.25
    // = 125, and 28 × 1.25 = 35.
    const TooltipSize at125 = tooltip_size(100, 1.25f);
    EXPECT_EQ(at125.width, 125);
    EXPECT_EQ(at125.height, 35);

    const IRect work{0, 0, 1920, 1040};
    // The anchor holds centre, top and bottom. Half of 120 on each side of 500 gives 440 to 560,
    // and 80 + 8 = 88 is the top. In the next case 1030 + 8 + 28 = 1066 passes 1040, so the pill
    // ends 8 px above the button, at 992.
    EXPECT_EQ(place_tooltip({500, 46, 80}, at1, work), (IRect{440, 88, 560, 116}));
    // Near the bottom of the work area: above the button.
    EXPECT_EQ(place_tooltip({500, 1000, 1030}, at1, work), (IRect{440, 964, 560, 992}));
    // The close button at the right screen edge: 4 px inside.
    EXPECT_EQ(place_tooltip({1897, 0, 40}, at1, work).right, 1916);
    // Centred on 5 the pill would start at 5 - 60 = -55, so it is pushed right to the 4 px margin.
    EXPECT_EQ(place_tooltip({5, 0, 40}, at1, work).left, 4);
    // Narrower than the pill: its left edge stays inside.
    EXPECT_EQ(place_tooltip({50, 0, 40}, at1, {0, 0, 100, 1040}).left, 4);

    const ChromeLayout layout = layout_chrome(1000, 700, chrome_metrics_for_dpi(96), false);
    const auto anchor = tooltip_anchor(layout, ChromeButton::Fit);
    // Stops the test here if there is no anchor, since the lines below dereference it.
    ASSERT_TRUE(anchor);
    EXPECT_EQ(anchor->centre_x, 927);
    EXPECT_EQ(anchor->top, 46);
    EXPECT_EQ(anchor->bottom, 80);
    EXPECT_FALSE(tooltip_anchor(layout, ChromeButton::None));
}

}  // namespace
}  // namespace zorvek
