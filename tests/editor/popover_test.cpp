// The colour and thickness popover: geometry, hit test, what clicks and drags
// change (one undo snapshot per change), the eyedropper and the hex field.
#include <gtest/gtest.h>

#include "editor/chrome/color.hpp"
#include "editor/keys.hpp"
#include "editor/model/history.hpp"
#include "editor/popover.hpp"
#include "editor/text_edit.hpp"
#include "fake_host.hpp"
#include "vkey.hpp"

namespace zorvek {
namespace {

// 96 dpi is scale 1, so the pixel numbers in these tests can be read directly as layout units.
const ChromeMetrics METRICS = chrome_metrics_for_dpi(96);

// A 1000 x 800 window at s = 1, top_unified, its popover open.
struct Open {
    // The image size hardly matters here; the panel is placed from the window and toolbar in
    // chrome.
    EditorState s = test::editor_on(100, 80);
    ChromeLayout chrome = layout_chrome(1000, 800, METRICS, false);
    Open() { s.popover_open = true; }
    // The layout is computed afresh on each call, because the panel's rows depend on the state: a
    // first recent colour or a switch to text moves the lower controls. A rectangle kept from an
    // earlier call can therefore be out of date.
    PopoverLayout layout() const { return popover_layout_for(s, chrome); }
    // Turns fractions of a rectangle into a point, cutting off the remainder: a quarter along a
    // slider 236 wide is 59 pixels from its left. A fraction of 1 gives the right edge itself, one
    // pixel past the rectangle, which still hits a slider because the hit test grows it.
    IPoint at(const IRect& r, float fx = 0.5f, float fy = 0.5f) const {
        return {r.left + static_cast<std::int32_t>(static_cast<float>(r.width()) * fx),
                r.top + static_cast<std::int32_t>(static_cast<float>(r.height()) * fy)};
    }
    PopoverPress press(IPoint p) { return popover_press(s, chrome, p); }
    // A press, moves and the release of a drag on one control.
    void drag(const IRect& r, std::initializer_list<float> along) {
        // The first value is the press and the others are moves. A list with one value makes no
        // move at all, so the press alone has to set the value.
        auto it = along.begin();
        // A failed ASSERT returns from drag but not from the test that called it, so the caller's
        // later checks still run.
        ASSERT_EQ(press(at(r, *it)), PopoverPress::Inside);
        // The item is read while the gesture still holds it, since the reset below destroys it.
        // std::get throws if the press landed on something that does not start a drag.
        const PopoverItem item = std::get<gestures::PopoverDrag>(s.gesture).item;
        for (++it; it != along.end(); ++it) popover_drag_move(s, chrome, at(r, *it));
        s.gesture = gestures::Idle{};
        // The end of the drag is what clears popover_snapshot_taken and remembers a picked colour,
        // so a drag without this call would leave the next one without its own undo step.
        end_popover_drag(s, item);
    }
};

// Moves a rectangle into the panel's own coordinates, so that the expected numbers do not change
// with the place of the panel.
IRect relative(const IRect& r, const IRect& panel) {
    return {r.left - panel.left, r.top - panel.top, r.right - panel.left, r.bottom - panel.top};
}

TEST(Popover, LayoutAtScaleOne) {
    const ChromeLayout chrome = layout_chrome(1000, 800, METRICS, false);
    // The panel is placed from this button: its middle is at x = 608, and a panel 264 wide centred
    // there starts at 476. The top at 88 is 8 pixels below the button's bottom edge.
    ASSERT_EQ(button_rect(chrome, ChromeButton::Colour), (IRect{591, 46, 625, 80}));
    struct Case {
        bool recent, text_mode;
        std::int32_t height;
    };
    // The two options add their heights independently: recent colours add 54 and text mode adds
    // 66, so both together give 281 + 54 + 66 = 401.
    for (const Case c : {Case{false, false, 281}, {true, false, 335}, {false, true, 347}, {true, true, 401}}) {
        const std::vector<std::uint32_t> recent = c.recent ? std::vector<std::uint32_t>{1, 2, 3} : std::vector<std::uint32_t>{};
        const PopoverLayout l = layout_popover(1, chrome, recent, c.text_mode);
        EXPECT_EQ(l.panel, (IRect{476, 88, 476 + 264, 88 + c.height})) << c.recent << c.text_mode;
        // Thickness and the font section exclude each other, so code that reads either slider has
        // to check the optional first.
        EXPECT_EQ(l.thickness_slider.has_value(), !c.text_mode);
        EXPECT_EQ(l.fonts.size(), c.text_mode ? 4u : 0u);
    }

    const PopoverLayout plain = layout_popover(1, chrome, {}, false);
    const IRect& p = plain.panel;
    // The right edge at 250 leaves the same 14 pixel margin as on the left, as the panel is 264
    // wide.
    EXPECT_EQ(relative(plain.eyedropper, p), (IRect{226, 14, 250, 38}));
    EXPECT_EQ(relative(plain.hex_field, p), (IRect{128, 14, 220, 38}));
    // Swatches are 20 wide with gaps of 4. The tenth runs from 230 to 250 and so ends exactly at
    // the right margin.
    for (int i = 0; i < 10; ++i) EXPECT_EQ(relative(plain.palette[i].rect, p), (IRect{14 + 24 * i, 46, 34 + 24 * i, 66}));
    // Colours are stored with red in the lowest byte: FF is red, 2D green and 92 blue, the reverse
    // of the usual hex notation.
    EXPECT_EQ(plain.palette[0].color, 0x00922DFFu);  // FF2D92
    EXPECT_EQ(relative(plain.sv_square, p), (IRect{14, 76, 250, 172}));
    EXPECT_EQ(relative(plain.hue_slider, p), (IRect{14, 182, 250, 194}));
    EXPECT_EQ(relative(*plain.thickness_slider, p), (IRect{14, 243, 250, 267}));

    // Nine entries are one more than the row can show, and their equal values show that the layout
    // itself does not drop duplicates.
    const PopoverLayout text = layout_popover(1, chrome, std::vector<std::uint32_t>(9, 5), true);
    const IRect& t = text.panel;
    ASSERT_EQ(text.recent.size(), 8u);  // at most eight
    for (int j = 0; j < 8; ++j) EXPECT_EQ(relative(text.recent[j].rect, t), (IRect{14 + 28 * j, 230, 34 + 28 * j, 250}));
    // Four font buttons of 42 with gaps of 6 end at 200, which leaves 206 to 250 for the bold
    // toggle in the same row.
    for (int k = 0; k < 4; ++k) EXPECT_EQ(relative(text.fonts[k].rect, t), (IRect{14 + 48 * k, 297, 56 + 48 * k, 331}));
    EXPECT_EQ(relative(*text.bold_toggle, t), (IRect{206, 297, 250, 331}));
    EXPECT_EQ(relative(*text.size_slider, t), (IRect{14, 367, 250, 387}));
    // Without recent colours the same controls sit 54 pixels higher: the fonts at 243 instead of
    // 297, the size slider at 313 instead of 367.
    const PopoverLayout text_only = layout_popover(1, chrome, {}, true);
    EXPECT_EQ(relative(text_only.fonts[1].rect, text_only.panel), (IRect{62, 243, 104, 277}));
    EXPECT_EQ(relative(*text_only.size_slider, text_only.panel), (IRect{14, 313, 250, 333}));
}

TEST(Popover, PlacementKeepsInsideTheWindowAndAboveTheDock) {
    // A narrow window: the panel keeps 8 pixels from the left edge.
    const ChromeLayout narrow = layout_chrome(200, 800, METRICS, false);
    // The panel is wider than this window, so it cannot fit at both sides. The left limit wins and
    // the right part is cut off.
    EXPECT_EQ(layout_popover(1, narrow, {}, false).panel.left, 8);
    // A short window: it rises to stay 8 pixels above the bottom, but not into the title bar.
    const ChromeLayout short_window = layout_chrome(1000, 300, METRICS, false);
    // Leaving 8 pixels below a panel 281 high would put its top at 300 - 8 - 281 = 11. The limit
    // under the title bar takes precedence, so the panel runs out at the bottom instead.
    EXPECT_EQ(layout_popover(1, short_window, {}, false).panel.top, short_window.title_bar.bottom + 4);
    // bottom_dock: 10 pixels above the dock.
    const ChromeLayout dock = layout_chrome(1000, 800, METRICS, true);
    ASSERT_TRUE(dock.dock);
    // With a dock the panel opens upwards, so its bottom edge is the fixed one and a taller panel
    // grows towards the top.
    EXPECT_EQ(layout_popover(1, dock, {}, false).panel.bottom, dock.dock->top - 10);
}

TEST(Popover, HitTestGrowsSwatchesSquareAndSliders) {
    const Open o;
    const PopoverLayout l = o.layout();
    const IRect& sw = l.palette[3].rect;
    const IRect& sq = l.sv_square;
    const IRect& hue = l.hue_slider;
    const IRect& th = *l.thickness_slider;
    struct Case {
        IPoint at;
        PopoverHit hit;
    };
    // The grown areas of neighbouring swatches meet without overlapping: swatch 2 ends at sw.left
    // - 4 and grows to sw.left - 2, where the area of swatch 3 begins. The other pairs of points
    // stand on both sides of a limit: the square grows by 4 and the thickness slider by 8
    // downwards. A point on the panel's bare background gives the empty hit.
    const Case cases[] = {
        {{sw.left - 2, sw.top}, {PopoverItem::Palette, 3}},  // 2 pixels around a swatch
        {{sw.left - 3, sw.top}, {PopoverItem::Palette, 2}},  // the neighbour's grown edge (4 apart)
        {{sq.left - 4, sq.top + 5}, {PopoverItem::SvSquare}},
        {{sq.left - 5, sq.top + 5}, {}},
        {{hue.right + 5, hue.top}, {PopoverItem::HueSlider}},
        {{th.left + 1, th.bottom + 7}, {PopoverItem::Thickness}},
        {{th.left + 1, th.bottom + 8}, {}},
        {{l.hex_field.left, l.hex_field.top}, {PopoverItem::HexField}},
        {{l.eyedropper.right - 1, l.eyedropper.bottom - 1}, {PopoverItem::Eyedropper}},
        {{l.panel.left + 1, l.panel.top + 1}, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(popover_hit_test(l, c.at), c.hit) << c.at.x << ", " << c.at.y;
}

TEST(Popover, SlidersMapTheirPositionToValues) {
    struct Case {
        float along;
        std::int32_t width;
        float size;
    };
    // The size is linear: 12 + 108 x 0.25 = 39. The thickness is not: a straight line from 1 to 30
    // would give about 8 at a quarter, but the slider gives 4, leaving more travel for thin lines.
    const Case cases[] = {{0, 1, 12}, {0.25f, 4, 39}, {0.5f, 11, 66}, {1, 30, 120}};
    for (const Case& c : cases) {
        // A new editor for each case keeps a value left by the case before from passing as this
        // one's result.
        Open o;
        o.drag(*o.layout().thickness_slider, {c.along});
        EXPECT_EQ(o.s.width, c.width) << c.along;
        // The text tool brings up the size slider. Without it size_slider would be empty and the
        // dereference below undefined.
        o.s.tool = Tool::Text;
        o.drag(*o.layout().size_slider, {c.along});
        EXPECT_EQ(o.s.font_size, c.size) << c.along;
    }

    Open o;
    // Hue, saturation and value are stored beside the colour, because black alone cannot tell
    // which hue or saturation was chosen. The three are set together here so that they agree.
    o.s.color = 0;  // black: value 0
    o.s.saturation = 0.5f;
    o.s.value = 0;
    o.drag(o.layout().hue_slider, {1.0f});
    // A hue of 360 would be the same as 0, the slider's left end.
    EXPECT_FLOAT_EQ(o.s.hue, 359.9f);  // the right end stays below a full turn
    EXPECT_EQ(o.s.saturation, 1);  // a hue picked for black makes a full colour
    EXPECT_EQ(o.s.value, 1);
    // At hue 359.9 the blue part is 255 x 0.1 / 60, about 0.4, which rounds to 0.
    EXPECT_EQ(o.s.color, 0x000000FFu);  // red, its blue byte rounding to 0
    EXPECT_EQ(o.s.recent_colors.front(), 0x000000FFu);  // the release remembers it

    o.drag(o.layout().sv_square, {0});  // left edge, middle height
    EXPECT_EQ(o.s.saturation, 0);
    EXPECT_FLOAT_EQ(o.s.value, 0.5f);
    // The colour is now a grey, from which no hue can be worked out. The stored hue has to
    // survive, or moving back to the right would give another colour.
    EXPECT_FLOAT_EQ(o.s.hue, 359.9f);  // the square keeps the hue
}

TEST(Popover, EachPressOrDragOnTheSelectionIsOneUndoStep) {
    Open o;
    add_annotation(o.s, test::rect_ann(0, 0, 50, 50, 0xFF, 2));
    // Counted after the annotation is added, so that its own undo step is left out of the sums
    // below.
    const std::size_t base = o.s.undo_stack.size();
    // The first change of the drag takes the snapshot and sets popover_snapshot_taken; the later
    // ones see the flag and take none. Undo thus goes back to the width of 2 and not to a width
    // passed on the way.
    o.drag(*o.layout().thickness_slider, {0.1f, 0.3f, 0.6f, 1.0f});
    EXPECT_EQ(std::get<ann::Rectangle>(o.s.annotations[0]).width, 30);
    EXPECT_EQ(o.s.undo_stack.size(), base + 1);
    // If the flag stayed set after the release, the next drag would change the annotation without
    // an undo step.
    EXPECT_FALSE(o.s.popover_snapshot_taken);

    o.drag(o.layout().sv_square, {0.2f, 0.5f, 0.8f});
    EXPECT_EQ(o.s.undo_stack.size(), base + 2);
    EXPECT_EQ(std::get<ann::Rectangle>(o.s.annotations[0]).color, o.s.color);

    const PopoverLayout l = o.layout();
    o.press(o.at(l.palette[6].rect));
    EXPECT_EQ(o.s.undo_stack.size(), base + 3);
    o.press(o.at(l.palette[6].rect));  // its own colour again: no change, no step
    EXPECT_EQ(o.s.undo_stack.size(), base + 3);
    undo_redo(o.s, false);
    // The swatch put its colour at the front of the recent list, so the drag's colour is now at
    // index 1. That also shows that pressing the swatch twice added it once, and that undo leaves
    // the recent list alone.
    EXPECT_EQ(std::get<ann::Rectangle>(o.s.annotations[0]).color, o.s.recent_colors[1]);

    // A swatch with a Blur selected changes only the current colour.
    Open blur;
    add_annotation(blur.s, ann::Blur{test::blank_image(2, 2), {0, 0, 2, 2}});
    const std::size_t blur_base = blur.s.undo_stack.size();
    blur.press(blur.at(blur.layout().palette[0].rect));
    EXPECT_EQ(blur.s.color, POPOVER_PALETTE[0]);
    // A blur has no colour to change, so a snapshot here would give an undo step that visibly does
    // nothing.
    EXPECT_EQ(blur.s.undo_stack.size(), blur_base);
}

TEST(Popover, FontBoldAndSizeGoToTheTypedOrSelectedText) {
    Open o;
    add_annotation(o.s, ann::Text{"hi", {1, 1}, 0xFF, 20, 0, 0});
    const std::size_t base = o.s.undo_stack.size();
    // One layout serves the three controls below, which works only while none of them changes
    // which rows the panel shows.
    PopoverLayout l = o.layout();
    ASSERT_EQ(l.fonts.size(), 4u);  // a selected text shows the font section
    o.press(o.at(l.fonts[2].rect));
    o.press(o.at(*l.bold_toggle));
    o.drag(*l.size_slider, {0.5f});
    // Taken after the changes and not used past this block, since adding an annotation later can
    // move the vector's elements.
    const auto& text = std::get<ann::Text>(o.s.annotations[0]);
    EXPECT_EQ(text.font_index, 2);
    EXPECT_EQ(text.bold, 1);
    EXPECT_EQ(text.size, 66);
    // The editor's own settings follow too, so the next new text starts with the same look.
    EXPECT_EQ(o.s.font_index, 2);
    EXPECT_TRUE(o.s.bold);
    EXPECT_EQ(o.s.undo_stack.size(), base + 3);

    // While typing, the typed text follows and nothing is undoable yet.
    o.s.selection.reset();
    new_text_at(o.s, {10, 10});
    // Counted after typing has begun, so that only steps made by the popover would show.
    const std::size_t typed_base = o.s.undo_stack.size();
    l = o.layout();
    o.press(o.at(l.fonts[1].rect));
    o.press(o.at(*l.bold_toggle));
    o.drag(*l.size_slider, {0});
    // The swatch comes last because it can add the row of recent colours, which would push the
    // font controls in l down by 54.
    o.press(o.at(l.palette[4].rect));
    EXPECT_EQ(o.s.text_edit->font_index, 1);
    EXPECT_EQ(o.s.text_edit->bold, 0);  // it started bold from the editor's setting
    EXPECT_FALSE(o.s.bold);
    EXPECT_EQ(o.s.text_edit->size, 12);
    EXPECT_EQ(o.s.text_edit->color, POPOVER_PALETTE[4]);
    EXPECT_EQ(o.s.undo_stack.size(), typed_base);

    // Nothing selected or typed: only the settings change.
    commit_text(o.s);
    o.s.selection.reset();
    // With no text typed or selected, the tool alone keeps the font section, and so bold_toggle,
    // in the layout.
    o.s.tool = Tool::Text;
    const std::size_t idle_base = o.s.undo_stack.size();
    o.press(o.at(*o.layout().bold_toggle));
    EXPECT_TRUE(o.s.bold);
    EXPECT_EQ(o.s.undo_stack.size(), idle_base);
}

TEST(Popover, PressesOutsideCloseItAndTheHexFieldTakesItsOwnKeys) {
    Open o;
    // This point is left of the panel, which starts at 476. The press that closes the popover
    // reports it once; the next finds nothing open.
    EXPECT_EQ(o.press({5, 700}), PopoverPress::ClosedOutside);
    EXPECT_FALSE(o.s.popover_open);
    EXPECT_EQ(o.press({5, 700}), PopoverPress::NotOpen);
    o.s.popover_open = true;
    // The point lies in the Colour button, 591 to 625 by 46 to 80. The separate result lets a
    // caller tell this press from one elsewhere, which matters because a normal click on the
    // button would open the popover again.
    EXPECT_EQ(o.press({600, 60}), PopoverPress::ClosedOnButton);  // its own toolbar button only closes it

    o.s.popover_open = true;
    o.s.color = rgb_color(0x11AA22);
    ASSERT_EQ(o.press(o.at(o.layout().hex_field)), PopoverPress::Inside);
    // The field opens with the current colour written as six digits, red first, although the
    // stored value has red last.
    EXPECT_EQ(o.s.hex_input, "11AA22");
    EXPECT_TRUE(caret_needed(o.s));
    test::CoreHost keyboard(o.s);
    const auto key = [&](std::uint32_t vk) { return on_key_down(o.s, keyboard, {vk, {}}); };
    for (int i = 0; i < 6; ++i) key(VKEY_BACK);
    // Deleting the last digit leaves the field open and empty. An empty optional would fail this
    // comparison, as it differs from an empty string.
    EXPECT_EQ(o.s.hex_input, "");
    // Traced: 0, a and 8 are taken, g and # are ignored, fff fills the field to six, and the 9
    // finds no room.
    for (const char16_t c : std::u16string(u"0a8g#fff9")) on_char(o.s, c);
    EXPECT_EQ(o.s.hex_input, "0A8FFF");  // upper case, other characters ignored, at most 6 digits
    EXPECT_EQ(key('Q'), KeyResult::PassOn);  // a key the field does not use goes on to the system
    EXPECT_EQ(o.s.hex_input, "0A8FFF");
    // Enter is used by the field itself: it closes the field, applies the digits and remembers the
    // colour.
    EXPECT_EQ(key(VKEY_RETURN), KeyResult::Handled);
    EXPECT_FALSE(o.s.hex_input);
    EXPECT_EQ(o.s.color, rgb_color(0x0A8FFF));
    EXPECT_EQ(o.s.recent_colors.front(), rgb_color(0x0A8FFF));

    // Esc cancels; a press elsewhere applies; digits that do not parse change nothing.
    o.press(o.at(o.layout().hex_field));
    *o.s.hex_input = "123456";
    key(VKEY_ESCAPE);
    EXPECT_EQ(o.s.color, rgb_color(0x0A8FFF));
    o.press(o.at(o.layout().hex_field));
    *o.s.hex_input = "123456";
    // The point decides: inside the field nothing ends, while a press anywhere else applies the
    // digits before that press does its own work.
    hex_input_before_press(o.s, o.chrome, o.at(o.layout().hex_field));  // in the field: still typing
    EXPECT_TRUE(o.s.hex_input);
    hex_input_before_press(o.s, o.chrome, {5, 700});
    EXPECT_FALSE(o.s.hex_input);
    EXPECT_EQ(o.s.color, rgb_color(0x123456));
    o.press(o.at(o.layout().hex_field));
    *o.s.hex_input = "1234";
    // The true asks for the digits to be applied, but four of them do not make a colour, so the
    // old one stays.
    end_hex_input(o.s, true);
    EXPECT_EQ(o.s.color, rgb_color(0x123456));
}

TEST(Popover, PastedHexKeepsTheFirstSixDigits) {
    struct Case {
        const char* pasted;
        const char* field;
    };
    // Characters that are not hex digits are dropped wherever they stand, and the first six left
    // are kept. In the fourth case the 0 of the 0x prefix is itself a digit and stays, giving
    // 01234. Pasted letters keep their case, unlike typed ones.
    const Case cases[] = {{"#1a2b3c4d", "1a2b3c"}, {" ff", "ff"}, {"ghost", ""},
                          {"\t##0x12-34", "01234"}, {"zzz", ""}};
    for (const Case& c : cases) {
        EXPECT_EQ(hex_digits_from_paste(c.pasted), c.field) << c.pasted;
        EditorState s = test::editor_on(10, 10);
        // Existing digits show that a paste replaces the field's content instead of adding to it;
        // a paste without a hex digit empties it.
        s.hex_input = "ABC";
        test::CoreHost h(s);
        h.clipboard_text = c.pasted;
        on_key_down(s, h, {'V', {.ctrl = true}});
        EXPECT_EQ(s.hex_input, c.field) << c.pasted;
    }
}

TEST(Popover, TheEyedropperSamplesAndPicksImagePixels) {
    Open o;
    Bitmap image;
    image.width = 2;
    image.height = 1;
    image.pixels = {0x30, 0x20, 0x10, 0xFF, 0x03, 0x02, 0x01, 0xFF};  // BGRA: 102030, 010203
    o.s.image = std::make_shared<const Bitmap>(image);
    // At zoom 10 the first pixel covers x from 100 to 109 and the second from 110 to 119, both
    // with y from 200 to 209.
    o.s.zoom = 10;
    o.s.pan_x = 100;
    o.s.pan_y = 200;
    // Differs from both pixels, so a sampled colour cannot be mistaken for the starting one.
    o.s.color = 0xFF;

    ASSERT_EQ(o.press(o.at(o.layout().eyedropper)), PopoverPress::Inside);
    EXPECT_TRUE(o.s.eyedropper_armed);
    // The popover is put away while the eyedropper is armed, and comes back after a pick or a
    // cancel.
    EXPECT_FALSE(o.s.popover_open);
    EXPECT_EQ(o.s.eyedropper_color, 0xFFu);  // the current colour until it moves

    // (115 - 100) / 10 = 1.5, which falls in pixel 1. At 125 the result is 2.5, past the last
    // pixel.
    eyedropper_move(o.s, {115, 205});  // the second pixel
    EXPECT_EQ(o.s.eyedropper_color, rgb_color(0x010203));
    EXPECT_EQ(o.s.eyedropper_point, (IPoint{115, 205}));
    eyedropper_move(o.s, {125, 205});  // off the image: the last colour stays
    EXPECT_EQ(o.s.eyedropper_color, rgb_color(0x010203));

    // The press samples its own position and not the last hover: the move left 010203 behind, yet
    // pixel 0 is picked.
    eyedropper_press(o.s, o.chrome, {105, 209});
    EXPECT_FALSE(o.s.eyedropper_armed);
    EXPECT_TRUE(o.s.popover_open);
    EXPECT_EQ(o.s.color, rgb_color(0x102030));
    EXPECT_EQ(o.s.recent_colors.front(), rgb_color(0x102030));

    // Pressed over the image but in the title bar: nothing picked.
    o.s.pan_y = 0;
    o.s.eyedropper_armed = true;
    eyedropper_press(o.s, o.chrome, {115, 5});
    EXPECT_EQ(o.s.color, rgb_color(0x102030));
    EXPECT_TRUE(o.s.popover_open);

    o.s.eyedropper_armed = true;
    o.s.popover_open = false;
    cancel_eyedropper(o.s);
    EXPECT_FALSE(o.s.eyedropper_armed);
    EXPECT_TRUE(o.s.popover_open);
}

TEST(Popover, HoverFollowsTheItemUnderTheCursor) {
    Open o;
    const PopoverLayout l = o.layout();
    // The result tells whether the hovered item changed, so that a caller can repaint only then.
    EXPECT_TRUE(update_popover_hover(o.s, o.chrome, o.at(l.palette[5].rect)));
    EXPECT_EQ(o.s.popover_hover.item, PopoverItem::Palette);
    EXPECT_EQ(o.s.popover_hover.sub_index, 5);
    // Another point in the same swatch is no change, while the step to swatch 6 below is one,
    // although the item stays Palette and only the index differs.
    EXPECT_FALSE(update_popover_hover(o.s, o.chrome, o.at(l.palette[5].rect, 0.2f)));
    EXPECT_TRUE(update_popover_hover(o.s, o.chrome, o.at(l.palette[6].rect)));
    o.s.popover_open = false;
    // Closing the popover leaves the old hover behind. The next update clears it and reports that
    // as a change, even with the cursor still over the swatch's place.
    EXPECT_TRUE(update_popover_hover(o.s, o.chrome, o.at(l.palette[6].rect)));
    EXPECT_EQ(o.s.popover_hover.item, PopoverItem::None);
}

}  // namespace
}  // namespace zorvek
