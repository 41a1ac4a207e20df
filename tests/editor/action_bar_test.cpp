// The action bar: when it shows, where it goes, what a press on it does.
#include <gtest/gtest.h>

#include "editor/chrome/action_bar.hpp"
#include "editor/gestures.hpp"
#include "editor/units.hpp"
#include "fake_host.hpp"

namespace zorvek {
namespace {

using test::at_image;
using test::FakeHost;

// Left, top, right, bottom: 1000 pixels wide and 588 high.
const IRect CANVAS{0, 86, 1000, 674};

// The bar is centred on the anchor's x, 10 pixels above its top, or 10 below its bottom when there
// is no top or no room, and it keeps 6 pixels from the canvas edges.
TEST(EditorActionBar, SitsAboveItsAnchorOrBelowWhenThereIsNoRoom) {
    struct Case {
        const char* name;
        ActionAnchor anchor;
        IRect canvas;
        IRect bar;
    };
    // With labels of 30 and 28 the bar is 148 x 38. First case: left 500 - 74 = 426, bottom 300 -
    // 10 = 290. Second: 660 + 10 + 38 = 708 passes the limit 674 - 6, so the bottom becomes 668.
    // Third: 90 - 10 - 38 = 42 is above the canvas, so it goes to 100 + 10 = 110. Fourth: too wide
    // to fit, so the left margin of 6 wins. Last: the right edge stops at 994.
    const Case cases[] = {
        {"above", {500, 300, 320}, CANVAS, {426, 252, 574, 290}},
        {"a crop bar always goes below, kept in the canvas", {500, std::nullopt, 660}, CANVAS, {426, 630, 574, 668}},
        {"text at the very top", {500, 90, 100}, CANVAS, {426, 110, 574, 148}},
        {"wider than the canvas", {50, 300, 320}, {0, 86, 100, 674}, {6, 252, 154, 290}},
        {"near the right edge", {990, 300, 320}, CANVAS, {846, 252, 994, 290}},
    };
    for (const Case& c : cases) {
        const ActionBar bar = place_action_bar(1, CROP_BAR_ITEMS, {30, 28}, c.anchor, c.canvas);
        EXPECT_EQ(bar.bar, c.bar) << c.name;
        ASSERT_EQ(bar.buttons.size(), 2u);
        const IRect first = bar.buttons[0].second, second = bar.buttons[1].second;
        // The padding inside the bar is 4, each button is its label plus 40, and 2 pixels separate
        // them: 4 + 70 + 2 + 68 + 4 = 148.
        EXPECT_EQ(first, (IRect{c.bar.left + 4, c.bar.top + 4, c.bar.left + 74, c.bar.top + 34})) << c.name;
        EXPECT_EQ(second, (IRect{first.right + 2, first.top, first.right + 70, first.bottom})) << c.name;
    }
    // Twice the scale: everything but the labels doubles.
    const ActionBar big = place_action_bar(2, TEXT_BAR_ITEMS, {30, 28}, {500, 300, 320}, CANVAS);
    // The label widths arrive already measured, so they are not scaled again. Button padding
    // doubles to 80, outer padding to 8 a side and the gap to 4, 238 in total.
    EXPECT_EQ(big.bar.width(), 80 + 30 + 80 + 28 + 16 + 4);
    EXPECT_EQ(big.bar.height(), 76);
}

// In the bottom dock layout the canvas runs on under the dock, which is
// painted over it: the bar keeps 6 pixels above the dock as it keeps them
// above the canvas bottom in the other layout.
TEST(EditorActionBar, ACropBarNearTheBottomStaysAboveTheDock) {
    // A fixed 7 pixels a character keeps the layout independent of real fonts.
    const ChromeTextWidth width = [](std::size_t, std::string_view text) {
        return static_cast<std::int32_t>(7 * text.size());
    };
    for (const bool dock : {false, true}) {
        EditorState s = test::editor_at_100(400, 600);
        s.bottom_dock = dock;
        s.tool = Tool::Crop;
        s.crop_rect = FRect{100, 300, 300, 500};  // bottom at client 600
        const ChromeLayout layout = layout_chrome(1000, 700, s.metrics, dock);
        const auto bar = layout_action_bar(s, layout, width);
        ASSERT_TRUE(bar);
        const std::int32_t limit = dock ? layout.dock->top : layout.canvas.bottom;
        // Wanted is 10 below the crop's bottom plus the bar's height of 38, so 648, unless the
        // limit is nearer. With the dock it is, which gives 600 and fixes the dock's top at 606.
        EXPECT_EQ(bar->bar.bottom, std::min(limit - 6, 600 + 10 + 38)) << dock;
        if (dock) EXPECT_EQ(bar->bar.bottom, 606 - 6);
    }
}

// A press on the dock reaches the dock even where a bar would lie under it.
TEST(EditorActionBar, PressesOnTheDockReachTheDock) {
    // The image is tall enough at 100 % to continue under the dock, which is what lets a word lie
    // there.
    EditorState s = test::editor_at_100(800, 580);
    s.bottom_dock = true;
    FakeHost h(s);
    const ChromeLayout layout = h.layout();
    const IRect text_button = *button_rect(layout, ChromeButton::Text);
    const IPoint on_text_button{(text_button.left + text_button.right) / 2, (text_button.top + text_button.bottom) / 2};

    // Recognised text under the dock, selected: its bar goes above it, over the dock.
    test::recognise_word(s, 360, 560);  // client 460..490 x 660..672
    s.text_layer.selected = {0, 1, 2};
    s.text_layer.has_selection = true;
    const auto bar = current_action_bar(s, h, layout);
    ASSERT_TRUE(bar);
    // Guards the set-up: without this overlap the checks below would pass and prove nothing.
    ASSERT_TRUE(rect_contains(bar->bar, on_text_button.x, on_text_button.y)) << "the case needs the bar over the button";
    on_mouse_move(s, h, {on_text_button, {}, 0});
    EXPECT_FALSE(s.action_hover);
    on_left_button_down(s, h, {on_text_button, {}, 0});
    EXPECT_EQ(s.tool, Tool::Text);
    EXPECT_TRUE(gesture_is_idle(s.gesture));
    // The message is only evaluated on a failure, when the list has an entry, so front() is not
    // called on an empty one.
    EXPECT_TRUE(h.calls.empty()) << h.calls.front();  // neither copied nor blurred
}

TEST(EditorActionBar, ShowsForAWaitingCropOrAFinishedTextSelection) {
    // Also checks that labels are measured with font 1. At 5 pixels a character, Cancel is 30 wide
    // and Crop 20.
    const ChromeTextWidth width = [](std::size_t font, std::string_view text) {
        EXPECT_EQ(font, 1u);
        return static_cast<std::int32_t>(5 * text.size());
    };
    EditorState s = test::editor_at_100(400, 300);
    const ChromeLayout layout = layout_chrome(1000, 700, s.metrics, false);
    EXPECT_FALSE(layout_action_bar(s, layout, width));

    s.tool = Tool::Crop;
    // The odd right edge puts the centre at 300.5, so the expected value shows that it is cut and
    // not rounded up.
    s.crop_rect = FRect{100, 50, 301, 150};
    auto bar = layout_action_bar(s, layout, width);
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->items[0].id, ActionButton::Cancel);
    EXPECT_EQ(bar->primary, ActionButton::Crop);
    // Centre x trunc((200 + 401) / 2) = 300; below the rectangle's bottom (250).
    const std::int32_t bw = (40 + 30) + (40 + 20) + 10;
    // The bar is 140 wide here, so it runs from x = 230 to 370 and from y = 260 to 298.
    EXPECT_EQ(bar->bar, (IRect{300 - bw / 2, 260, 300 - bw / 2 + bw, 298}));
    s.gesture = gestures::CropAdjust{*s.crop_rect, {150, 100}, CropHandle::Inside};
    EXPECT_FALSE(layout_action_bar(s, layout, width));  // not while the rectangle is dragged

