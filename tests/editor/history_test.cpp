// Changes to the document and their undo and redo, including the commit of a
// typed text.
#include <gtest/gtest.h>

#include "editor/model/history.hpp"
#include "editor/text_edit.hpp"
#include "editor_fixtures.hpp"

namespace zorvek {
namespace {

// Reads the front of the list as a rectangle, so the list must hold at least one annotation;
// std::get throws if the front one is another kind.
float first_x(const EditorState& s) { return std::get<ann::Rectangle>(s.annotations.front()).start.x; }

TEST(EditorUndo, KeepsTheLast64Changes) {
    EditorState s = test::editor_on(100, 100);
    // Each rectangle starts at x = i, so the start point tells which change an annotation came
    // from.
    for (int i = 0; i < 70; ++i) add_annotation(s, test::rect_ann(float(i), 0, 99, 99));
    EXPECT_EQ(s.undo_stack.size(), UNDO_LIMIT);
    int undos = 0;
    while (undo_redo(s, false).stepped) ++undos;
    EXPECT_EQ(undos, 64);
    // 70 changes less 64 undos leaves the rectangles with x = 0 to 5. This must be an ASSERT,
    // because first_x reads the front element next.
    ASSERT_EQ(s.annotations.size(), 6u);  // the first six changes cannot be undone
    EXPECT_EQ(first_x(s), 0);
    // Every undo moves one state to the redo side, so 64 undos fill that stack to the same limit.
    EXPECT_EQ(s.redo_stack.size(), UNDO_LIMIT);
}

TEST(EditorUndo, ANewChangeClearsRedoAndUndoRedoRoundTrips) {
    EditorState s = test::editor_on(100, 100);
    add_annotation(s, test::rect_ann(1, 1, 5, 5));
    add_annotation(s, test::rect_ann(2, 2, 6, 6));
    const std::vector<Annotation> before = s.annotations;

    ASSERT_TRUE(undo_redo(s, false).stepped);
    EXPECT_EQ(s.annotations.size(), 1u);
    ASSERT_TRUE(undo_redo(s, true).stepped);
    EXPECT_EQ(s.annotations, before);

    undo_redo(s, false);
    // The undo above left one redo entry. A change made now starts a new branch, and redoing the
    // old entry would overwrite it.
    add_annotation(s, test::rect_ann(3, 3, 7, 7));
    EXPECT_TRUE(s.redo_stack.empty());
    EXPECT_FALSE(undo_redo(s, true).stepped);
}

TEST(EditorUndo, ClearsSelectionCropAndGestureAndTellsWhenTheImageChanged) {
    EditorState s = test::editor_on(100, 100);
    // Adding also selects the new annotation, so the check below that the selection is gone has
    // something to clear.
    add_annotation(s, test::rect_ann(1, 1, 5, 5));
    s.crop_rect = FRect{0, 0, 10, 10};
    s.gesture = gestures::DrawShape{{1, 1}, {4, 4}};
    // An index into the list. The undo empties the list, so a hover kept at 0 would point past its
    // end.
    s.hover = 0;
    s.text_layer.selected = {1, 2};
    s.text_layer.has_selection = true;
    // Taken after the setup, so the difference of one below counts the undo alone.
    const std::uint64_t changes = s.change_counter;
    UndoRedoResult r = undo_redo(s, false);
    EXPECT_TRUE(r.stepped);
    EXPECT_FALSE(r.image_changed);  // a plain drawing keeps the image: no refit, no OCR
    EXPECT_TRUE(r.gesture_dropped);
    EXPECT_FALSE(s.selection);
    EXPECT_FALSE(s.hover);
    EXPECT_FALSE(s.crop_rect);
    EXPECT_TRUE(gesture_is_idle(s.gesture));
    EXPECT_TRUE(s.text_layer.selected.empty());
    EXPECT_FALSE(s.text_layer.has_selection);
    EXPECT_EQ(s.change_counter, changes + 1);

    // A crop replaces the image: undoing it brings the old one back.
    const auto original = s.image;
    // The snapshot has to come before the new image is set, since it must hold the 100 x 100 one
    // that the undo brings back.
    push_undo_snapshot(s);
    s.image = test::blank_image(10, 10);
    r = undo_redo(s, false);
    EXPECT_TRUE(r.image_changed);
    EXPECT_EQ(s.image, original);
    // The undo saved the small image for redo, so stepping forward changes the image a second
    // time.
    r = undo_redo(s, true);
    EXPECT_TRUE(r.image_changed);
    EXPECT_EQ(s.image->width, 10u);
}

TEST(EditorUndo, AddingRemembersColoursButNotForBlurs) {
    EditorState s = test::editor_on(100, 100);
    // A full list of eight, so that a ninth colour must push one out.
    s.recent_colors = {1, 2, 3, 4, 5, 6, 7, 8};
    // Colour 3 is already in the list: it moves to the front and the others close up, with no
    // duplicate.
    add_annotation(s, test::rect_ann(0, 0, 1, 1, 3));
    EXPECT_EQ(s.recent_colors, (std::vector<std::uint32_t>{3, 1, 2, 4, 5, 6, 7, 8}));
    // Colour 9 is new: the list becomes 9, 3, 1, 2, 4, 5, 6, 7 and the 8 falls off the end.
    add_annotation(s, test::rect_ann(0, 0, 1, 1, 9));
    EXPECT_EQ(s.recent_colors.size(), 8u);
    EXPECT_EQ(s.recent_colors.back(), 7u);
    const auto colours = s.recent_colors;
    add_annotation(s, ann::Blur{test::blank_image(1, 1), {0, 0, 1, 1}});
    EXPECT_EQ(s.recent_colors, colours);
    // The blur is the third annotation added, and adding selects it: index 2.
    EXPECT_EQ(s.selection, 2u);

    insert_annotation(s, 99, test::rect_ann(5, 5, 6, 6));  // clamped to the end, no snapshot
    EXPECT_EQ(s.annotations.size(), 4u);
    EXPECT_EQ(s.undo_stack.size(), 3u);
    EXPECT_EQ(s.selection, 2u);
}

// With `edited` empty the text is a new one; otherwise it holds the place and the old value of a
// reopened one. Position, colour and size are the same on each call, so a reopened text can differ
// from its original only in the string.
TextEdit typing(std::string text, std::optional<EditedText> edited = std::nullopt) {
    TextEdit t;
    t.text = std::move(text);
    t.edited = std::move(edited);
    t.position = {10, 10};
    t.color = 0xFF;
    t.size = 20;
    return t;
}

TEST(EditorTypedText, CommitRules) {
    EditorState s = test::editor_on(100, 100);
    // Blank new text adds nothing.
    s.text_edit = typing("   \n ");
    // The result tells that an edit was open and is now closed, not that an annotation was added.
    EXPECT_TRUE(commit_text(s));
    EXPECT_TRUE(s.annotations.empty());
    EXPECT_FALSE(commit_text(s));  // nothing typed any more

    // Trailing line feeds go; other trailing blanks stay.
    s.text_edit = typing("a \n\n");
    commit_text(s);
    ASSERT_EQ(s.annotations.size(), 1u);
    EXPECT_EQ(std::get<ann::Text>(s.annotations[0]).text, "a ");
    EXPECT_EQ(s.undo_stack.size(), 1u);
    // Pushed straight into the list, so the undo stack stays at one. With a second annotation
    // there, putting a text back at index 0 differs from appending it.
    s.annotations.push_back(test::rect_ann(0, 0, 5, 5));

    // Reopened and committed unchanged: back at its place, no snapshot.
    const ann::Text original = std::get<ann::Text>(s.annotations[0]);
    // A reopened text is out of the list while it is typed; the test takes it out by hand to get
    // that state.
    s.annotations.erase(s.annotations.begin());
    s.text_edit = typing("a ", EditedText{0, original});
    commit_text(s);
    EXPECT_EQ(std::get<ann::Text>(s.annotations[0]), original);
    EXPECT_EQ(s.undo_stack.size(), 1u);
    EXPECT_EQ(s.selection, 0u);

    // Changed: one snapshot, and undo brings the old text back.
    s.annotations.erase(s.annotations.begin());
    s.text_edit = typing("b", EditedText{0, original});
    // The list lacks the text at this moment, so the snapshot has to include the original for the
    // undo to bring it back.
    commit_text(s);
    EXPECT_EQ(std::get<ann::Text>(s.annotations[0]).text, "b");
    EXPECT_EQ(s.undo_stack.size(), 2u);
    undo_redo(s, false);
    EXPECT_EQ(std::get<ann::Text>(s.annotations[0]).text, "a ");

    // Emptied: deleted undoably.
    s.annotations.erase(s.annotations.begin());
    s.text_edit = typing("", EditedText{0, original});
    commit_text(s);
    ASSERT_EQ(s.annotations.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<ann::Rectangle>(s.annotations[0]));
    EXPECT_FALSE(s.selection);
    undo_redo(s, false);
    EXPECT_EQ(std::get<ann::Text>(s.annotations[0]), original);
}

TEST(EditorTypedText, UndoWhileTypingCommitsFirstAndThenUndoesIt) {
    EditorState s = test::editor_on(100, 100);
    s.text_edit = typing("hello");
    // The commit adds one undo step and the undo takes that same step, so the text ends up in the
    // redo stack instead of being lost.
    EXPECT_TRUE(undo_redo(s, false).stepped);
    EXPECT_TRUE(s.annotations.empty());
    EXPECT_FALSE(s.text_edit);
    EXPECT_EQ(s.redo_stack.size(), 1u);
}

}  // namespace
}  // namespace zorvek
