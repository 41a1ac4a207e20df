// Copying and saving the flattened image, the error box when a step fails,
// and the fading status message.
#include <gtest/gtest.h>

#include "editor/keys.hpp"
#include "editor/save_copy.hpp"
#include "fake_host.hpp"
#include "png_reader.hpp"
#include "test_files.hpp"

namespace zorvek {
namespace {

using test::FakeHost;

namespace fs = std::filesystem;

// A folder that does not exist gives an empty list instead of an exception. The order of the
// entries is not defined, so callers must not depend on it.
std::vector<fs::path> files_in(const fs::path& folder) {
    std::vector<fs::path> files;
    if (fs::exists(folder))
        for (const auto& e : fs::directory_iterator(folder)) files.push_back(e.path());
    return files;
}

std::vector<std::uint8_t> file_bytes(const fs::path& p) {
    // Binary mode keeps Windows from changing line-end bytes, which would damage a PNG.
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A 2 x 1 image: a blue pixel and a red one (BGRA), both opaque.
EditorState two_pixel_editor(const fs::path& folder) {
    EditorState s;
    Bitmap b;
    b.width = 2;
    b.height = 1;
    b.pixels = {255, 0, 0, 255, 0, 0, 255, 255};
    s.image = std::make_shared<const Bitmap>(std::move(b));
    // The state keeps the folder as UTF-8 text, so a path has to be converted on the way in.
    s.screenshots_dir = path_to_utf8(folder);
    return s;
}

TEST(EditorOutput, CopyPutsTheFlattenedImageOnTheClipboardAfterTypingEnds) {
    TempDir dir;
    EditorState s = two_pixel_editor(dir.path());
    s.text_edit = TextEdit{"typed", std::nullopt, {0, 0}, 5, 0xFF, 12, 0, 0};
    FakeHost h(s);
    EXPECT_TRUE(copy_image(s, h));
    // The first pixel goes from 255, 0, 0 in BGRA to 0, 0, 255 in RGBA. The fake host's flattened
    // pixels equal the image's own, so this checks the channel order and not the drawing of the
    // text.
    EXPECT_EQ(h.clipboard, (std::vector<std::uint8_t>{0, 0, 255, 255, 255, 0, 0, 255}));  // RGBA
    ASSERT_EQ(s.annotations.size(), 1u);  // the typed text went into the copy
    EXPECT_FALSE(s.text_edit);
    EXPECT_EQ(h.caret_stops, 1);
    ASSERT_TRUE(s.status);
    EXPECT_EQ(s.status->text, "Copied to clipboard");
    EXPECT_TRUE(h.status_timer);
    EXPECT_TRUE(h.errors.empty());
}

TEST(EditorOutput, SavingWritesANewPngEachTimeAndRefreshesTheIndex) {
    TempDir dir;
    // The folder does not exist yet, so the first save has to create it.
    const fs::path folder = dir.path() / "new folder";
    EditorState s = two_pixel_editor(folder);
    FakeHost h(s);
    EXPECT_TRUE(save_as_new_png(s, h, false));
    // The saves are less than a second apart, so a file name that went down to seconds only could
    // repeat and overwrite the first file.
    h.advance(std::chrono::milliseconds(700));
    EXPECT_TRUE(save_as_new_png(s, h, false));
    const std::vector<fs::path> files = files_in(folder);
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(h.refreshed.size(), 2u);
    EXPECT_TRUE(h.clipboard.empty());  // only save-and-close copies
    // Either file will do, as both saves write the same pixels.
    const auto png = testing::read_png(file_bytes(files[0]));
    EXPECT_EQ(png.rgba, (std::vector<std::uint8_t>{0, 0, 255, 255, 255, 0, 0, 255}));
    EXPECT_EQ(s.status->text, "Saved as a new PNG");
    // The clock has moved on since the first save, so an unrenewed message would still carry the
    // earlier time.
    EXPECT_EQ(s.status->shown_at, h.clock);  // the second save restarted the fade
}

TEST(EditorOutput, AFailedStepShowsTheErrorBoxAndChangesNothing) {
    TempDir dir;
    fs::path blocked = dir.path() / "a file";
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // cases run.
    std::ofstream(blocked) << "x";
    struct Case {
        const char* name;
        std::optional<std::string> flatten_error;
        std::optional<std::string> clipboard_error;
        fs::path folder;
        ChromeButton command;
        std::string shown;  // the error box's text (prefix)
    };
    // The last two cases use a folder below an ordinary file, which cannot be created whatever
    // rights the user has. That makes the failure come from the file system itself, while the
    // others are set in the fake host.
    const Case cases[] = {
        {"copy, flattening failed", "Drawing the annotations failed", std::nullopt, dir.path(), ChromeButton::Copy,
         "Drawing the annotations failed"},
        {"save, flattening failed", "Drawing the annotations failed", std::nullopt, dir.path(), ChromeButton::Save,
         "Drawing the annotations failed"},
        {"done, flattening failed", "Drawing the annotations failed", std::nullopt, dir.path(), ChromeButton::Done,
         "Drawing the annotations failed"},
        {"copy, clipboard busy", std::nullopt, "The native clipboard is not accessible", dir.path(), ChromeButton::Copy,
         "The native clipboard is not accessible"},
        {"done, clipboard busy", std::nullopt, "The native clipboard is not accessible", dir.path(), ChromeButton::Done,
         "The native clipboard is not accessible"},
        {"save, folder unwritable", std::nullopt, std::nullopt, blocked / "shots", ChromeButton::Save,
         "Failed to create screenshots dir: "},
        {"done, folder unwritable", std::nullopt, std::nullopt, blocked / "shots", ChromeButton::Done,
         "Failed to create screenshots dir: "},
    };
    for (const Case& c : cases) {
        EditorState s = two_pixel_editor(c.folder);
        s.annotations = {test::rect_ann(0, 0, 1, 1)};
        // Keeps a second owner of the image, so the later comparison shows that it is the same
        // object and not just an equal one.
        const auto image = s.image;
        FakeHost h(s);
        h.flatten_error = c.flatten_error;
        h.clipboard_error = c.clipboard_error;
        run_chrome_command(s, h, c.command);
        ASSERT_EQ(h.errors.size(), 1u) << c.name;
        // Searching backwards from position 0 can match only at the start, so this tests the
        // prefix. What follows it in the folder cases is not fixed here.
        EXPECT_EQ(h.errors[0].rfind(c.shown, 0), 0u) << c.name << ": " << h.errors[0];
        EXPECT_FALSE(s.status) << c.name;
        EXPECT_EQ(h.closes, 0) << c.name;  // the editor stays open
        EXPECT_TRUE(h.refreshed.empty()) << c.name;
        EXPECT_EQ(s.image, image) << c.name;
        EXPECT_EQ(s.annotations.size(), 1u) << c.name;
        EXPECT_TRUE(s.undo_stack.empty()) << c.name;
        // The cases share one folder, so a file left by a failed save would also make the later
        // cases fail.
        EXPECT_EQ(files_in(dir.path()).size(), 1u) << c.name;  // only the blocking file
        // Done copies before it saves, so when only the folder fails the clipboard may already
        // hold the image. A failed copy must leave it empty.
        if (c.command != ChromeButton::Done || c.clipboard_error) {
            EXPECT_TRUE(h.clipboard.empty()) << c.name;
        }
    }
}

TEST(EditorOutput, DoneCopiesSavesAndCloses) {
    TempDir dir;
    EditorState s = two_pixel_editor(dir.path());
    FakeHost h(s);
    run_chrome_command(s, h, ChromeButton::Done);
    // Two pixels of four bytes.
    EXPECT_EQ(h.clipboard.size(), 8u);
    EXPECT_EQ(files_in(dir.path()).size(), 1u);
    EXPECT_EQ(h.closes, 1);
}

TEST(EditorStatus, FadesInHoldsAndFadesOut) {
    struct Case {
        float t;
        std::uint8_t alpha;
    };
    // The fade in takes 0.12 s, so 0.06 s gives half of 255, cut to 127. The fade out runs from
    // 1.6 to 1.9 s, and at 1.75 s half is left again. Times before the start or long after the end
    // give 0.
    for (const Case c : {Case{0, 0}, Case{0.06f, 127}, Case{0.12f, 255}, Case{1.0f, 255}, Case{1.59f, 255},
                         Case{1.75f, 127}, Case{1.9f, 0}, Case{30, 0}, Case{-1, 0}})
        EXPECT_EQ(status_alpha_at(c.t), c.alpha) << c.t;
    EXPECT_FLOAT_EQ(elapsed_seconds(std::chrono::milliseconds(2750)), 2.75f);
    // A clock that seems to run backwards counts as no time passed.
    EXPECT_EQ(elapsed_seconds(-std::chrono::milliseconds(5)), 0.0f);
}

TEST(EditorStatus, TheTimerStopsAtTheFirstTickAfterTheFade) {
    EditorState s = test::editor_on(10, 10);
    FakeHost h(s);
    show_status(s, h, "Copied to clipboard");
    // Alpha is 0 here just as it is after the fade, so the tick cannot take alpha 0 as the sign to
    // remove the message; it has to go by the time passed.
    EXPECT_EQ(status_alpha(s, h.clock), 0);  // its first instant: alpha 0, and it stays
    status_tick(s, h);
    EXPECT_TRUE(s.status);
    // At 1880 ms the fade still has 20 ms to go, so the message and its timer must both remain.
    for (const int ms : {16, 1000, 1750, 1880}) {
        h.clock = s.status->shown_at + std::chrono::milliseconds(ms);
        status_tick(s, h);
        EXPECT_TRUE(s.status) << ms;
        EXPECT_TRUE(h.status_timer) << ms;
    }
    h.clock = s.status->shown_at + std::chrono::milliseconds(1916);
    // Counted just before the last tick, which has to repaint once more; otherwise the last faint
    // drawing of the message would stay on the canvas.
    const int repaints = h.canvas_invalidations;
    status_tick(s, h);
    EXPECT_FALSE(s.status);
    EXPECT_FALSE(h.status_timer);
    EXPECT_EQ(h.canvas_invalidations, repaints + 1);
    EXPECT_EQ(status_alpha(s, h.clock), 0);
}

}  // namespace
}  // namespace zorvek
