// The editor's keyboard: dispatch by what is typed and by the modifiers, the
// Esc chain, nudges, the typed-text and hex-field keys, pasting, and the
// chrome buttons' commands.
#include <gtest/gtest.h>

#include <functional>

#include "editor/gestures.hpp"
#include "editor/keys.hpp"
#include "editor/model/history.hpp"
#include "editor/popover.hpp"
#include "editor/text_edit.hpp"
#include "editor/view.hpp"
#include "fake_host.hpp"
#include "test_files.hpp"

namespace zorvek {
namespace {

using test::at_image;
using test::FakeHost;
using namespace std::chrono_literals;

// Builds the event a key press delivers; without a second argument no modifier is held.
KeyDown key(std::uint32_t vk, Modifiers mods = {}) { return {vk, mods}; }

// An open edit with only its string set; the caret and the rest keep their defaults. Tests that
// depend on the caret use typing_at instead.
TextEdit typing(std::string text) {
    TextEdit edit;
    edit.text = std::move(text);
    return edit;
}
constexpr Modifiers CTRL{.ctrl = true};
constexpr Modifiers SHIFT{.shift = true};
constexpr Modifiers ALT{.alt = true};
constexpr Modifiers CTRL_SHIFT{.ctrl = true, .shift = true};
constexpr Modifiers CTRL_ALT{.ctrl = true, .alt = true};

TEST(EditorKeys, LettersPickToolsOnlyWithoutModifiers) {
    const std::pair<char, Tool> letters[] = {{'V', Tool::Select}, {'P', Tool::Pen},   {'R', Tool::Rectangle},
                                             {'O', Tool::Ellipse}, {'L', Tool::Line}, {'A', Tool::Arrow},
                                             {'T', Tool::Text},    {'C', Tool::Crop}};
    for (const auto& [letter, tool] : letters) {
        EditorState s = test::editor_at_100();
        // Starts from a tool other than the expected one, so a key that did nothing would fail, V
        // included.
        s.tool = tool == Tool::Select ? Tool::Pen : Tool::Select;
        FakeHost h(s);
        EXPECT_EQ(on_key_down(s, h, key(letter)), KeyResult::Handled) << letter;
        EXPECT_EQ(s.tool, tool) << letter;
    }
    EditorState s = test::editor_at_100();
    FakeHost h(s);
    // PassOn leaves the key to the system. A tool letter with Alt, an unused letter and an unused
    // Ctrl key must neither change the tool nor ask for a repaint.
    EXPECT_EQ(on_key_down(s, h, key('P', ALT)), KeyResult::PassOn);
    EXPECT_EQ(on_key_down(s, h, key('Q')), KeyResult::PassOn);
    EXPECT_EQ(on_key_down(s, h, key('S', CTRL_ALT)), KeyResult::PassOn);
    EXPECT_EQ(on_key_down(s, h, key('Q', CTRL)), KeyResult::PassOn);
    EXPECT_EQ(s.tool, Tool::Select);
    EXPECT_EQ(h.invalidations, 0);
}

TEST(EditorKeys, CtrlShortcutsZoomUndoAndCopy) {
    // One row of the table: `setup` prepares a fresh editor, the key is sent once, and `check`
    // looks at the editor and at what the host was asked to do.
    struct Case {
        const char* name;
        KeyDown key;
        std::function<void(EditorState&)> setup;
        std::function<void(const EditorState&, const FakeHost&)> check;
    };
    // Leaves one annotation with one step on each side, so undo and redo give different results:
    // undo ends at no annotations, redo at two.
    const auto two_changes_one_undone = [](EditorState& s) {
        add_annotation(s, test::rect_ann(0, 0, 10, 10));
        add_annotation(s, test::rect_ann(0, 0, 20, 20));
        undo_redo(s, false);
    };
    // Zooming in multiplies the starting zoom of 1 by 1.25. At the lower limit the zoom cannot
    // change, so the view must not count as zoomed by the user either.
    const Case cases[] = {
        {"Ctrl+0 fits", key('0', CTRL), [](EditorState& s) { s.user_zoomed = true; },
         [](const EditorState& s, const FakeHost&) { EXPECT_FALSE(s.user_zoomed); }},
        {"numeric-pad 1 is actual size", key(VKEY_NUMPAD1, CTRL), [](EditorState& s) { s.zoom = 0.5f; },
         [](const EditorState& s, const FakeHost&) {
             EXPECT_EQ(s.zoom, 1);
             EXPECT_TRUE(s.user_zoomed);
         }},
        {"Ctrl+= zooms in", key(VKEY_OEM_PLUS, CTRL), [](EditorState&) {},
         [](const EditorState& s, const FakeHost&) { EXPECT_FLOAT_EQ(s.zoom, 1.25f); }},
        {"Ctrl+minus at 5 % changes nothing", key(VKEY_OEM_MINUS, CTRL),
         [](EditorState& s) { s.zoom = MIN_ZOOM; },
         [](const EditorState& s, const FakeHost&) {
             EXPECT_EQ(s.zoom, MIN_ZOOM);
             EXPECT_FALSE(s.user_zoomed);
         }},
        {"Ctrl+Z undoes", key('Z', CTRL), two_changes_one_undone,
         [](const EditorState& s, const FakeHost&) { EXPECT_TRUE(s.annotations.empty()); }},
        {"Ctrl+Shift+Z redoes", key('Z', CTRL_SHIFT), two_changes_one_undone,
         [](const EditorState& s, const FakeHost&) { EXPECT_EQ(s.annotations.size(), 2u); }},
        {"Ctrl+Y redoes", key('Y', CTRL), two_changes_one_undone,
         [](const EditorState& s, const FakeHost&) { EXPECT_EQ(s.annotations.size(), 2u); }},
        {"Ctrl+A selects all recognised text", key('A', CTRL), [](EditorState& s) { test::recognise_word(s, 10, 10); },
         [](const EditorState& s, const FakeHost&) { EXPECT_EQ(s.text_layer.selected.size(), 3u); }},
        {"Ctrl+C without selected text copies the image", key('C', CTRL), [](EditorState&) {},
         [](const EditorState& s, const FakeHost& h) {
             // The host is asked for selected text first; only when it has none does the key go on
             // to copy the image and set a status message.
             EXPECT_TRUE(h.called("copy_selected_text"));
             EXPECT_FALSE(h.clipboard.empty());
             EXPECT_TRUE(s.status);
         }},
    };
    for (const Case& c : cases) {
        EditorState s = test::editor_at_100();
        c.setup(s);
        FakeHost h(s);
        EXPECT_EQ(on_key_down(s, h, c.key), KeyResult::Handled) << c.name;
        c.check(s, h);
    }

    // With recognised text selected, Ctrl+C copies only the text.
    EditorState s = test::editor_at_100();
    FakeHost h(s);
    // Makes the host report that it copied text. The image clipboard must then stay empty, or the
    // image would replace the text just copied.
    h.text_to_copy = true;
    on_key_down(s, h, key('C', CTRL));
    EXPECT_TRUE(h.clipboard.empty());
}

TEST(EditorKeys, EnterDeleteAndSpaceActOnWhatIsThere) {
    EditorState s = test::editor_at_100();
    FakeHost h(s);
    // With nothing selected and no crop rectangle, neither key has work here, so both go on to the
    // system.
    EXPECT_EQ(on_key_down(s, h, key(VKEY_DELETE)), KeyResult::PassOn);
    EXPECT_EQ(on_key_down(s, h, key(VKEY_RETURN)), KeyResult::PassOn);

    test::recognise_word(s, 10, 10);
    s.text_layer.selected = {0, 1};
    // Assigned directly and not through add_annotation, so the undo stack is still empty and the
    // count further down shows the deletion alone.
    s.annotations = {test::rect_ann(0, 0, 5, 5)};
    EXPECT_EQ(on_key_down(s, h, key(VKEY_BACK)), KeyResult::Handled);  // clears the text selection only
    EXPECT_TRUE(s.text_layer.selected.empty());
    EXPECT_EQ(s.annotations.size(), 1u);

    s.annotations.push_back(ann::Text{"hi", {50, 50}, 0xFF, 20, 0, 0});
    s.selection = 1;
    // This host only records the request and opens no edit, so the text stays in the list and
    // selected for the Delete below.
    EXPECT_EQ(on_key_down(s, h, key(VKEY_RETURN)), KeyResult::Handled);
    EXPECT_TRUE(h.called("begin_text_edit 1"));
    EXPECT_FALSE(h.called("begin_text_edit 1 at"));  // no point: the caret goes to the end
    EXPECT_EQ(on_key_down(s, h, key(VKEY_DELETE)), KeyResult::Handled);
    EXPECT_EQ(s.annotations.size(), 1u);
    EXPECT_FALSE(s.selection);
    EXPECT_EQ(s.undo_stack.size(), 1u);

    s.tool = Tool::Crop;
    // From 10 to 110 is 100 pixels wide, the width expected after Enter. Applying the crop also
    // returns to the Select tool.
    s.crop_rect = FRect{10, 10, 110, 60};
    EXPECT_EQ(on_key_down(s, h, key(VKEY_RETURN)), KeyResult::Handled);
    EXPECT_EQ(s.image->width, 100u);
    EXPECT_EQ(s.tool, Tool::Select);

    // Space prepares panning and changes nothing drawn, hence the quiet result in place of
    // Handled.
    EXPECT_EQ(on_key_down(s, h, key(VKEY_SPACE)), KeyResult::HandledQuietly);
    EXPECT_TRUE(s.space_pan);
    EXPECT_TRUE(h.size_all_cursor);
    // Reset by hand to show that a repeated key-down, which arrives while Space is held, does not
    // set the cursor again.
    h.size_all_cursor = false;
    EXPECT_EQ(on_key_down(s, h, key(VKEY_SPACE)), KeyResult::HandledQuietly);  // auto-repeat
    EXPECT_FALSE(h.size_all_cursor);
}

// Every row puts the editor in one state that Esc can leave. One press must leave it, report the
// key as handled and keep the editor open; only with nothing left to leave does Esc close it.
TEST(EditorKeys, EscWorksOutwardAndClosesLast) {
    struct Case {
        const char* name;
        std::function<void(EditorState&)> setup;
        std::function<void(const EditorState&, const FakeHost&)> check;
    };
    const Case cases[] = {
        {"eyedropper", [](EditorState& s) { s.eyedropper_armed = true; },
         [](const EditorState& s, const FakeHost&) {
             // Esc disarms the eyedropper and opens the popover, which the setup had left closed.
             EXPECT_FALSE(s.eyedropper_armed);
             EXPECT_TRUE(s.popover_open);
         }},
        {"hex field", [](EditorState& s) { s.hex_input = "12"; },
         [](const EditorState&, const FakeHost& h) { EXPECT_TRUE(h.called("end_hex_input cancel")); }},
        {"typing", [](EditorState& s) { s.text_edit = typing("abc"); },
         [](const EditorState& s, const FakeHost&) {
             // Esc commits a typed text as an annotation; it does not discard it.
             EXPECT_FALSE(s.text_edit);
             EXPECT_EQ(s.annotations.size(), 1u);
         }},
        {"held chrome button",
         [](EditorState& s) {
             // Gives the Undo button something to undo. If Esc ran the held button instead of
             // cancelling it, this annotation would vanish.
             add_annotation(s, test::rect_ann(0, 0, 5, 5));
             s.gesture = gestures::ChromePress{ChromeButton::Undo};
             s.pressed_button = ChromeButton::Undo;
         },
         [](const EditorState& s, const FakeHost& h) {
             EXPECT_EQ(s.pressed_button, ChromeButton::None);
             EXPECT_EQ(s.annotations.size(), 1u);
             // The press had captured the mouse, so cancelling it must release the capture exactly
             // once.
             EXPECT_EQ(h.releases, 1);
         }},
        {"crop adjust",
         [](EditorState& s) {
             s.tool = Tool::Crop;
             s.crop_rect = FRect{50, 50, 80, 80};
             // The gesture carries the rectangle from before the drag, 10 to 40. Esc puts that
             // back in place of the 50 to 80 reached so far, and the Crop tool stays active.
             s.gesture = gestures::CropAdjust{{10, 10, 40, 40}, {40, 40}, CropHandle::BottomRight};
         },
         [](const EditorState& s, const FakeHost&) {
             EXPECT_EQ(s.crop_rect, (FRect{10, 10, 40, 40}));
             EXPECT_EQ(s.tool, Tool::Crop);
         }},
        {"popover", [](EditorState& s) { s.popover_open = true; s.tool = Tool::Crop; },
         [](const EditorState& s, const FakeHost&) {
             // The popover lies further in than the tool, so this press closes it and leaves Crop
             // for the next one.
             EXPECT_FALSE(s.popover_open);
             EXPECT_EQ(s.tool, Tool::Crop);
         }},
        {"crop tool",
         [](EditorState& s) {
             s.tool = Tool::Crop;
             s.crop_rect = FRect{1, 1, 50, 50};
         },
         [](const EditorState& s, const FakeHost&) {
             // Without a drag in progress, one press drops both the rectangle and the tool.
             EXPECT_FALSE(s.crop_rect);
             EXPECT_EQ(s.tool, Tool::Select);
         }},
        {"recognised text", [](EditorState& s) { test::recognise_word(s, 0, 0); s.text_layer.selected = {1}; },
         [](const EditorState& s, const FakeHost&) { EXPECT_TRUE(s.text_layer.selected.empty()); }},
        {"pen tool", [](EditorState& s) { s.tool = Tool::Pen; },
         [](const EditorState& s, const FakeHost&) { EXPECT_EQ(s.tool, Tool::Select); }},
        {"selection",
         [](EditorState& s) {
             s.annotations = {test::rect_ann(0, 0, 5, 5)};
             s.selection = 0;
         },
         [](const EditorState& s, const FakeHost&) { EXPECT_FALSE(s.selection); }},
    };
    for (const Case& c : cases) {
        EditorState s = test::editor_at_100();
        c.setup(s);
        FakeHost h(s);
        EXPECT_EQ(on_key_down(s, h, key(VKEY_ESCAPE)), KeyResult::Handled) << c.name;
        c.check(s, h);
        EXPECT_EQ(h.closes, 0) << c.name;
    }

    // A fresh editor with the Pen tool: Select first, then the editor closes.
    EditorState s = test::editor_at_100();
    s.tool = Tool::Pen;
    FakeHost h(s);
    // The Pen counts as one level: the first press only returns to Select, and the second finds
    // nothing left and closes.
    on_key_down(s, h, key(VKEY_ESCAPE));
    EXPECT_EQ(s.tool, Tool::Select);
    EXPECT_EQ(h.closes, 0);
    on_key_down(s, h, key(VKEY_ESCAPE));
    EXPECT_EQ(h.closes, 1);
}

TEST(EditorKeys, QuickNudgesShareOneUndoStep) {
    EditorState s = test::editor_at_100();
    // A zoom other than 1 shows that a nudge is measured in image pixels: 60 presses must move the
    // rectangle by 60, not by 20.
    s.zoom = 3;
    s.annotations = {test::rect_ann(0, 0, 10, 10)};
    s.selection = 0;
    FakeHost h(s);
    h.clock = EditorClock::time_point{} + 10s;
    // The presses span 60 x 33 ms = 1.98 s, longer than the 0.9 s limit. They still share one
    // step, because the time is measured from the previous nudge and not from the first.
    for (int i = 0; i < 60; ++i) {  // an arrow held for two seconds
        on_key_down(s, h, key(VKEY_RIGHT));
        h.advance(33ms);
    }
    EXPECT_EQ(s.undo_stack.size(), 1u);
    EXPECT_EQ(std::get<ann::Rectangle>(s.annotations[0]).start.x, 60);
    // Together with the 33 ms after the last press the gap is 1.033 s, over the limit, so the next
    // nudge starts a new undo step.
    h.advance(1s);
    on_key_down(s, h, key(VKEY_RIGHT, SHIFT));  // ten image pixels whatever the zoom
    EXPECT_EQ(s.undo_stack.size(), 2u);
    EXPECT_EQ(std::get<ann::Rectangle>(s.annotations[0]).start.x, 70);
    // The host is told of the moved index even though it is a rectangle here; the request does not
    // depend on the kind.
    EXPECT_TRUE(h.called("rebuild_blur_patch 0"));
    h.advance(900ms);  // not more than 0.9 s: the same step
    // Exactly 0.9 s still joins the step. The result, y = -1, shows that an annotation may leave
    // the image, unlike a crop rectangle.
    on_key_down(s, h, key(VKEY_UP));
    EXPECT_EQ(s.undo_stack.size(), 2u);
    EXPECT_EQ(std::get<ann::Rectangle>(s.annotations[0]).start.y, -1);
}

TEST(EditorKeys, ArrowsMoveTheCropRectangleWithinTheImageOrElsePan) {
    EditorState s = test::editor_at_100(400, 300);
    FakeHost h(s);
    // With nothing selected, arrows pan by 12 pixels, or by 120 with Shift. Right lowers pan_x
    // from 100 to -20: the view goes right, so the image goes left.
    on_key_down(s, h, key(VKEY_RIGHT, SHIFT));
    EXPECT_EQ(s.pan_x, 100 - 120);
    on_key_down(s, h, key(VKEY_UP));
    EXPECT_EQ(s.pan_y, 100 + 12);

    s.tool = Tool::Crop;
    // In the Crop tool the arrows belong to the rectangle. When there is none they must not fall
    // back to panning, so pan_x keeps its -20.
    on_key_down(s, h, key(VKEY_LEFT));  // no rectangle: nothing moves
    EXPECT_EQ(s.pan_x, -20);
    // The rectangle is 100 x 15 and close to two edges. Ten pixels left would give x = -5 and ten
    // down a bottom of 305, so both moves stop at the edge and the size is kept.
    s.crop_rect = FRect{5, 280, 105, 295};
    on_key_down(s, h, key(VKEY_LEFT, SHIFT));
    on_key_down(s, h, key(VKEY_DOWN, SHIFT));
    EXPECT_EQ(s.crop_rect, (FRect{0, 285, 100, 300}));
    on_key_down(s, h, key(VKEY_RIGHT, SHIFT));
    EXPECT_EQ(s.crop_rect, (FRect{10, 285, 110, 300}));
    // The crop rectangle is not part of the document's history, so moving it adds no undo step.
    EXPECT_TRUE(s.undo_stack.empty());
}

// A text being typed "text" with the caret at `caret`, in a window around
// the core's own typing routines.
EditorState typing_at(std::string text, std::size_t caret) {
    EditorState s = test::editor_at_100();
    new_text_at(s, {10, 10});
    s.text_edit->text = std::move(text);
    s.text_edit->caret = caret;
    // Hidden at first, so a test can tell whether a key made the caret show again.
    s.caret_visible = false;
    return s;
}

TEST(EditorKeys, TypedTextTakesItsEditingKeys) {
    // The caret positions are byte offsets into the text, before and after the key, so a two-byte
    // character counts as two.
    struct Case {
        const char* text;
        std::size_t caret;
        KeyDown key;
        KeyResult result;
        const char* after;
        std::size_t new_caret;
    };
    constexpr KeyResult H = KeyResult::Handled, ON = KeyResult::PassOn;
    // Ctrl+Backspace at 10 skips the three blanks and then takes "bar", ending at 4. Ctrl+Right
    // passes blanks but stops before a line break: 4 in "foo \nbar". Up and Down keep the column
    // where they can: from 5, column 1 of the second line, Up gives 1, while Down from column 3
    // ends at 5, the end of the shorter line.
    const Case cases[] = {
        {"foo bar   ", 10, key(VKEY_BACK, CTRL), H, "foo ", 4},
        {"foo bar", 7, key(VKEY_BACK), H, "foo ba", 6},
        {"foo", 0, key(VKEY_BACK), H, "foo", 0},
        {"foo bar", 0, key(VKEY_DELETE, CTRL), H, "bar", 0},
        {"foo", 3, key(VKEY_DELETE), H, "foo", 3},
        {"a\u00e9b", 1, key(VKEY_DELETE), H, "ab", 1},  // a two-byte character goes whole
        {"foo  bar", 0, key(VKEY_RIGHT, CTRL), H, "foo  bar", 5},
        {"foo \nbar", 0, key(VKEY_RIGHT, CTRL), H, "foo \nbar", 4},
        {"foo bar", 7, key(VKEY_LEFT, CTRL), H, "foo bar", 4},
        {"ab", 0, key(VKEY_LEFT), H, "ab", 0},
        {"ab", 2, key(VKEY_RIGHT), H, "ab", 2},
        {"ab\ncd", 4, key(VKEY_HOME), H, "ab\ncd", 3},
        {"ab\ncd", 4, key(VKEY_HOME, CTRL), H, "ab\ncd", 0},
        {"ab\ncd", 1, key(VKEY_END), H, "ab\ncd", 2},
        {"ab\ncd", 1, key(VKEY_END, CTRL), H, "ab\ncd", 5},
        {"abc\nd", 5, key(VKEY_UP), H, "abc\nd", 1},
        {"abc\nd", 3, key(VKEY_DOWN, SHIFT), H, "abc\nd", 5},
        {"ab", 1, key(VKEY_RETURN, SHIFT), H, "a\nb", 2},       // Shift+Enter: a line break
        {"ab", 1, key(VKEY_RETURN, CTRL_SHIFT), H, "a\nb", 2},  // also with Ctrl
        {"ab", 0, key('A', CTRL), H, "ab", 2},                  // Ctrl+A: to the end
        {"ab", 1, key('C', CTRL), H, "ab", 1},                  // Ctrl+C and Ctrl+X do nothing while typing
        {"ab", 1, key('X', CTRL), H, "ab", 1},
        {"ab", 1, key('Q'), ON, "ab", 1},  // letters arrive as WM_CHAR
        {"ab", 1, key('V'), ON, "ab", 1},
        {"ab", 1, key(VKEY_RETURN, CTRL_ALT), ON, "ab", 1},
    };
    for (const Case& c : cases) {
        EditorState s = typing_at(c.text, c.caret);
        test::CoreHost h(s);
        // Gives the clipboard a text, so a plain V that pasted by mistake would show in the
        // result.
        h.clipboard_text = "pasted";
        const std::string name = std::string(c.text) + " key " + std::to_string(c.key.vk);
        EXPECT_EQ(on_key_down(s, h, c.key), c.result) << name;
        ASSERT_TRUE(s.text_edit) << name;  // still typing
        EXPECT_EQ(s.text_edit->text, c.after) << name;
        EXPECT_EQ(s.text_edit->caret, c.new_caret) << name;
        // A key the text takes shows the caret and starts its timer even if nothing changed, as
        // with Backspace at the start. A key passed on touches neither.
        EXPECT_EQ(s.caret_visible, c.result == H) << name;
        EXPECT_EQ(h.caret_timer, c.result == H) << name;
        // The text joins the annotations only when it is committed, and none of these keys may do
        // that.
        EXPECT_TRUE(s.annotations.empty()) << name;
    }
}

TEST(EditorKeys, EnterAndEscFinishTypingAndOtherCtrlKeysAreShortcuts) {
    // Enter finishes typing with Alt alone, but not with Shift, which breaks the line, nor with
    // Ctrl+Alt, which is passed on.
    for (const KeyDown k : {key(VKEY_RETURN), key(VKEY_ESCAPE), key(VKEY_RETURN, ALT)}) {
        EditorState s = typing_at("hi", 2);
        test::CoreHost h(s);
        // Set as running, so that the check below sees the commit stop it.
        h.caret_timer = true;
        EXPECT_EQ(on_key_down(s, h, k), KeyResult::Handled);
        EXPECT_FALSE(s.text_edit);
        ASSERT_EQ(s.annotations.size(), 1u);  // Esc keeps the text too
        EXPECT_EQ(std::get<ann::Text>(s.annotations[0]).text, "hi");
        EXPECT_FALSE(h.caret_timer);
    }
    // A Ctrl key the typed text does not use is the editor's shortcut; typing goes on.
    EditorState s = typing_at("hi", 2);
    // Gives Ctrl+0 something to change, which proves that the shortcut ran while the text stayed
    // open.
    s.user_zoomed = true;
    test::CoreHost h(s);
    EXPECT_EQ(on_key_down(s, h, key('0', CTRL)), KeyResult::Handled);
    EXPECT_FALSE(s.user_zoomed);
    EXPECT_TRUE(s.text_edit);
}

TEST(EditorKeys, CtrlVPastesPlainTextAtTheCaret) {
    EditorState s = typing_at("<>", 1);
    test::CoreHost h(s);
    // Holds all three things the paste converts: a CR LF pair and a lone CR each become one line
    // feed, and the tab becomes four blanks.
    h.clipboard_text = "a\r\nb\rc\td";
    EXPECT_EQ(on_key_down(s, h, key('V', CTRL)), KeyResult::Handled);
    EXPECT_EQ(s.text_edit->text, "<a\nb\nc    d>");
    EXPECT_EQ(s.text_edit->caret, 11u);  // moved by the 10 pasted characters
    h.clipboard_text.reset();  // a clipboard without text changes nothing
    EXPECT_EQ(on_key_down(s, h, key('V', CTRL)), KeyResult::Handled);
    EXPECT_EQ(s.text_edit->text, "<a\nb\nc    d>");
}

// AltGr arrives as Ctrl+Alt: while a text or the hex field is typed, a letter
// with it is a character (ż is AltGr+Z on a Polish keyboard), never a shortcut.
TEST(EditorKeys, AltGrLettersTypeInsteadOfActingAsShortcuts) {
    // These letters mean something with Ctrl alone in the editor or in a text field, so mistaking
    // Ctrl+Alt for Ctrl would have a visible effect.
    for (const std::uint32_t letter : {'Z', 'A', 'V', 'C', 'X', 'Y', 'S'}) {
        const std::string name(1, static_cast<char>(letter));
        EditorState s = typing_at("ab", 1);
        // Provides one undo step and one annotation, so a Z wrongly taken as undo would change the
        // counts below.
        add_annotation(s, test::rect_ann(0, 0, 5, 5));
        test::CoreHost h(s);
        h.clipboard_text = "pasted";
        EXPECT_EQ(on_key_down(s, h, key(letter, CTRL_ALT)), KeyResult::PassOn) << name;
        ASSERT_TRUE(s.text_edit) << name;
        EXPECT_EQ(s.text_edit->text, "ab") << name;
        EXPECT_EQ(s.text_edit->caret, 1u) << name;
        EXPECT_EQ(s.annotations.size(), 1u) << name;
        EXPECT_EQ(s.undo_stack.size(), 1u) << name;
        EXPECT_TRUE(s.redo_stack.empty()) << name;
        EXPECT_TRUE(h.clipboard.empty()) << name;
        EXPECT_FALSE(h.copied_text) << name;
        EXPECT_TRUE(h.refreshed.empty()) << name;
        // The character that follows is typed at the caret.
        EXPECT_TRUE(on_char(s, u'\u017C'));
        EXPECT_EQ(s.text_edit->text, "a\u017Cb") << name;

        EditorState hex = test::editor_at_100();
        hex.hex_input = "12";
        test::CoreHost hh(hex);
        // Valid hex digits, so a paste through AltGr+V would change the field.
        hh.clipboard_text = "abcdef";
        EXPECT_EQ(on_key_down(hex, hh, key(letter, CTRL_ALT)), KeyResult::PassOn) << name;
        EXPECT_EQ(hex.hex_input, "12") << name;
        EXPECT_TRUE(hh.clipboard.empty()) << name;
    }
}

TEST(EditorKeys, CtrlZWhileTypingUndoesTheCommittedText) {
    EditorState s = test::editor_at_100();
    add_annotation(s, test::rect_ann(0, 0, 5, 5));
    s.text_edit = typing("new");
    FakeHost h(s);
    // The open text is committed first and its commit is the step taken back. The rectangle added
    // earlier must stay, and the text can be redone.
    on_key_down(s, h, key('Z', CTRL));
    EXPECT_FALSE(s.text_edit);
    ASSERT_EQ(s.annotations.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<ann::Rectangle>(s.annotations[0]));
    EXPECT_EQ(s.redo_stack.size(), 1u);
}

// A rectangle, a text and a rectangle; the test drags the middle one (or,
// in the Crop tool, a crop handle) and presses a key before the release.
struct DragScene {
    EditorState s = test::editor_at_100(400, 300);
    // Must come after `s`: members are initialised in the order they are declared, and the host is
    // built from the state.
    test::CoreHost h{s};
    const ann::Rectangle first = test::rect_ann(20, 20, 60, 60);
    const ann::Text middle{"ab", {150, 100}, 0xFF, 20, 0, 0};  // box 150..174 x 100..120
    const ann::Rectangle last = test::rect_ann(250, 200, 300, 250);
    DragScene() {
        // Set directly and not through add_annotation, so the undo stack starts empty and later
        // counts hold only the drag and the key.
        s.annotations = {first, middle, last};
        // The middle text is selected from the start, so a press on its corner grabs a resize
        // handle instead of beginning a move.
        s.selection = 1;
    }
    // Takes image coordinates and converts them to a window point, so the numbers in the tests can
    // be compared with the annotations directly.
    void move_to(float x, float y) { on_mouse_move(s, h, {at_image(x, y), {}, 0}); }
};

// Selects which gesture the loop starts with the mouse before it sends the key.
enum class Drag { Move, Resize, CropHandle };

// While the button is down, a key that changes the list, the selection or the
// tool ends the gesture as it stands and then acts; later moves and the
// release change nothing more. A key that changes none of them leaves it running.
TEST(EditorKeys, KeysDuringADragEndItFirstAndDamageNothing) {
    struct Case {
        const char* name;
        Drag drag;
        KeyDown key;
        std::function<void(const DragScene&)> check;  // right after the key
    };
    // A failed ASSERT leaves only this lambda, not the whole test; it is there so that index 1 is
    // not read from a shorter list.
    const auto middle_at = [](const DragScene& d, float x, float y) {
        ASSERT_EQ(d.s.annotations.size(), 3u);
        EXPECT_EQ(std::get<ann::Text>(d.s.annotations[1]).position, (FPoint{x, y}));
    };
    // Compares the first and the last annotation, so it works both with the middle text in the
    // list and without it. A stale index after a deletion would hit one of these two.
    const auto outer_kept = [](const DragScene& d) {
        ASSERT_GE(d.s.annotations.size(), 2u);
        EXPECT_EQ(d.s.annotations.front(), Annotation(d.first));
        EXPECT_EQ(d.s.annotations.back(), Annotation(d.last));
    };
    // The move shifts the text from x = 150 to 170, and ending it stores one undo step before the
    // key acts. So an arrow ends at 171 with two steps, and Ctrl+Z takes back the move alone and
    // leaves none.
    const Case cases[] = {
        {"Delete during a move removes the dragged text", Drag::Move, key(VKEY_DELETE),
         [&](const DragScene& d) {
             EXPECT_EQ(d.s.annotations.size(), 2u);
             outer_kept(d);
             EXPECT_EQ(d.s.undo_stack.size(), 2u);  // the move, then the delete
         }},
        {"Enter during a move reopens the moved text", Drag::Move, key(VKEY_RETURN),
         [&](const DragScene& d) {
             // This host does open the edit, so the text leaves the list, and the edit must start
             // from the moved position.
             EXPECT_EQ(d.s.annotations.size(), 2u);  // out of the list while typed
             outer_kept(d);
             ASSERT_TRUE(d.s.text_edit);
             EXPECT_EQ(d.s.text_edit->position, (FPoint{170, 100}));
         }},
        {"an arrow during a move nudges where the move left it", Drag::Move, key(VKEY_RIGHT),
         [&](const DragScene& d) {
             middle_at(d, 171, 100);
             outer_kept(d);
             EXPECT_EQ(d.s.undo_stack.size(), 2u);
         }},
        {"Ctrl+Z during a move takes the move back", Drag::Move, key('Z', CTRL),
         [&](const DragScene& d) {
             middle_at(d, 150, 100);
             outer_kept(d);
             EXPECT_TRUE(d.s.undo_stack.empty());
             EXPECT_EQ(d.s.redo_stack.size(), 1u);
         }},
        {"Ctrl+Y during a move keeps it (nothing to redo)", Drag::Move, key('Y', CTRL),
         [&](const DragScene& d) {
             // There is nothing to redo, but the key has still ended the drag, so the text stays
             // where the mouse took it.
             middle_at(d, 170, 100);
             EXPECT_EQ(d.s.undo_stack.size(), 1u);
         }},
        {"a tool key during a move", Drag::Move, key('R'),
         [&](const DragScene& d) {
             middle_at(d, 170, 100);
             EXPECT_EQ(d.s.tool, Tool::Rectangle);
             // Changing to a drawing tool drops the selection, which is why the gesture must end
             // first: it works on the selected annotation.
             EXPECT_FALSE(d.s.selection);
         }},
        {"Delete during a resize", Drag::Resize, key(VKEY_DELETE),
         [&](const DragScene& d) {
             EXPECT_EQ(d.s.annotations.size(), 2u);
             outer_kept(d);
         }},
        {"Enter during a resize reopens the resized text", Drag::Resize, key(VKEY_RETURN),
         [&](const DragScene& d) {
             outer_kept(d);
             ASSERT_TRUE(d.s.text_edit);
             // The corner goes from (174, 120) to (198, 140), so the box grows from 24 x 20 to 48
             // x 40 and the text size doubles from 20 to 40.
             EXPECT_EQ(d.s.text_edit->size, 40);
         }},
        {"an arrow during a resize", Drag::Resize, key(VKEY_DOWN),
         [&](const DragScene& d) {
             middle_at(d, 150, 101);
             EXPECT_EQ(std::get<ann::Text>(d.s.annotations[1]).size, 40);
             // The resize and the nudge are separate steps, so one undo would take back only the
             // nudge.
             EXPECT_EQ(d.s.undo_stack.size(), 2u);
         }},
        {"Ctrl+Z during a resize", Drag::Resize, key('Z', CTRL),
         [&](const DragScene& d) {
             EXPECT_EQ(d.s.annotations[1], Annotation(d.middle));
             EXPECT_TRUE(d.s.undo_stack.empty());
         }},
        {"Enter during a crop handle drag crops to where the handle got", Drag::CropHandle, key(VKEY_RETURN),
         [&](const DragScene& d) {
             // The handle had reached (200, 180) from a corner at (50, 50), which gives 150 x 130.
             // Enter uses this rectangle, not the one from before the drag.
             EXPECT_EQ(d.s.image->width, 150u);
             EXPECT_EQ(d.s.image->height, 130u);
             EXPECT_FALSE(d.s.crop_rect);
             EXPECT_EQ(d.s.tool, Tool::Select);
         }},
        {"an arrow during a crop handle drag", Drag::CropHandle, key(VKEY_LEFT),
         [&](const DragScene& d) { EXPECT_EQ(d.s.crop_rect, (FRect{49, 50, 199, 180})); }},
        {"Delete during a crop handle drag", Drag::CropHandle, key(VKEY_DELETE),
         [&](const DragScene& d) {
             // Delete has nothing to remove here, yet it still ends the drag and keeps the
             // rectangle as it stood.
             EXPECT_EQ(d.s.crop_rect, (FRect{50, 50, 200, 180}));
             EXPECT_EQ(d.s.annotations.size(), 3u);
         }},
        {"Ctrl+Z during a crop handle drag, with nothing to undo", Drag::CropHandle, key('Z', CTRL),
         [&](const DragScene& d) { EXPECT_EQ(d.s.crop_rect, (FRect{50, 50, 200, 180})); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DragScene d;
        switch (c.drag) {
            case Drag::Move:  // the text's body, 20 pixels right
                on_left_button_down(d.s, d.h, {at_image(160, 110), {}, 0});
                d.move_to(180, 110);
                // Makes sure the press started the intended gesture; otherwise the row would pass
                // without testing a drag at all.
                ASSERT_TRUE(std::holds_alternative<gestures::MoveAnnotation>(d.s.gesture));
                break;
            case Drag::Resize:  // the bottom-right corner, to twice the size
                on_left_button_down(d.s, d.h, {at_image(174, 120), {}, 0});
                d.move_to(198, 140);
                ASSERT_TRUE(std::holds_alternative<gestures::ResizeAnnotation>(d.s.gesture));
                break;
            case Drag::CropHandle:  // the bottom-right handle of (50, 50)-(150, 150)
                d.s.tool = Tool::Crop;
                // Clears the selection along with setting the tool, because the state is written
                // directly here and select_tool, which would drop it, is not called.
                d.s.selection.reset();
                d.s.crop_rect = FRect{50, 50, 150, 150};
                on_left_button_down(d.s, d.h, {at_image(150, 150), {}, 0});
                d.move_to(200, 180);
                ASSERT_TRUE(std::holds_alternative<gestures::CropAdjust>(d.s.gesture));
                break;
        }
        // The count from before the key, so the check below finds exactly one release of the mouse
        // capture by the key.
        const int releases = d.h.releases;
        on_key_down(d.s, d.h, c.key);
        EXPECT_TRUE(gesture_is_idle(d.s.gesture));
        EXPECT_EQ(d.h.releases, releases + 1) << "the mouse is still captured";
        c.check(d);

        // The button is still down: the next moves and the release change nothing.
        const std::vector<Annotation> annotations = d.s.annotations;
        const std::size_t undo = d.s.undo_stack.size();
        const std::optional<FRect> crop = d.s.crop_rect;
        // Both points lie inside the last rectangle, 250 to 300 by 200 to 250, far from where the
        // drag stopped, so a gesture still running would leave a visible change.
        d.move_to(260, 230);
        d.move_to(265, 235);
        on_button_up(d.s, d.h, {at_image(265, 235), {}, 0});
        EXPECT_EQ(d.s.annotations, annotations);
        EXPECT_EQ(d.s.undo_stack.size(), undo);
        EXPECT_EQ(d.s.crop_rect, crop);
        if (d.s.tool != Tool::Crop) {
            // Entering the Crop tool would bring to light a rectangle left over from the ended
            // gesture. Rows still in that tool are skipped, as they rightly keep theirs.
            select_tool(d.s, d.h, Tool::Crop);
            EXPECT_FALSE(d.s.crop_rect) << "a crop rectangle came back";
        }
    }

    // Ctrl+X and the like change nothing of the drawing: the move goes on.
    DragScene d;
    on_left_button_down(d.s, d.h, {at_image(160, 110), {}, 0});
    d.move_to(180, 110);
    EXPECT_EQ(on_key_down(d.s, d.h, key('X', CTRL)), KeyResult::PassOn);
    // Ctrl+A is handled but only concerns recognised text, so being handled is not in itself a
    // reason to end the drag.
    EXPECT_EQ(on_key_down(d.s, d.h, key('A', CTRL)), KeyResult::Handled);
    d.move_to(190, 120);
    on_button_up(d.s, d.h, {at_image(190, 120), {}, 0});
    ASSERT_EQ(d.s.annotations.size(), 3u);
    // The drag runs on to its full distance: from (160, 110) to (190, 120) is 30 right and 10
    // down, which takes (150, 100) to (180, 110) in a single undo step.
    EXPECT_EQ(std::get<ann::Text>(d.s.annotations[1]).position, (FPoint{180, 110}));
    EXPECT_EQ(d.s.annotations[2], Annotation(d.last));
    EXPECT_EQ(d.s.undo_stack.size(), 1u);
}

TEST(EditorKeys, TheHexFieldTakesItsOwnKeysAndItsCaretStopsWithIt) {
    EditorState s = test::editor_at_100();
    s.popover_open = true;
    s.hex_input = "12A";
    test::CoreHost h(s);
    EXPECT_EQ(on_key_down(s, h, key(VKEY_BACK)), KeyResult::Handled);
    EXPECT_EQ(s.hex_input, "12");
    // Leading blanks and number signs go and six digits are kept. The paste replaces the field:
    // added to the "12" already there, it would have begun with 12.
    h.clipboard_text = "  ##1a2b3c4d";
    on_key_down(s, h, key('V', CTRL));
    EXPECT_EQ(s.hex_input, "1a2b3c");
    EXPECT_TRUE(s.caret_visible);
    EXPECT_TRUE(h.caret_timer);
    // Enter takes the six digits as the current colour and closes the field, which must also stop
    // the caret's timer.
    on_key_down(s, h, key(VKEY_RETURN));
    EXPECT_FALSE(s.hex_input);
    EXPECT_EQ(s.color, 0x3C2B1Au);  // 1a2b3c as 0x00BBGGRR
    EXPECT_FALSE(h.caret_timer) << "the caret still blinks after the field closed";

    // Esc too; a text typed before the field took the keyboard keeps blinking.
    for (const bool typing : {false, true}) {
        EditorState t = test::editor_at_100();
        if (typing) new_text_at(t, {10, 10});
        t.popover_open = true;
        t.hex_input = "00";
        test::CoreHost th(t);
        th.caret_timer = true;
        on_key_down(t, th, key(VKEY_ESCAPE));
        EXPECT_FALSE(t.hex_input);
        EXPECT_EQ(th.caret_timer, typing) << typing;
        // Esc drops the typed "00", so the colour is still the 255 it was before.
        EXPECT_EQ(t.color, 255u);
    }
}

// Keys the hex field does not use go on to the system (DefWindowProcW), so
// the window still closes with Alt+F4 and opens its menu with Alt+Space or
// F10; none of them reaches the editor's own shortcuts either.
TEST(EditorKeys, KeysTheHexFieldDoesNotUseGoOnToTheSystem) {
    constexpr std::uint32_t F4 = 0x73, F10 = 0x79;
    struct Case {
        const char* name;
        KeyDown key;
    };
    const Case cases[] = {
        {"Alt+F4", key(F4, ALT)},
        {"Alt+Space", key(VKEY_SPACE, ALT)},
        {"F10", key(F10)},
        {"Alt alone", key(VKEY_MENU, ALT)},
        {"Alt+Backspace", key(VKEY_BACK, ALT)},
        {"Alt+V", key('V', ALT)},
        {"a tool letter", key('R')},
        {"a digit (typed through WM_CHAR)", key('7')},
        {"Delete", key(VKEY_DELETE)},
        {"an arrow", key(VKEY_LEFT)},
        {"Ctrl+Z", key('Z', CTRL)},
        {"Ctrl+S", key('S', CTRL)},
        {"Alt+Enter", key(VKEY_RETURN, ALT)},
    };
    for (const Case& c : cases) {
        EditorState s = test::editor_at_100();
        // Every kind of leak would show: a selected annotation for Delete and the arrows, an undo
        // step for Ctrl+Z, and hex digits on the clipboard for a paste.
        add_annotation(s, test::rect_ann(0, 0, 5, 5));
        s.selection = 0;
        s.popover_open = true;
        s.hex_input = "12A";
        test::CoreHost h(s);
        h.clipboard_text = "abcdef";
        EXPECT_EQ(on_key_down(s, h, c.key), KeyResult::PassOn) << c.name;
        EXPECT_EQ(s.hex_input, "12A") << c.name;
        EXPECT_EQ(s.tool, Tool::Select) << c.name;
        EXPECT_EQ(s.annotations.size(), 1u) << c.name;
        EXPECT_EQ(s.undo_stack.size(), 1u) << c.name;
        EXPECT_EQ(s.selection, std::optional<std::size_t>(0)) << c.name;
        EXPECT_TRUE(s.popover_open) << c.name;
        EXPECT_TRUE(h.clipboard.empty()) << c.name;
        // A key that is passed on changes nothing, so it must not ask for a repaint either.
        EXPECT_EQ(h.invalidations, 0) << c.name;
    }
}

TEST(EditorKeys, PastedTextIsFiltered) {
    // Every hex digit is kept wherever it stands and all else is dropped, so "no digits here"
    // gives "dee". Input without any digit, or empty input, gives an empty string.
    const std::pair<std::string_view, std::string_view> hex[] = {
        {"#1a2b3c4d", "1a2b3c"}, {" ff", "ff"}, {"no digits here", "dee"}, {"xyz", ""},
        {"\u00a0#12-34 56", "123456"}, {"", ""},
    };
    for (const auto& [in, out] : hex) EXPECT_EQ(hex_digits_from_paste(in), out) << in;
    // Only CR followed by LF counts as one break. In the order LF, CR they are two, so "a\n\rb"
    // gets an empty line. Other characters pass through unchanged.
    const std::pair<std::string_view, std::string_view> text[] = {
        {"a\r\nb", "a\nb"}, {"a\rb", "a\nb"}, {"a\n\rb", "a\n\nb"}, {"\tx", "    x"}, {"\u00e9\r", "\u00e9\n"},
    };
    for (const auto& [in, out] : text) EXPECT_EQ(normalize_pasted_text(in), out) << in;
}

TEST(EditorCommands, ButtonsRunTheirCommands) {
    EditorState s = test::editor_at_100();
    FakeHost h(s);
    // The same button does two things: in a fitted view it goes to actual size, and in a zoomed
    // one it fits again. The order of these two calls matters.
    run_chrome_command(s, h, ChromeButton::Fit);  // fitted: actual size
    EXPECT_TRUE(s.user_zoomed);
    run_chrome_command(s, h, ChromeButton::Fit);  // zoomed: fit
    EXPECT_FALSE(s.user_zoomed);
    run_chrome_command(s, h, ChromeButton::Colour);
    EXPECT_TRUE(s.popover_open);
    run_chrome_command(s, h, ChromeButton::ZoomIn);
    EXPECT_TRUE(s.user_zoomed);
    run_chrome_command(s, h, ChromeButton::Minimise);
    run_chrome_command(s, h, ChromeButton::Maximise);
    // Compares the whole list, so it also shows that the commands before these two added no entry
    // to it.
    EXPECT_EQ(h.calls, (std::vector<std::string>{"minimize", "toggle_maximize"}));
    run_chrome_command(s, h, ChromeButton::Close);
    EXPECT_EQ(h.closes, 1);
    // The popover was opened by the Colour button above; choosing a tool has to close it.
    run_chrome_command(s, h, ChromeButton::Crop);
    EXPECT_EQ(s.tool, Tool::Crop);
    EXPECT_FALSE(s.popover_open);
}

TEST(EditorCommands, ChangingToolsKeepsOnlyWhatTheNewToolUses) {
    EditorState s = test::editor_at_100();
    test::recognise_word(s, 0, 0);
    s.annotations = {test::rect_ann(0, 0, 5, 5)};
    s.selection = 0;
    s.text_layer.selected = {1};
    s.crop_rect = FRect{1, 1, 9, 9};
    // Left open on purpose: select_tool must commit it, which is how the list grows from one
    // annotation to two.
    s.text_edit = typing("typed");
    FakeHost h(s);
    select_tool(s, h, Tool::Crop);  // keeps the crop rectangle, drops the selections
    EXPECT_TRUE(s.crop_rect);
    EXPECT_FALSE(s.selection);
    EXPECT_TRUE(s.text_layer.selected.empty());
    EXPECT_FALSE(s.text_edit);
    EXPECT_EQ(s.annotations.size(), 2u);
    // Selects the text just committed, so the change back to Select has a selection to keep.
    s.selection = 1;
    select_tool(s, h, Tool::Select);  // keeps the selection, drops the crop rectangle
    EXPECT_EQ(s.selection, 1u);
    EXPECT_FALSE(s.crop_rect);
}

TEST(EditorCommands, UndoingACropRefitsAndRereadsTheOldImage) {
    EditorState s = test::editor_at_100(400, 300);
    s.tool = Tool::Crop;
    s.crop_rect = FRect{10, 10, 110, 60};
    FakeHost h(s);
    on_key_down(s, h, key(VKEY_RETURN));
    // Read after the crop, which may start a reading of its own, so the difference below belongs
    // to the undo.
    const int ocr = h.ocr_starts;
    on_key_down(s, h, key('Z', CTRL));
    EXPECT_EQ(s.image->width, 400u);
    EXPECT_EQ(h.ocr_starts, ocr + 1);
    // The scaled copy is dropped once for the crop and once for its undo, because each of them
    // replaced the image.
    EXPECT_EQ(h.scaled_drops, 2);
    // Undoing a drawing keeps the image: no new reading.
    add_annotation(s, test::rect_ann(0, 0, 5, 5));
    on_key_down(s, h, key('Z', CTRL));
    EXPECT_EQ(h.ocr_starts, ocr + 1);
}

}  // namespace
}  // namespace zorvek
