// Working in the real editor with real input: shapes and pen strokes, moving
// and resizing by the handles, undo, crop, and getting the result out (Save,
// Copy, Done), including a save that fails.
#include <gtest/gtest.h>

#include "editor_driver_win.hpp"

namespace zorvek::e2e {
namespace {

namespace fs = std::filesystem;

constexpr COLORREF RED = RGB(255, 0, 0);

// Rows (or columns) of a band in which no pixel is near the colour.
std::vector<int> rows_missing(const Rgba& png, COLORREF colour, int left, int top, int right, int bottom) {
    std::vector<int> missing;
    for (int y = top; y < bottom; ++y)
        if (pixels_near(png, colour, left, y, right, y + 1) == 0) missing.push_back(y);
    return missing;
}
std::vector<int> columns_missing(const Rgba& png, COLORREF colour, int left, int top, int right, int bottom) {
    std::vector<int> missing;
    for (int x = left; x < right; ++x)
        if (pixels_near(png, colour, x, top, x + 1, bottom) == 0) missing.push_back(x);
    return missing;
}

class EditorWork : public ::testing::Test {
protected:
    EditorSession session;
    Rgba original = gradient_picture();

    void SetUp() override { ASSERT_NO_FATAL_FAILURE(session.open(original)); }

    // A rectangle drawn with the R tool from image point to image point.
    void rectangle(int x0, int y0, int x1, int y1) {
        EditorSession::keys({'R'});
        session.drag(x0, y0, x1, y1);
    }
};

TEST_F(EditorWork, ARectangleIsSavedAndUndoneWithTheKeyboard) {
    rectangle(60, 60, 200, 160);
    const auto drawn = session.save();
    ASSERT_TRUE(drawn) << "Ctrl+S wrote no PNG";
    ASSERT_EQ(drawn->width, original.width);
    ASSERT_EQ(drawn->height, original.height);
    // The outline lies on the four edges, the inside and the outside are untouched.
    EXPECT_EQ(rows_missing(*drawn, RED, 56, 64, 65, 156), std::vector<int>{}) << "left edge";
    EXPECT_EQ(rows_missing(*drawn, RED, 195, 64, 205, 156), std::vector<int>{}) << "right edge";
    EXPECT_EQ(columns_missing(*drawn, RED, 64, 55, 196, 65), std::vector<int>{}) << "top edge";
    EXPECT_EQ(columns_missing(*drawn, RED, 64, 155, 196, 165), std::vector<int>{}) << "bottom edge";
    EXPECT_EQ(changed_pixels(*drawn, original, 70, 70, 190, 150), 0) << "inside";
    EXPECT_EQ(changed_pixels(*drawn, original, 0, 0, 400, 50), 0) << "above";
    EXPECT_EQ(changed_pixels(*drawn, original, 210, 0, 400, 300), 0) << "right of it";

    EditorSession::keys({VK_CONTROL, 'Z'});
    const auto undone = session.save();
    ASSERT_TRUE(undone) << "the second Ctrl+S wrote no PNG";
    EXPECT_EQ(changed_pixels(*undone, original, 0, 0, 400, 300), 0);
    EXPECT_EQ(session.saved().size(), 2u) << "each save makes a new file";
}

TEST_F(EditorWork, CropKeepsTheDraggedAreaAtItsPixels) {
    EditorSession::keys({'C'});
    session.drag(40, 30, 240, 180);
    EditorSession::keys({VK_RETURN});
    const auto png = session.save();
    ASSERT_TRUE(png);
    ASSERT_EQ(png->width, 200u);
    ASSERT_EQ(png->height, 150u);
    EXPECT_EQ(changed_pixels(*png, original.cropped(40, 30, 240, 180), 0, 0, 200, 150), 0);

    // A shape drawn after the crop lands where it was drawn on the cropped image.
    const Rgba cropped = original.cropped(40, 30, 240, 180);
    session.image = cropped;
    ASSERT_TRUE(session.find_image()) << "the cropped image is not shown at zoom 1";
    rectangle(20, 20, 120, 100);
    const auto after = session.save();
    ASSERT_TRUE(after);
    EXPECT_EQ(rows_missing(*after, RED, 16, 25, 25, 95), std::vector<int>{});
    EXPECT_EQ(changed_pixels(*after, cropped, 30, 30, 110, 90), 0);

    // Undoing the rectangle and then the crop brings the whole picture back.
    EditorSession::keys({VK_CONTROL, 'Z'});
    EditorSession::keys({VK_CONTROL, 'Z'});
    const auto restored = session.save();
    ASSERT_TRUE(restored);
    ASSERT_EQ(restored->width, 400u);
    ASSERT_EQ(restored->height, 300u);
    EXPECT_EQ(changed_pixels(*restored, original, 0, 0, 400, 300), 0);
}

TEST_F(EditorWork, CopyPutsTheFlattenedImageOnTheClipboard) {
    rectangle(100, 80, 300, 220);
    empty_clipboard();
    EditorSession::keys({VK_CONTROL, 'C'});
    std::optional<Rgba> copied;
    ASSERT_TRUE(wait_until([&] { return bool(copied = clipboard_rgba()); }, 5000ms)) << "no image on the clipboard";
    const auto saved = session.save();
    ASSERT_TRUE(saved);
    ASSERT_EQ(copied->width, saved->width);
    ASSERT_EQ(copied->height, saved->height);
    EXPECT_EQ(changed_pixels(*copied, *saved, 0, 0, 400, 300), 0) << "the copy is what Save writes";
    EXPECT_GT(changed_pixels(*copied, original, 0, 0, 400, 300), 400) << "the rectangle is in the copy";
}

TEST_F(EditorWork, APenStrokeFollowsThePointer) {
    EditorSession::keys({'P'});
    session.drag(50, 240, 350, 240);
    const auto png = session.save();
    ASSERT_TRUE(png);
    EXPECT_EQ(columns_missing(*png, RED, 55, 234, 345, 247), std::vector<int>{});
    EXPECT_EQ(changed_pixels(*png, original, 0, 0, 400, 225), 0) << "nothing drawn away from the stroke";
}

TEST_F(EditorWork, AShapeMovesByItsBodyAndResizesByItsCornerHandle) {
    rectangle(60, 60, 160, 140);
    EditorSession::keys({'V'});  // the new rectangle stays selected
    session.drag(110, 100, 140, 120);  // body: by (30, 20) to (90, 80)-(190, 160)
    session.drag(190, 160, 250, 200);  // bottom-right handle: to (90, 80)-(250, 200)
    const auto png = session.save();
    ASSERT_TRUE(png);
    EXPECT_EQ(rows_missing(*png, RED, 86, 85, 95, 195), std::vector<int>{}) << "moved left edge";
    EXPECT_EQ(rows_missing(*png, RED, 245, 85, 255, 195), std::vector<int>{}) << "resized right edge";
    EXPECT_EQ(columns_missing(*png, RED, 95, 195, 245, 205), std::vector<int>{}) << "resized bottom edge";
    EXPECT_EQ(changed_pixels(*png, original, 50, 50, 80, 75), 0) << "nothing left where it was drawn";
    EXPECT_EQ(changed_pixels(*png, original, 100, 90, 240, 190), 0) << "inside";

    // One undo takes back the resize only.
    EditorSession::keys({VK_CONTROL, 'Z'});
    const auto undone = session.save();
    ASSERT_TRUE(undone);
    EXPECT_EQ(rows_missing(*undone, RED, 185, 85, 195, 155), std::vector<int>{}) << "right edge before the resize";
    EXPECT_EQ(changed_pixels(*undone, original, 200, 170, 260, 210), 0);
}

TEST_F(EditorWork, DoneSavesCopiesAndCloses) {
    rectangle(100, 80, 300, 220);
    empty_clipboard();
    const POINT done = session.button(ChromeButton::Done);
    const auto png = session.new_png([&] { EditorSession::click_at(done); });
    ASSERT_TRUE(png) << "Done wrote no PNG";
    EXPECT_GT(changed_pixels(*png, original, 0, 0, 400, 300), 400);
    EXPECT_TRUE(wait_until([&] { return !IsWindow(session.editor); }, 5000ms)) << "the editor stayed open";
    const auto copied = clipboard_rgba();
    ASSERT_TRUE(copied) << "Done put no image on the clipboard";
    EXPECT_EQ(changed_pixels(*copied, *png, 0, 0, 400, 300), 0);
    EXPECT_TRUE(session.program.running()) << "closing the editor ends only the editor";
}

// The clipboard held by another program: Copy says so in the error box, and
// Done saves nothing and keeps the editor open.
TEST_F(EditorWork, ABusyClipboardFailsCopyAndDoneVisibly) {
    rectangle(100, 80, 300, 220);
    ASSERT_TRUE(wait_until([] { return OpenClipboard(nullptr) != FALSE; }, 3000ms));
    EditorSession::keys({VK_CONTROL, 'C'});
    const auto copy_box = wait_message_box(session.program.pid());
    std::optional<MessageBoxInfo> done_box;
    if (copy_box) {
        EXPECT_EQ(copy_box->caption, L"Zorvek");
        EXPECT_NE(copy_box->text.find(L"held by another party"), std::wstring::npos) << narrow(copy_box->text);
        dismiss_message_box(*copy_box);
        wait_until([&] { return !IsWindow(copy_box->window); });
        EditorSession::click_at(session.button(ChromeButton::Done));
        done_box = wait_message_box(session.program.pid());
        if (done_box) dismiss_message_box(*done_box);
    }
    CloseClipboard();
    ASSERT_TRUE(copy_box) << "Copy showed no error";
    EXPECT_TRUE(done_box) << "Done showed no error";
    Sleep(300);
    EXPECT_TRUE(IsWindow(session.editor)) << "Done closed the editor";
    EXPECT_EQ(session.saved().size(), 0u) << "Done saved although the copy failed";
}

// A picture larger than the window opens fitted below 100 %: what is drawn
// lands on the image pixels under the pointer.
TEST(EditorFitted, ShapesLandOnTheImagePixelsUnderThePointer) {
    EditorSession session;
    const Rgba big = gradient_picture(2400, 1600);
    ASSERT_NO_FATAL_FAILURE(session.open(big, {}, true));
    const auto view = session.probe();
    ASSERT_TRUE(view);
    ASSERT_LT(view->zoom, 0.9f) << "the picture was not fitted";
    EditorSession::keys({'R'});
    const POINT a = session.in_view(400, 300), b = session.in_view(2000, 1300);
    mouse_drag(a.x, a.y, b.x, b.y);
    Sleep(60);
    const auto png = session.save();
    ASSERT_TRUE(png);
    ASSERT_EQ(png->width, 2400u);
    // One screen pixel is 1 / zoom image pixels: the edges lie within that of the points.
    const int slack = int(std::ceil(1 / view->zoom)) + 3;
    EXPECT_EQ(rows_missing(*png, RED, 400 - slack, 320, 400 + slack, 1280), std::vector<int>{}) << "left edge";
    EXPECT_EQ(rows_missing(*png, RED, 2000 - slack, 320, 2000 + slack, 1280), std::vector<int>{}) << "right edge";
    EXPECT_EQ(columns_missing(*png, RED, 420, 300 - slack, 1980, 300 + slack), std::vector<int>{}) << "top edge";
    EXPECT_EQ(changed_pixels(*png, big, 0, 0, 2400, 300 - slack), 0) << "above";
    EXPECT_EQ(changed_pixels(*png, big, 400 + slack, 300 + slack, 2000 - slack, 1300 - slack), 0) << "inside";
}

class EditorSaveFailure : public ::testing::Test {
protected:
    EditorSession session;
};

TEST_F(EditorSaveFailure, AnUnwritableFolderShowsTheErrorAndKeepsTheEditor) {
    // The screenshots folder would have to be made inside a file.
    const fs::path blocker = session.sandbox.root() / L"blocker";
    write_file(blocker, "a file, not a folder");
    EditorOptions options;
    options.screenshots = blocker / L"shots";
    ASSERT_NO_FATAL_FAILURE(session.open(gradient_picture(), options));
    EditorSession::keys({'R'});
    session.drag(60, 60, 200, 160);
    EditorSession::keys({VK_CONTROL, 'S'});
    const auto box = wait_message_box(session.program.pid());
    ASSERT_TRUE(box) << "no error box";
    EXPECT_EQ(box->caption, L"Zorvek");
    EXPECT_EQ(box->text.rfind(L"Failed to create screenshots dir: ", 0), 0u) << narrow(box->text);
    EXPECT_EQ(GetWindow(box->window, GW_OWNER), session.editor) << "the box belongs to the editor";
    dismiss_message_box(*box);
    ASSERT_TRUE(wait_until([&] { return !IsWindow(box->window); }));
    Sleep(300);
    EXPECT_TRUE(IsWindow(session.editor)) << "the editor closed after the failed save";
    EXPECT_FALSE(fs::exists(options.screenshots));

    // Done fails the same way and keeps the editor open too.
    EditorSession::click_at(session.button(ChromeButton::Done));
    const auto second = wait_message_box(session.program.pid());
    ASSERT_TRUE(second) << "no error box after Done";
    dismiss_message_box(*second);
    Sleep(300);
    EXPECT_TRUE(IsWindow(session.editor));
}

}  // namespace
}  // namespace zorvek::e2e
