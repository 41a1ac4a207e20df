// The crop tool: drawing, adjusting and moving the crop rectangle, its
// grips, and applying it to the image and the annotations.
#include <gtest/gtest.h>

#include "editor/crop.hpp"
#include "editor/gestures.hpp"
#include "editor/model/history.hpp"
#include "fake_host.hpp"

namespace zorvek {
namespace {

using test::at_image;
using test::FakeHost;

// Pixel (x, y) holds blue x, green y, red 7: every pixel says where it came from.
std::shared_ptr<const Bitmap> where_image(std::uint32_t w, std::uint32_t h) {
    Bitmap b;
    b.width = w;
    b.height = h;
    // Coordinates are stored in one byte each, so a pixel's origin is unique only in images up to
    // 256 pixels on a side.
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x)
            b.pixels.insert(b.pixels.end(), {std::uint8_t(x), std::uint8_t(y), 7, 255});
    return std::make_shared<const Bitmap>(std::move(b));
}

// The pixel at image point (x, y), read as the blur and the eyedropper read it.
std::pair<int, int> origin_of_pixel(const Bitmap& image, std::int32_t x, std::int32_t y) {
    const Bitmap one = crop_bitmap(image, {x, y, x + 1, y + 1});
    // An empty or odd-sized result becomes (-1, -1), which matches no real origin, so the
    // comparison fails instead of reading past the pixels.
    if (one.pixels.size() != 4) return {-1, -1};
    return {one.pixels[0], one.pixels[1]};
}

// A whole drag as the editor sees it: press, one move, release. The modifiers come in after the
// press, as when Shift goes down during the drag.
void drag(EditorState& s, FakeHost& h, IPoint from, IPoint to, Modifiers mods = {}) {
    on_left_button_down(s, h, {from, {}, 0});
    on_mouse_move(s, h, {to, mods, 0});
    on_button_up(s, h, {to, mods, 0});
}

TEST(EditorCrop, ANewRectangleNeedsSixScreenPixelsEachWay) {
    struct Case {
        float zoom;
        std::int32_t w, h;  // screen pixels dragged
        bool kept;
    };
    // The limit is measured on screen, not in the image: at zoom 2 six screen pixels are just
    // three image pixels and still pass. Both sides must reach it, so 5 by 8 is refused.
    for (const Case c : {Case{1, 5, 40, false}, Case{1, 6, 6, true}, Case{2, 6, 6, true}, Case{2, 5, 8, false}}) {
        EditorState s = test::editor_at_100();
        s.zoom = c.zoom;
        s.tool = Tool::Crop;
        FakeHost h(s);
        drag(s, h, {150, 150}, {150 + c.w, 150 + c.h});
        EXPECT_EQ(s.crop_rect.has_value(), c.kept) << c.zoom << " " << c.w << "x" << c.h;
        if (c.kept) {
            // Each kept case is 6 screen pixels wide, which is 6 image pixels at zoom 1 and 3 at
            // zoom 2.
            EXPECT_EQ(s.crop_rect->width(), 6 / c.zoom);
        }
    }
}

TEST(EditorCrop, DrawingStopsAtTheImageEdgesAndShowsNoRectangleUntilReleased) {
    EditorState s = test::editor_at_100(400, 300);
    s.tool = Tool::Crop;
    FakeHost h(s);
    // The press lies 50 pixels left of the image and is moved to x 0; the move to (900, 700) is
    // limited to the corner (400, 300).
    on_left_button_down(s, h, {at_image(-50, 100), {}, 0});
    on_mouse_move(s, h, {at_image(900, 700), {}, 0});
    // During the drag the rectangle lives in the gesture alone. Code that needs it before the
    // release has to read CropNew, not crop_rect.
    EXPECT_FALSE(s.crop_rect);
    const auto& fresh = std::get<gestures::CropNew>(s.gesture);
    EXPECT_EQ(fresh.start, (FPoint{0, 100}));
    EXPECT_EQ(fresh.current, (FPoint{400, 300}));
    on_button_up(s, h, {at_image(900, 700), {}, 0});
    EXPECT_EQ(s.crop_rect, (FRect{0, 100, 400, 300}));
}

TEST(EditorCrop, GripsEdgesAndTheInside) {
    EditorState s = test::editor_at_100();
    s.crop_rect = FRect{100, 50, 200, 150};
    struct Case {
        IPoint at;
        CropHandle handle;
    };
    // Grips sit at the corners and the middles of the edges and are reached from 11 px away. (207,
    // 57) is 7 px off both ways, 9.9 in all, and hits the corner; (208, 58) is 11.3 off. That
    // point also lies 8 px beside the right edge, yet gives None: an edge can be grabbed near its
    // middle, not along its whole length.
    const Case cases[] = {
        {at_image(100, 50), CropHandle::TopLeft},     {at_image(150, 39), CropHandle::Top},
        {at_image(208, 58), CropHandle::None},        // 11.3 px from the corner: outside the grab radius
        {at_image(207, 57), CropHandle::TopRight},    {at_image(211, 100), CropHandle::Right},
        {at_image(200, 150), CropHandle::BottomRight}, {at_image(150, 160), CropHandle::Bottom},
        {at_image(100, 150), CropHandle::BottomLeft}, {at_image(95, 100), CropHandle::Left},
        {at_image(130, 120), CropHandle::Inside},     {at_image(300, 120), CropHandle::None},
    };
    for (const Case& c : cases) EXPECT_EQ(crop_handle_at(s, c.at), c.handle) << c.at.x << "," << c.at.y;
    // With no rectangle there are no grips, even where one was a moment ago.
    s.crop_rect.reset();
    EXPECT_EQ(crop_handle_at(s, at_image(100, 50)), CropHandle::None);
}

TEST(EditorCrop, AdjustingMovesResizesAndDropsATooThinRectangle) {
    struct Case {
        const char* name;
        CropHandle handle;
        FPoint to;
        bool shift;
        std::optional<FRect> expected;
    };
    const FRect start{100, 50, 300, 150};  // 200 x 100
    // Inside is pressed at (150, 100), so the move is (-140, +400); the rectangle keeps its size
    // and stops at the left and bottom edges. An edge ignores the other axis, hence the 999. With
    // Shift the larger change decides: 50 of 200 wide is a quarter, so the height becomes 25.
    const Case cases[] = {
        {"inside moves within the image", CropHandle::Inside, {10, 500}, false, FRect{0, 200, 200, 300}},
        {"an edge follows", CropHandle::Right, {350, 999}, false, FRect{100, 50, 350, 150}},
        {"past the opposite edge swaps", CropHandle::Left, {320, 60}, false, FRect{300, 50, 320, 150}},
        {"shift keeps the proportions", CropHandle::BottomRight, {150, 60}, true, FRect{100, 50, 150, 75}},
        {"a corner beyond the image is limited", CropHandle::BottomRight, {900, 900}, false,
         FRect{100, 50, 400, 300}},
        {"1.5 pixels wide is dropped", CropHandle::Right, {101.5f, 60}, false, std::nullopt},
    };
    // At zoom 2 a client pixel is half an image pixel.
    const auto client = [](FPoint p) {
        // The view is offset by 100 client pixels. Doubling also makes 101.5 a whole client pixel,
        // 303, so the 1.5 pixel case can be reached at all.
        return IPoint{static_cast<std::int32_t>(100 + 2 * p.x), static_cast<std::int32_t>(100 + 2 * p.y)};
    };
    for (const Case& c : cases) {
        EditorState s = test::editor_at_100(400, 300);
        s.zoom = 2;
        s.tool = Tool::Crop;
        s.crop_rect = start;
        FakeHost h(s);
        // Presses exactly on the grip: the middle of an edge, the bottom right corner, or a point
        // inside that is clear of all grips.
        const FPoint press = c.handle == CropHandle::Inside ? FPoint{150, 100}
                             : c.handle == CropHandle::Right ? FPoint{300, 100}
                             : c.handle == CropHandle::Left  ? FPoint{100, 100}
                                                             : FPoint{300, 150};
        on_left_button_down(s, h, {client(press), {}, 0});
        // If the press had missed its grip, the drag would draw a new rectangle and the result
        // would say nothing about adjusting.
        ASSERT_TRUE(std::holds_alternative<gestures::CropAdjust>(s.gesture)) << c.name;
        on_mouse_move(s, h, {client(c.to), {.shift = c.shift}, 0});
        on_button_up(s, h, {client(c.to), {.shift = c.shift}, 0});
        EXPECT_EQ(s.crop_rect, c.expected) << c.name;
    }
}

TEST(EditorCrop, ADoubleClickInsideAppliesAndOneOutsideStartsAgain) {
    EditorState s = test::editor_at_100(400, 300);
    s.tool = Tool::Crop;
    s.crop_rect = FRect{100, 50, 300, 150};
    FakeHost h(s);
    // Both presses are reported as double clicks, so the place of the click alone makes the
    // difference.
    h.click_counts = {2, 2};
    // Outside the rectangle the click count does not matter: the old rectangle goes at the press,
    // before any drag.
    on_left_button_down(s, h, {at_image(350, 250), {}, 0});
    EXPECT_TRUE(std::holds_alternative<gestures::CropNew>(s.gesture));
    EXPECT_FALSE(s.crop_rect);
    on_button_up(s, h, {at_image(350, 250), {}, 0});
    // The first press removed the rectangle, so it is put back for the second half.
    s.crop_rect = FRect{100, 50, 300, 150};
    on_left_button_down(s, h, {at_image(200, 100), {}, 0});
    // The crop is applied at the press, so no gesture may be left waiting for the release. The new
    // width is 300 - 100.
    EXPECT_TRUE(gesture_is_idle(s.gesture));
    EXPECT_EQ(s.image->width, 200u);
}

TEST(EditorCrop, WholePixelsKept) {
    struct Case {
        FRect crop;
        std::optional<IRect> bounds;
    };
    // Left and top round down, right and bottom round up, so a partly covered pixel is kept: 10.6
    // becomes 10 and 20.2 becomes 21. The result is then limited to the 100 by 80 image. 10.2 to
    // 10.9 covers just pixel 10 and is refused, as each side needs two.
    const Case cases[] = {
        {{10.4f, 10.6f, 20.2f, 20.9f}, IRect{10, 10, 21, 21}},
        {{-5, -5, 500, 500}, IRect{0, 0, 100, 80}},
        {{10.2f, 10, 10.9f, 40}, std::nullopt},  // one pixel wide
        {{10, 10, 12, 12}, IRect{10, 10, 12, 12}},
    };
    for (const Case& c : cases) EXPECT_EQ(crop_pixel_bounds(c.crop, 100, 80), c.bounds) << c.crop.left;
}

TEST(EditorCrop, ApplyingShiftsAnnotationsAndDropsThoseLeftOutside) {
    const auto patch = test::blank_image(40, 20);
    struct Case {
        const char* name;
        Annotation before;
        std::optional<Annotation> after;
    };
    // The crop starts at (100, 50), so what stays moves by (-100, -50) and may end up with
    // negative coordinates; points are not clipped. Pairs of rows close in on the distance at
    // which a mark is dropped. The line of width 2 survives 1 px below the crop but not 2, the
    // arrow survives 12 px to the left but not 13, and a blur has no margin, though touching the
    // edge at 100 is enough.
    const Case cases[] = {
        {"arrow", ann::Arrow{{120, 70}, {200, 90}, 0xFF, 3}, ann::Arrow{{20, 20}, {100, 40}, 0xFF, 3}},
        {"pen ending 10 left", ann::Pen{{{20, 100}, {90, 100}}, 0xFF, 3}, std::nullopt},
        {"pen ending 5 left", ann::Pen{{{20, 100}, {95, 100}}, 0xFF, 3}, ann::Pen{{{-80, 50}, {-5, 50}}, 0xFF, 3}},
        {"rectangle touching by its margin", test::rect_ann(50, 60, 99, 80),
         test::rect_ann(-50, 10, -1, 30)},
        {"rectangle beyond its margin", test::rect_ann(50, 60, 98, 80), std::nullopt},
        {"arrow head room", ann::Arrow{{80, 100}, {88, 100}, 0xFF, 2}, ann::Arrow{{-20, 50}, {-12, 50}, 0xFF, 2}},
        {"arrow beyond its head room", ann::Arrow{{80, 100}, {87, 100}, 0xFF, 2}, std::nullopt},
        {"line below", ann::Line{{150, 251}, {180, 260}, 0xFF, 2}, ann::Line{{50, 201}, {80, 210}, 0xFF, 2}},
        {"line further below", ann::Line{{150, 252}, {180, 260}, 0xFF, 2}, std::nullopt},
        {"text at the right", ann::Text{"ab", {300.5f, 100}, 0xFF, 20, 0, 0}, ann::Text{"ab", {200.5f, 50}, 0xFF, 20, 0, 0}},
        {"text past the right", ann::Text{"ab", {301, 100}, 0xFF, 20, 0, 0}, std::nullopt},
        {"blur", ann::Blur{patch, {60, 60, 100, 80}}, ann::Blur{patch, {-40, 10, 0, 30}}},
        {"blur outside", ann::Blur{patch, {60, 60, 99, 80}}, std::nullopt},
    };
    for (const Case& c : cases) {
        EditorState s = test::editor_at_100(400, 300);
        s.annotations = {c.before};
        s.selection = 0;
        s.tool = Tool::Crop;
        s.crop_rect = FRect{100, 50, 300, 250};
        FakeHost h(s);
        ASSERT_TRUE(apply_crop(s, h)) << c.name;
        EXPECT_EQ(s.image->width, 200u);
        // Cases without an expected result are the dropped ones, and the crop itself must still
        // succeed.
        if (!c.after) {
            EXPECT_TRUE(s.annotations.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(s.annotations.size(), 1u) << c.name;
        // A blur is compared field by field: its moved patch has a new position, so it cannot
        // equal the patch in the table.
        if (const auto* blur = std::get_if<ann::Blur>(&s.annotations[0])) {
            EXPECT_EQ(blur->rect, std::get<ann::Blur>(*c.after).rect) << c.name;
            EXPECT_EQ(blur->patch->x, blur->rect.left);  // the patch says where it lies
            EXPECT_EQ(blur->patch->y, blur->rect.top);
            EXPECT_EQ(blur->patch->pixels, patch->pixels);
            EXPECT_EQ(patch->x, 0);  // shared with the undo history: never changed
        } else {
            EXPECT_EQ(s.annotations[0], *c.after) << c.name;
        }
    }
}

TEST(EditorCrop, ApplyingIsOneUndoStepThatRefitsAndRereads) {
    EditorState s = test::editor_at_100(400, 300);
    // The arrow stays and the pen is dropped. The pen is the selected one, so a selection kept by
    // index would point past the end of the list.
    s.annotations = {ann::Arrow{{120, 70}, {200, 90}, 0xFF, 3}, ann::Pen{{{20, 100}, {90, 100}}, 0xFF, 3}};
    s.selection = 1;
    s.tool = Tool::Crop;
    s.crop_rect = FRect{100, 50, 300, 250};
    // Holds the same shared image, so the check after the undo compares pointers: the old image
    // itself must come back, not a copy.
    const auto original = s.image;
    const std::vector<Annotation> before = s.annotations;
    FakeHost h(s);
    const std::uint64_t changes = s.change_counter;
    ASSERT_TRUE(apply_crop(s, h));
    EXPECT_FALSE(s.crop_rect);
    EXPECT_FALSE(s.selection);
    EXPECT_EQ(s.tool, Tool::Select);
    EXPECT_EQ(s.change_counter, changes + 1);
    // Text positions belong to the old image, so the text is read again, and the scaled copy is
    // dropped for the same reason.
    EXPECT_EQ(h.ocr_starts, 1);
    EXPECT_EQ(s.text_layer.text_state, TextState::Reading);
    EXPECT_EQ(h.scaled_drops, 1);
    EXPECT_FALSE(s.user_zoomed);
    // (1000 - 200) / 2 = 400.
    EXPECT_EQ(s.pan_x, 400);  // fitted: 200 wide, centred in a 1000 wide view
    ASSERT_EQ(s.undo_stack.size(), 1u);
    // One undo brings back both the image and the dropped pen.
    undo_redo(s, false);
    EXPECT_EQ(s.image, original);
    EXPECT_EQ(s.annotations, before);

    // A rectangle under two pixels, or none, crops nothing but goes away.
    s.crop_rect = FRect{10, 10, 11, 200};
    // The refused rectangle is one pixel wide. The second call finds none, and both leave the
    // image as it was.
    EXPECT_FALSE(apply_crop(s, h));
    EXPECT_FALSE(s.crop_rect);
    EXPECT_FALSE(apply_crop(s, h));
    EXPECT_EQ(s.image, original);
}

TEST(EditorCrop, TheCroppedImageStartsAtZeroSoLaterReadsAndCropsHitTheRightPixels) {
    EditorState s = test::editor_at_100(64, 48);
    // Same size as the image it replaces, but each pixel now tells its own origin.
    s.image = where_image(64, 48);
    FakeHost h(s);
    s.crop_rect = FRect{10, 5, 40, 30};
    ASSERT_TRUE(apply_crop(s, h));
    // A crop result that kept its old position would make later reads at (x, y) land on other
    // pixels, since those treat the image as starting at zero.
    EXPECT_EQ(s.image->x, 0);
    EXPECT_EQ(s.image->y, 0);
    EXPECT_EQ(origin_of_pixel(*s.image, 0, 0), (std::pair{10, 5}));
    EXPECT_EQ(origin_of_pixel(*s.image, 3, 4), (std::pair{13, 9}));
    // The last pixel of the 30 by 25 result; it catches an image that is one row or column off at
    // the far end.
    EXPECT_EQ(origin_of_pixel(*s.image, 29, 24), (std::pair{39, 29}));

    // This rectangle is in the coordinates of the cropped image, so the offsets add up: x 10 + 2 =
    // 12 and y 5 + 3 = 8.
    s.crop_rect = FRect{2, 3, 12, 13};
    ASSERT_TRUE(apply_crop(s, h));
    EXPECT_EQ(s.image->width, 10u);
    EXPECT_EQ(s.image->height, 10u);
    EXPECT_EQ(s.image->x, 0);
    EXPECT_EQ(origin_of_pixel(*s.image, 0, 0), (std::pair{12, 8}));
    // The far corner of the second crop: 12 + 9 = 21 and 8 + 9 = 17.
    EXPECT_EQ(origin_of_pixel(*s.image, 9, 9), (std::pair{21, 17}));
}

}  // namespace
}  // namespace zorvek