    test::recognise_word(s, 100, 200);  // selected text shows its bar while a crop is dragged
    s.text_layer.selected = {0, 1};
    s.text_layer.has_selection = true;
    bar = layout_action_bar(s, layout, width);
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->items[1].id, ActionButton::Blur);
    EXPECT_FALSE(bar->primary);
    // Image y = 200 is client y = 300 with the offset of 100, and 10 pixels of space remain.
    EXPECT_EQ(bar->bar.bottom, 100 + 200 - 10);  // above the selection (top 200)
    // Both bars are possible now, a resting crop and a finished selection, and the crop's bar
    // wins.
    s.gesture = gestures::Idle{};
    EXPECT_EQ(layout_action_bar(s, layout, width)->items[0].id, ActionButton::Cancel);

    s.tool = Tool::Select;
    s.crop_rect.reset();
    // The selection flag is still set, so it is the running gesture alone that hides the bar.
    s.gesture = gestures::SelectText{0, {0, 0}};
    EXPECT_FALSE(layout_action_bar(s, layout, width));  // still being dragged
    s.gesture = gestures::Idle{};
    s.text_layer.has_selection = false;
    EXPECT_FALSE(layout_action_bar(s, layout, width));
}

// Covers the ways a press can end: released elsewhere, capture lost, or released on the same
// button. Only the last one crops.
TEST(EditorActionBar, ItsButtonsActOnlyWhenReleasedOverThem) {
    EditorState s = test::editor_at_100(400, 300);
    s.tool = Tool::Crop;
    s.crop_rect = FRect{100, 50, 300, 150};
    FakeHost h(s);
    const ActionBar bar = *current_action_bar(s, h, h.layout());
    const IRect cancel = bar.buttons[0].second, crop = bar.buttons[1].second;
    const IPoint on_crop{crop.left + 5, crop.top + 5};

    // Between the buttons: taken by the bar, nothing starts on the canvas.
    on_left_button_down(s, h, {{cancel.right + 1, cancel.top + 5}, {}, 0});
    // The press was 1 pixel right of Cancel, inside the 2 pixel gap. Had it reached the canvas, it
    // could have started a gesture or changed the crop.
    EXPECT_TRUE(gesture_is_idle(s.gesture));
    EXPECT_EQ(s.crop_rect, (FRect{100, 50, 300, 150}));

    on_mouse_move(s, h, {on_crop, {}, 0});
    EXPECT_EQ(s.action_hover, ActionButton::Crop);
    on_left_button_down(s, h, {on_crop, {}, 0});
    // The press is only remembered as a gesture; the action waits for the release.
    EXPECT_TRUE(std::holds_alternative<gestures::ActionPress>(s.gesture));
    on_mouse_move(s, h, {{crop.right + 30, crop.top}, {}, 0});
    on_button_up(s, h, {{crop.right + 30, crop.top}, {}, 0});
    EXPECT_EQ(s.image->width, 400u);  // released elsewhere: nothing
    EXPECT_FALSE(s.action_hover);

    on_left_button_down(s, h, {on_crop, {}, 0});
    // No button-up is sent after this, so losing the capture must end the press by itself.
    on_capture_changed(s, h, {});
    EXPECT_EQ(s.image->width, 400u);  // capture lost: nothing

    on_left_button_down(s, h, {on_crop, {}, 0});
    on_button_up(s, h, {on_crop, {}, 0});
    // The crop ran from x = 100 to 300, so 200 pixels remain.
    EXPECT_EQ(s.image->width, 200u);
    EXPECT_EQ(s.tool, Tool::Select);
}

