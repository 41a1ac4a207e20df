// The pointer gestures: what a press starts, the move threshold and axis
// lock, resizing each kind, Esc and capture loss, panning, chrome presses,
// hover, and a pen stroke gathered from the pointer history.
#include <gtest/gtest.h>

#include <cmath>

#include "editor/gestures.hpp"
#include "editor/keys.hpp"
#include "editor/model/history.hpp"
#include "editor/model/shapes.hpp"
#include "editor/units.hpp"
#include "fake_host.hpp"

namespace zorvek {
namespace {

using test::at_image;
using test::FakeHost;

// The time is the message time, which a pen stroke keeps to tell new history points from old ones.
void press(EditorState& s, FakeHost& h, IPoint p, Modifiers m = {}, std::int32_t time = 0) {
    on_left_button_down(s, h, {p, m, time});
}
void move(EditorState& s, FakeHost& h, IPoint p, Modifiers m = {}, std::int32_t time = 0) {
    on_mouse_move(s, h, {p, m, time});
}
// The same entry point ends left and middle button gestures, so the running gesture decides what
// the release does.
void release(EditorState& s, FakeHost& h, IPoint p, Modifiers m = {}) { on_button_up(s, h, {p, m, 0}); }

// A rectangle (50, 50)-(150, 100) and the text "hi" (size 20) at (200, 200).
EditorState two_annotations() {
    // The list is filled directly and not through add_annotation, so the undo stack starts empty
    // and tests can count snapshots from zero. Index 0 is the rectangle and index 1 the text,
    // which measures 24 x 20 and so reaches to (224, 220).
    EditorState s = test::editor_at_100();
    s.annotations = {test::rect_ann(50, 50, 150, 100), ann::Text{"hi", {200, 200}, 0xFF, 20, 0, 0}};
    return s;
}

const ann::Rectangle& rect0(const EditorState& s) { return std::get<ann::Rectangle>(s.annotations[0]); }

TEST(EditorPointer, PressStartsTheGestureOfTheToolAndWhatLiesUnderIt) {
    // The order has to match the alternatives of the gesture variant, because the values are
    // compared with gesture.index(). A new alternative in the middle of the variant needs its
    // place here too.
    enum G { Idle, DrawShape, DrawPen, Move, Resize, CropNew, CropAdjust, SelectText };
    struct Case {
        const char* name;
        Tool tool;
        std::optional<std::size_t> selected;
        FPoint at;  // image point
        std::uint8_t clicks;
        G gesture;
        const char* call;  // the text routine that took the press, if any
        std::optional<std::size_t> selection_after;
    };
    // The recognised word covers (100, 70) to (130, 82), inside the rectangle, so (115, 76) hits
    // text while (60, 60) hits the hollow inside. The selected rectangle can be grabbed by a shape
    // tool on its outline at (50, 60), but (60, 60) starts a new shape. (450, 30) is past the 400
    // px image yet still on the canvas. (212, 210) is the middle of the text's box, away from the
    // grips at its corners.
    const Case cases[] = {
        {"select on an outline", Tool::Select, {}, {50, 75}, 1, Move, "", 0},
        {"select inside a hollow rectangle", Tool::Select, {}, {60, 60}, 1, Move, "", 0},
        {"select on text inside it", Tool::Select, {}, {115, 76}, 1, SelectText, "begin_text_selection on_text", {}},
        {"select on bare image", Tool::Select, 0, {300, 30}, 1, SelectText, "begin_text_selection", {}},
        {"select beside the image", Tool::Select, 0, {450, 30}, 1, Idle, "", {}},
        {"double click on a text", Tool::Select, {}, {205, 205}, 2, Idle, "begin_text_edit 1 at", 1},
        {"shape tool elsewhere", Tool::Rectangle, 0, {300, 30}, 1, DrawShape, "", {}},
        {"shape tool inside the selected shape", Tool::Rectangle, 0, {60, 60}, 1, DrawShape, "", {}},
        {"shape tool on the selected outline", Tool::Rectangle, 0, {50, 60}, 1, Move, "", 0},
        {"shape tool on a grip", Tool::Ellipse, 0, {150, 100}, 1, Resize, "", 0},
        {"pen", Tool::Pen, 0, {300, 30}, 1, DrawPen, "", {}},
        {"text tool on a text", Tool::Text, {}, {205, 205}, 1, Idle, "begin_text_edit 1 at", {}},
        {"text tool elsewhere", Tool::Text, {}, {300, 30}, 1, Idle, "new_text_at", {}},
        {"text tool on the selected text", Tool::Text, 1, {212, 210}, 1, Idle, "begin_text_edit 1 at", 1},
        {"crop", Tool::Crop, {}, {60, 60}, 1, CropNew, "", {}},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh state and host, so no gesture, selection or recorded call leaks
        // into the next.
        EditorState s = two_annotations();
        test::recognise_word(s, 100, 70);
        s.tool = c.tool;
        s.selection = c.selected;
        FakeHost h(s);
        // One entry is enough because each case makes a single press.
        h.click_counts = {c.clicks};
        press(s, h, at_image(c.at.x, c.at.y), {}, 77);
        EXPECT_EQ(s.gesture.index(), static_cast<std::size_t>(c.gesture)) << c.name;
        EXPECT_EQ(s.selection, c.selection_after) << c.name;
        // An empty name means that no text routine may have run. The front() in the message is
        // evaluated only when the check fails, and then calls has an entry.
        if (*c.call) EXPECT_TRUE(h.called(c.call)) << c.name;
        else EXPECT_TRUE(h.calls.empty()) << c.name << ": " << h.calls.front();
        // A text selection is left out because the fake's begin_text_selection takes no capture.
        // An idle result must not take one either, as no gesture would be there to release it.
        EXPECT_EQ(h.captures, c.gesture != Idle && c.gesture != SelectText ? 1 : 0) << c.name;
        // The stroke must begin with the pressed point and the press time, which later decides
        // which history entries are new.
        if (c.gesture == DrawPen) {
            const auto& pen = std::get<gestures::DrawPen>(s.gesture);
            EXPECT_EQ(pen.points, (std::vector<FPoint>{c.at}));
            EXPECT_EQ(pen.last_time, 77);
        }
    }
}

TEST(EditorPointer, PressesOutsideTheCanvasOrWithSpaceHeldStartNoDrawing) {
    EditorState s = two_annotations();
    s.tool = Tool::Rectangle;
    FakeHost h(s);
    // The canvas runs from y 86 to 674, so y 20 here and y 690 below lie above and below it.
    press(s, h, {500, 20});  // title bar, on no button
    EXPECT_TRUE(gesture_is_idle(s.gesture));
    press(s, h, {500, 690});  // status strip
    EXPECT_TRUE(gesture_is_idle(s.gesture));
    // Space outranks the Rectangle tool: the same kind of press on bare image would otherwise
    // draw.
    s.space_pan = true;
    press(s, h, at_image(300, 30));
    EXPECT_TRUE(std::holds_alternative<gestures::Pan>(s.gesture));
}

TEST(EditorPointer, AMoveWaitsForThreeScreenPixelsAndPushesOneSnapshot) {
    struct Case {
        float zoom;
        float dx;  // image pixels
        bool moves;
    };
    // The threshold counts screen pixels, so at zoom 2 it is 1.5 image pixels. A shift of 1.4 goes
    // from client x 200 to 202.8, cut to 202, and is too short; 1.5 reaches 203 and moves.
    for (const Case c : {Case{1, 2, false}, Case{1, 3, true}, Case{2, 1.4f, false}, Case{2, 1.5f, true}}) {
        EditorState s = two_annotations();
        s.zoom = c.zoom;
        FakeHost h(s);
        const auto client = [&](float x, float y) {
            // at_image assumes zoom 1, so the points are scaled here instead.
            return IPoint{static_cast<std::int32_t>(100 + x * c.zoom), static_cast<std::int32_t>(100 + y * c.zoom)};
        };
        press(s, h, client(50, 75));
        move(s, h, client(50 + c.dx, 75));
        EXPECT_EQ(rect0(s).start.x != 50, c.moves) << c.zoom << " " << c.dx;
        // A press that stays under the threshold must leave no undo step behind.
        EXPECT_EQ(s.undo_stack.size(), c.moves ? 1u : 0u);
    }

    EditorState s = two_annotations();
    FakeHost h(s);
    press(s, h, at_image(50, 75));
    // Six moves end 30 right and 4 down of the press, and the rectangle is shifted by exactly (30,
    // 4). The offset is taken from the press and the saved copy; adding up each move would let it
    // drift.
    for (int x = 55; x <= 80; x += 5) move(s, h, at_image(float(x), 79));
    EXPECT_EQ(rect0(s), test::rect_ann(80, 54, 180, 104));
    EXPECT_EQ(s.undo_stack.size(), 1u);
    // The pointer is 40 right and 4 down of the press. The longer axis wins and the 4 are dropped,
    // so the top goes back from 54 to 50.
    move(s, h, at_image(90, 79), {.shift = true});  // locked to the longer axis
    EXPECT_EQ(rect0(s), test::rect_ann(90, 50, 190, 100));
    // Now 2 right and 20 down, so the lock changes to vertical in the middle of the gesture and
    // the left edge returns to 50.
    move(s, h, at_image(52, 95), {.shift = true});
    EXPECT_EQ(rect0(s), test::rect_ann(50, 70, 150, 120));
    // Read after the moves, so the check below sees just the one step that the release adds.
    const std::uint64_t changes = s.change_counter;
    release(s, h, at_image(52, 95));
    EXPECT_EQ(s.change_counter, changes + 1);
    EXPECT_EQ(s.selection, 0u);
    EXPECT_EQ(h.releases, 1);
    // The patch is asked for by index at the end of a move, although annotation 0 is a rectangle
    // here; the routine is called whatever the kind.
    EXPECT_TRUE(h.called("rebuild_blur_patch 0"));
}

TEST(EditorPointer, EscDuringAMovePutsTheAnnotationBackAndDropsItsSnapshot) {
    EditorState s = two_annotations();
    FakeHost h(s);
    // This change puts one snapshot on the stack and the move adds a second. Esc must take off the
    // move's snapshot alone.
    add_annotation(s, test::rect_ann(300, 200, 350, 250));  // an earlier change stays undoable
    press(s, h, at_image(50, 75));
    move(s, h, at_image(90, 90));
    // The snapshot is pushed while the move runs, not at its release, which is why cancelling has
    // to remove it again.
    ASSERT_EQ(s.undo_stack.size(), 2u);
    const std::uint64_t changes = s.change_counter;
    handle_escape(s, h);
    EXPECT_TRUE(gesture_is_idle(s.gesture));
    EXPECT_EQ(rect0(s), test::rect_ann(50, 50, 150, 100));
    EXPECT_EQ(s.undo_stack.size(), 1u);
    // Putting the annotation back counts as a change too, because what is shown differs from the
    // moment before.
    EXPECT_EQ(s.change_counter, changes + 1);
    EXPECT_EQ(h.releases, 1);
    // Esc is used up by the gesture and must not also close the window.
    EXPECT_EQ(h.closes, 0);

    // A press that never moved is only dropped.
    press(s, h, at_image(50, 75));
    // No snapshot was pushed yet. Taking one off regardless would lose the undo step of the
    // earlier change.
    handle_escape(s, h);
    EXPECT_EQ(s.undo_stack.size(), 1u);
    EXPECT_EQ(s.change_counter, changes + 1);
}

TEST(EditorPointer, MovingABlurShiftsItsRectangleByWholePixels) {
    const Annotation blur = ann::Blur{test::blank_image(40, 20), {10, 10, 50, 30}};
    // The offset is rounded once and added to all four edges, so the rectangle stays 40 x 20 and
    // still fits its patch. 0.4 gives 0 and 2.5 gives 3.
    EXPECT_EQ(std::get<ann::Blur>(moved_annotation(blur, {0.4f, 2.5f}, false)).rect, (IRect{10, 13, 50, 33}));
    // Halves round away from zero: -1.5 gives -2, which takes the left edge from 10 to 8.
    EXPECT_EQ(std::get<ann::Blur>(moved_annotation(blur, {-1.5f, 0.4f}, false)).rect, (IRect{8, 10, 48, 30}));
}

TEST(EditorPointer, ResizeReshapesEachKindFromItsSavedCopy) {
    const test::FixedWidthMeasurer measurer;  // "ab" at size 20 is 24 x 20
    // Its box is (100, 100) to (124, 120), the corners that the text cases below hold still.
    const Annotation text = ann::Text{"ab", {100, 100}, 0xFF, 20, 0, 0};
    const Annotation blur = ann::Blur{test::blank_image(40, 40), {10, 10, 50, 50}};
    struct Case {
        const char* name;
        Annotation saved;
        Handle handle;
        FPoint p;
        bool shift;
        Annotation expected;
    };
    // The pointer at (100, 30) is 16.7 degrees off the axis. Snapping turns it to one ANGLE_STEP
    // and keeps its distance of about 104.4 from the start.
    const float len = std::hypot(100.0f, 30.0f);
    // With Shift the larger scale wins: (300, 120) asks for 1.5 across and 1.2 down, so 200 x 100
    // becomes 300 x 150. Text works alike: (148, 110) asks for 2 and 0.5, giving size 40. The blur
    // dragged to (10.4, 3) flips to y 3 to 10 and is widened from 0 to 2. Text at size 10 is 12
    // wide, so its left edge is 124 - 12 = 112. The flat pen stroke has a frame 3 px outside its
    // points, 46 x 6, so its height is never a zero divisor.
    const Case cases[] = {
        {"past the opposite corner", test::rect_ann(0, 0, 200, 100), Handle::BottomRight, {-20, -10}, false,
         test::rect_ann(-20, -10, 0, 0)},
        {"shift keeps 2:1 (wide)", test::rect_ann(0, 0, 200, 100), Handle::BottomRight, {300, 120}, true,
         test::rect_ann(0, 0, 300, 150)},
        {"shift keeps 2:1 (tall)", test::rect_ann(0, 0, 200, 100), Handle::TopLeft, {150, -100}, true,
         test::rect_ann(-200, -100, 200, 100)},
        {"an edge grip moves one edge", ann::Ellipse{{0, 0}, {200, 100}, 0xFF, 2}, Handle::Right, {250, 999}, false,
         ann::Ellipse{{0, 0}, {250, 100}, 0xFF, 2}},
        {"shift does nothing on an edge", test::rect_ann(0, 0, 200, 100), Handle::Bottom, {999, 40}, true,
         test::rect_ann(0, 0, 200, 40)},
        {"a blur keeps 2 x 2", blur, Handle::BottomRight, {10.4f, 3}, false,
         ann::Blur{std::get<ann::Blur>(blur).patch, {10, 3, 12, 10}}},
        {"a blur rounds its edges", blur, Handle::TopLeft, {12.6f, 20.4f}, false,
         ann::Blur{std::get<ann::Blur>(blur).patch, {13, 20, 50, 50}}},
        {"a line end snaps with shift", ann::Line{{0, 0}, {100, 0}, 0xFF, 2}, Handle::End, {100, 30}, true,
         ann::Line{{0, 0}, {len * std::cos(ANGLE_STEP), len * std::sin(ANGLE_STEP)}, 0xFF, 2}},
        {"an arrow's tail", ann::Arrow{{0, 0}, {100, 0}, 0xFF, 2}, Handle::Start, {-5, 7}, false,
         ann::Arrow{{-5, 7}, {100, 0}, 0xFF, 2}},
        {"a line ignores box grips", ann::Line{{0, 0}, {100, 0}, 0xFF, 2}, Handle::TopLeft, {-5, 7}, false,
         ann::Line{{0, 0}, {100, 0}, 0xFF, 2}},
        {"text keeps its far corner", text, Handle::TopLeft, {76, 80}, false,
         ann::Text{"ab", {76, 80}, 0xFF, 40, 0, 0}},
        {"text grows from its top-left", text, Handle::BottomRight, {148, 110}, false,
         ann::Text{"ab", {100, 100}, 0xFF, 40, 0, 0}},
        {"text stops at 240", text, Handle::TopRight, {5000, 100}, false,
         ann::Text{"ab", {100, -120}, 0xFF, 240, 0, 0}},
        {"text stops at 10", text, Handle::BottomLeft, {124, 100}, false,
         ann::Text{"ab", {112, 100}, 0xFF, 10, 0, 0}},
        {"a pen scales inside its frame", ann::Pen{{{10, 10}, {50, 10}}, 0xFF, 2}, Handle::BottomRight, {103, 33},
         false, ann::Pen{{{7 + 3 * 96.0f / 46, 7 + 3 * 26.0f / 6}, {7 + 43 * 96.0f / 46, 7 + 3 * 26.0f / 6}}, 0xFF, 2}},
    };
    for (const Case& c : cases) {
        const Annotation got = resized_annotation(c.saved, c.handle, c.p, c.shift, measurer);
        // Must stop the test on a different kind, because the visitors below read the expected
        // value as the kind that was returned.
        ASSERT_EQ(got.index(), c.expected.index()) << c.name;
        std::visit(Overloaded{[&](const ann::Pen& pen) {
                                  const auto& want = std::get<ann::Pen>(c.expected).points;
                                  // Inside a lambda this leaves only the visitor, which is enough
                                  // to keep the loop from reading past the shorter list.
                                  ASSERT_EQ(pen.points.size(), want.size()) << c.name;
                                  for (std::size_t i = 0; i < want.size(); ++i) {
                                      EXPECT_NEAR(pen.points[i].x, want[i].x, 1e-3) << c.name;
                                      EXPECT_NEAR(pen.points[i].y, want[i].y, 1e-3) << c.name;
                                  }
                              },
                              [&](const ann::Line& line) {
                                  const auto& want = std::get<ann::Line>(c.expected);
                                  // The snapped end comes out of cos and sin, so it is compared
                                  // within a tolerance. Kinds without such arithmetic are compared
                                  // exactly in the last visitor.
                                  EXPECT_NEAR(line.end.x, want.end.x, 1e-3) << c.name;
                                  EXPECT_NEAR(line.end.y, want.end.y, 1e-3) << c.name;
                              },
                              [&](const auto&) { EXPECT_EQ(got, c.expected) << c.name; }},
                   got);
    }
}

TEST(EditorPointer, AResizeRunsFromTheGripWithOneSnapshotAndRebuildsABlurAtTheEnd) {
    EditorState s = test::editor_at_100();
    s.annotations = {ann::Blur{test::blank_image(40, 20), {10, 10, 50, 30}}};
    s.selection = 0;
    FakeHost h(s);
    // The point is the blur's bottom right corner. The grip is found because the annotation is
    // selected.
    press(s, h, at_image(50, 30));
    ASSERT_TRUE(std::holds_alternative<gestures::ResizeAnnotation>(s.gesture));
    move(s, h, at_image(60, 40));
    move(s, h, at_image(70, 45));
    // Both edges follow the pointer to (70, 45) while the opposite corner stays at (10, 10).
    EXPECT_EQ(std::get<ann::Blur>(s.annotations[0]).rect, (IRect{10, 10, 70, 45}));
    // The grip stays the hovered one during the drag.
    EXPECT_EQ(s.hover_handle, Handle::BottomRight);
    // Two moves share one snapshot, so a single undo takes back the whole resize.
    EXPECT_EQ(s.undo_stack.size(), 1u);
    EXPECT_FALSE(h.called("rebuild_blur_patch"));  // only once, at the end
    release(s, h, at_image(70, 45));
    EXPECT_TRUE(h.called("rebuild_blur_patch 0"));
    EXPECT_EQ(s.selection, 0u);
}

TEST(EditorPointer, LosingTheCaptureCommitsAsFarAsTheGestureGot) {
    {  // a shape being drawn is added
        EditorState s = test::editor_at_100();
        s.tool = Tool::Rectangle;
        FakeHost h(s);
        press(s, h, at_image(10, 10));
        move(s, h, at_image(60, 40));
        // Takes the place of the release: the system took the capture away, so no button message
        // ends the gesture.
        on_capture_changed(s, h, {});
        ASSERT_EQ(s.annotations.size(), 1u);
        // The shape ends at the last move, the furthest point the gesture knows.
        EXPECT_EQ(std::get<ann::Rectangle>(s.annotations[0]).end, (FPoint{60, 40}));
        EXPECT_EQ(h.releases, 0);  // the capture is already gone
    }
    {  // a move keeps where it got, with its one snapshot
        EditorState s = two_annotations();
        FakeHost h(s);
        press(s, h, at_image(50, 75));
        move(s, h, at_image(60, 75));
        on_capture_changed(s, h, {});
        EXPECT_EQ(rect0(s).start.x, 60);
        // The snapshot stays, so the kept move can be undone, unlike after Esc.
        EXPECT_EQ(s.undo_stack.size(), 1u);
        EXPECT_EQ(s.selection, 0u);
    }
    {  // a held chrome button does not act
        EditorState s = two_annotations();
        FakeHost h(s);
        // Gives Undo something to take back. Had the button acted, the count would drop from 3 to
        // 2.
        add_annotation(s, test::rect_ann(0, 0, 9, 9));
        const IRect undo = *button_rect(h.layout(), ChromeButton::Undo);
        // Two pixels in from the corner, so the press is clearly on the button.
        press(s, h, {undo.left + 2, undo.top + 2});
        EXPECT_EQ(s.pressed_button, ChromeButton::Undo);
        on_capture_changed(s, h, {});
        EXPECT_EQ(s.pressed_button, ChromeButton::None);
        EXPECT_EQ(s.annotations.size(), 3u);
    }
}

TEST(EditorPointer, AChromeButtonActsWhenReleasedOverItself) {
    EditorState s = two_annotations();
    FakeHost h(s);
    add_annotation(s, test::rect_ann(0, 0, 9, 9));
    const IRect undo = *button_rect(h.layout(), ChromeButton::Undo);
    press(s, h, {undo.left + 2, undo.top + 2});
    // Forty pixels past the right edge is off the button, so the press is called off and nothing
    // is undone.
    release(s, h, {undo.right + 40, undo.top + 2});
    EXPECT_EQ(s.annotations.size(), 3u);
    press(s, h, {undo.left + 2, undo.top + 2});
    // Another point of the same button is good enough; the release need not be where the press
    // was.
    release(s, h, {undo.right - 2, undo.bottom - 2});
    EXPECT_EQ(s.annotations.size(), 2u);
    EXPECT_EQ(s.pressed_button, ChromeButton::None);

    // A tool button acts on the press.
    const IRect pen = *button_rect(h.layout(), ChromeButton::Pen);
    press(s, h, {pen.left + 2, pen.top + 2});
    EXPECT_EQ(s.tool, Tool::Pen);
    // Nothing is held after a tool press, so no release is needed to finish it.
    EXPECT_TRUE(gesture_is_idle(s.gesture));
}

TEST(EditorPointer, PanningFollowsThePointerWithinReachAndEndsWithItsButtonOrSpace) {
    EditorState s = test::editor_at_100(400, 300);
    FakeHost h(s);
    on_middle_button_down(s, h, {500, 400});
    move(s, h, {520, 390});
    // The pointer went 20 right and 10 up, and the pan goes from (100, 100) to (120, 90).
    EXPECT_EQ(s.pan_x, 120);
    EXPECT_EQ(s.pan_y, 90);
    move(s, h, {5000, 400});  // 48 px of the image stay in the canvas
    // The pointer alone would give 100 + 4500 = 4600. The limit of 952 leaves the image's left 48
    // px in the 1000 px wide canvas, so it can be dragged back.
    EXPECT_EQ(s.pan_x, 1000 - 48);
    on_button_up(s, h, {{5000, 400}, {}, 0});
    EXPECT_TRUE(gesture_is_idle(s.gesture));
    EXPECT_EQ(s.annotations.size(), 0u);

    // Space held: the left button pans; releasing Space ends it.
    s.space_pan = true;
    press(s, h, {500, 400});
    EXPECT_TRUE(std::holds_alternative<gestures::Pan>(s.gesture));
    // The left button is still down here; letting go of Space is enough to end the pan.
    on_space_released(s, h, {});
    EXPECT_FALSE(s.space_pan);
    EXPECT_TRUE(gesture_is_idle(s.gesture));

    // The middle button pans only while nothing else runs; a left press drops a pan.
    s.tool = Tool::Rectangle;
    // The pan above left pan_x at 952, so at_image no longer names image points. That does not
    // matter here, as only the kind of gesture is checked.
    press(s, h, at_image(10, 10));
    // Ignored while a shape is being drawn; replacing the gesture would lose the shape.
    on_middle_button_down(s, h, {500, 400});
    EXPECT_TRUE(std::holds_alternative<gestures::DrawShape>(s.gesture));
    on_button_up(s, h, {at_image(10, 10), {}, 0});
    on_middle_button_down(s, h, {500, 400});
    // The left press arrives with the middle button's pan still running, and drawing takes its
    // place without a release in between.
    press(s, h, at_image(20, 20));
    EXPECT_TRUE(std::holds_alternative<gestures::DrawShape>(s.gesture));
}

TEST(EditorPointer, HoverFollowsAnnotationsAndGripsOnlyOnTheCanvas) {
    EditorState s = two_annotations();
    test::recognise_word(s, 100, 70);
    FakeHost h(s);
    struct Step {
        IPoint at;
        std::optional<std::size_t> hover;
        Handle handle;
    };
    // The steps share one state, so each starts from the hover that the step before it left. The
    // word covers (100, 70) to (130, 82), which is why (115, 76) hovers nothing although it is
    // inside the rectangle.
    const Step steps[] = {
        {at_image(50, 75), 0, Handle::None},      // outline
        {at_image(60, 60), 0, Handle::None},      // inside, no text there
        {at_image(115, 76), {}, Handle::None},    // recognised text inside wins
        {{500, 20}, {}, Handle::None},            // title bar
        {at_image(205, 205), 1, Handle::None},
    };
    for (const Step& step : steps) {
        move(s, h, step.at);
        EXPECT_EQ(s.hover, step.hover) << step.at.x << "," << step.at.y;
        EXPECT_EQ(s.hover_handle, step.handle);
    }
    // Both points are over the text, so the next move leaves the hover at 1 and must not cost a
    // repaint.
    const int repaints = h.canvas_invalidations;
    move(s, h, at_image(206, 206));
    EXPECT_EQ(h.canvas_invalidations, repaints);  // nothing changed, nothing repainted

    s.selection = 0;
    // One pixel outside the corner at (150, 100) still finds the grip, and a hovered grip leaves
    // no annotation hovered.
    move(s, h, at_image(151, 101));
    EXPECT_EQ(s.hover_handle, Handle::BottomRight);
    EXPECT_FALSE(s.hover);
    s.tool = Tool::Pen;
    move(s, h, at_image(50, 75));
    EXPECT_FALSE(s.hover);  // only the Select tool hovers annotations
}

TEST(EditorPointer, APenStrokeGathersThePointerHistoryAndIsSimplified) {
    EditorState s = test::editor_at_100();
    s.tool = Tool::Pen;
    s.color = 0x123456;
    s.width = 4;
    FakeHost h(s);
    const IPoint o = h.origin;
    // The press time of 1000 is the mark that separates old history entries from new ones.
    press(s, h, at_image(0, 0), {}, 1000);
    // The system saw three positions since the press; the message brings the last.
    h.history = std::vector<MouseMovePoint>{{o.x + 130, o.y + 100, 1030},
                                            {o.x + 120, o.y + 100, 1020},
                                            {o.x + 110, o.y + 100, 1010},
                                            {o.x + 100, o.y + 100, 1000}};
    // The history runs newest first, in screen coordinates. The entry at time 1000 is the press
    // itself and is dropped, or (0, 0) would appear twice; the others are turned round and changed
    // to image points.
    move(s, h, at_image(30, 0), {}, 1030);
    // The query is the message's own point on the screen, client (130, 100) plus the origin (200,
    // 100), with its time.
    EXPECT_EQ(h.queries.back(), (MouseMovePoint{o.x + 130, o.y + 100, 1030}));
    EXPECT_EQ(std::get<gestures::DrawPen>(s.gesture).points,
              (std::vector<FPoint>{{0, 0}, {10, 0}, {20, 0}, {30, 0}}));
    h.history.reset();  // no history: the current point alone
    move(s, h, at_image(30, 20), {}, 1040);
    release(s, h, at_image(30, 20));
    ASSERT_EQ(s.annotations.size(), 1u);
    const auto& pen = std::get<ann::Pen>(s.annotations[0]);
    // (10, 0) and (20, 0) lie on the line from (0, 0) to (30, 0) and go; the corner at (30, 0) has
    // to stay.
    EXPECT_EQ(pen.points, (std::vector<FPoint>{{0, 0}, {30, 0}, {30, 20}}));  // the straight run collapses
    EXPECT_EQ(pen.color, 0x123456u);
    EXPECT_EQ(pen.width, 4);
    EXPECT_EQ(s.selection, 0u);

    // A click leaves a dot.
    press(s, h, at_image(100, 100), {}, 2000);
    release(s, h, at_image(100, 100));
    // The second point is 0.01 px to the right, so even a click gives a stroke with two points and
    // some length.
    EXPECT_EQ(std::get<ann::Pen>(s.annotations[1]).points, (std::vector<FPoint>{{100, 100}, {100.01f, 100}}));
}

TEST(EditorPointer, ShapeToolsDrawWhatTheReleaseSees) {
    EditorState s = test::editor_at_100();
    s.tool = Tool::Ellipse;
    FakeHost h(s);
    press(s, h, at_image(10, 10));
    // The start and end are equal, so no annotation and no undo step may come of it.
    release(s, h, at_image(10, 10));  // a click draws nothing
    EXPECT_TRUE(s.annotations.empty());
    press(s, h, at_image(10, 50));
    move(s, h, at_image(50, 40));
    // The move ran without Shift and its box was 40 x 10. The release reads the key again and
    // makes it 40 x 40, growing upwards from the press at y 50.
    release(s, h, at_image(50, 40), {.shift = true});  // Shift at the release makes a circle
    ASSERT_EQ(s.annotations.size(), 1u);
    // The corners are stored in order, top-left first, although the drag ran upwards from (10,
    // 50).
    EXPECT_EQ(s.annotations[0], Annotation(ann::Ellipse{{10, 10}, {50, 50}, s.color, 3}));
    // One snapshot for the two gestures: the ellipse pushed it and the click added none.
    EXPECT_EQ(s.undo_stack.size(), 1u);
}

}  // namespace
}  // namespace zorvek