// Calls the actions directly, without mouse or layout. Cancel changes the editor state, while the
// two text actions are passed to the host.
TEST(EditorActionBar, CancelLeavesTheCropToolAndTheTextBarCopiesOrBlurs) {
    EditorState s = test::editor_at_100(400, 300);
    s.tool = Tool::Crop;
    s.crop_rect = FRect{100, 50, 300, 150};
    s.popover_open = true;
    FakeHost h(s);
    run_action(s, h, ActionButton::Cancel);
    EXPECT_FALSE(s.crop_rect);
    EXPECT_EQ(s.tool, Tool::Select);
    EXPECT_FALSE(s.popover_open);
    run_action(s, h, ActionButton::CopyText);
    run_action(s, h, ActionButton::Blur);
    // The list must match exactly and in order, so Cancel may not have added a call of its own.
    EXPECT_EQ(h.calls, (std::vector<std::string>{"copy_selected_text", "blur_selected_text"}));
}

TEST(EditorActionBar, AHoveredButtonHidesTheAnnotationHover) {
    EditorState s = test::editor_at_100(400, 300);
    // Its outline follows the edges of the 400 x 300 image, which gives the later move to (0, 150)
    // something to hit on the left side.
    s.annotations = {test::rect_ann(0, 0, 399, 299)};
    test::recognise_word(s, 100, 100);
    s.text_layer.selected = {0};
    s.text_layer.has_selection = true;
    FakeHost h(s);
    const IRect copy = current_action_bar(s, h, h.layout())->buttons[0].second;
    on_mouse_move(s, h, {{copy.left + 3, copy.top + 3}, {}, 0});
    EXPECT_EQ(s.action_hover, ActionButton::CopyText);
    // While the pointer is on the bar, no annotation under it may be highlighted.
    EXPECT_FALSE(s.hover);
    on_mouse_move(s, h, {at_image(0, 150), {}, 0});
    EXPECT_FALSE(s.action_hover);
    // The hover is an optional index, so 0 means the first annotation and not the absence of one.
    EXPECT_EQ(s.hover, 0u);
}

}  // namespace
}  // namespace zorvek
