/*
 * Tests the snip gallery with real windows and real PNG files in a temporary folder, from loading
 * thumbnails to opening, sliding in, drawing, input, reloading and closing. The loading tests call
 * load_gallery_items directly, while the others share a fixture whose thread plays the main
 * thread. Those open the gallery with show_gallery, pump messages where the slide or the coasting
 * has to finish, and send input straight to the window. The gallery reports back by posting
 * messages, which a recorder collects and some tests then pass to handle_gallery_message by hand.
 * The gallery is reached through free functions rather than owned by a test, so tear-down has to
 * close it.
 */
#include "library/gallery_win.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <ole2.h>

#include <fstream>

#include "shell/app_win.hpp"
#include "editor/editor_window_win.hpp"
#include "library/layered_win.hpp"
#include "library_files_win.hpp"
#include "library/sentinel_win.hpp"
#include "test_files.hpp"
#include "base/text.hpp"

namespace zorvek {
namespace {

using namespace std::chrono_literals;
using testing::pump_for;
using testing::pump_until;
using testing::write_flat_png;

// Packed as RGBA with alpha in the low byte, the order write_flat_png takes. The pixel readers
// below return BGRA bytes as a little-endian word, so RED comes back as 0xFFE01010 and BLUE as
// 0xFF1020E0.
constexpr std::uint32_t RED = 0xE01010FF;
constexpr std::uint32_t BLUE = 0x1020E0FF;

// The colour (BGRA, premultiplied) of one pixel of a DIB section.
std::uint32_t dib_pixel(HBITMAP bitmap, int x, int y) {
    DIBSECTION dib{};
    // GetObjectW fills a whole DIBSECTION just for DIB sections; a device-dependent bitmap gives a
    // smaller size and has no bits to read. The value returned then matches no colour expected
    // here, so the caller's comparison fails instead of reading a null pointer.
    if (GetObjectW(bitmap, sizeof dib, &dib) != sizeof dib || !dib.dsBm.bmBits) return 0xDEADBEEF;
    // GDI may still hold drawing calls in its batch, and they must reach the bitmap before its
    // memory is read directly.
    GdiFlush();
    const auto* row = static_cast<const std::uint8_t*>(dib.dsBm.bmBits) + std::size_t(y) * dib.dsBm.bmWidthBytes;
    std::uint32_t v;
    std::memcpy(&v, row + 4 * x, 4);
    return v;
}

// Reads a composed frame in the same BGRA form as dib_pixel. Rows follow each other without
// padding, so the offset comes from the width alone; x and y must lie inside the frame, as nothing
// checks them.
std::uint32_t frame_pixel(const DibSurface& frame, int x, int y) {
    std::uint32_t v;
    std::memcpy(&v, frame.bits + (std::size_t(y) * frame.width + x) * 4, 4);
    return v;
}

std::uint8_t alpha_of(std::uint32_t bgra) { return std::uint8_t(bgra >> 24); }

// Gives each gallery test its own folder, application state and message recorder. The members
// exist before SetUp and outlive TearDown, so the folder and the recorder are still there while
// the windows are being closed.
class Gallery : public ::testing::Test {
protected:
    void SetUp() override {
        // The editors these tests open read no text: no OCR thread may
        // still be loading the engine when the test ends.
        EditorWindowHooks hooks;
        hooks.start_ocr_thread = [](std::shared_ptr<const Bitmap>, std::uint64_t, HWND) { return true; };
        set_editor_window_hooks(std::move(hooks));
        OleInitialize(nullptr);
        MSG msg;
        // Peeking makes Windows create this thread's message queue, without which messages posted
        // to the thread would be lost.
        PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
        state_.main_thread_id = GetCurrentThreadId();
        state_.config.screenshots_dir = path_to_utf8(dir_.path());
        // Puts the pointer in a known place, so no test starts from wherever it was last left.
        SetCursorPos(900, 500);
    }
    // Closes what a test left open, so tests may end with the gallery or an editor still showing.
    // The windows go before OLE is shut down, and the stubbed OCR hook stays in place until the
    // editor is gone.
    void TearDown() override {
        close_gallery();
        if (state_.editor_window) DestroyWindow(state_.editor_window);
        OleUninitialize();
        set_editor_window_hooks({});
    }
    // The main loop's messages posted so far, oldest first.
    std::vector<UINT> posted() { return main_loop_.take(); }
    // Four snips, the newest red and wide, the others blue.
    void four_snips() {
        write_flat_png(dir_.path() / "Zorvek_new.png", 640, 360, RED, 0);
        // The last argument is the file's age, so the order from newest is new (0), old1 (10),
        // old2 (20), old3 (30). Tests rely on these positions when they index the items.
        for (int i = 1; i < 4; ++i)
            write_flat_png(dir_.path() / ("Zorvek_old" + std::to_string(i) + ".png"), 300, 200, BLUE, 10 * i);
    }
    // Pumps messages for up to two seconds until the window stands exactly on its target, and
    // returns false if it never gets there. The null check covers a gallery that did not open or
    // has closed meanwhile.
    bool slid_in() {
        return pump_until([] { return gallery_state() && gallery_state()->current_x == gallery_state()->target_x; },
                          2000ms);
    }
    IRect window_rect() const {
        RECT r{};
        GetWindowRect(gallery_window(), &r);
        return {r.left, r.top, r.right, r.bottom};
    }

    TempDir dir_;
    AppState state_;
    testing::MainMessageRecorder main_loop_;
};

TEST(GalleryLoading, NewestPngFilesBecomePremultipliedThumbnails) {
    OleInitialize(nullptr);
    TempDir dir;
    write_flat_png(dir.path() / "wide.png", 1920, 1080, 0xFF000080, 30);   // half-transparent red
    // The upper-case extension checks that the name is matched without regard to case.
    write_flat_png(dir.path() / "small.PNG", 100, 50, 0x00FF00FF, 20);
    write_flat_png(dir.path() / "tall.png", 1, 5000, 0x0000FFFF, 10);
    write_flat_png(dir.path() / "other.jpg", 10, 10, 0xFFFFFFFF, 0);     // not a PNG by name
    std::ofstream(dir.path() / "broken.png") << "not an image";           // undecodable
    std::filesystem::create_directory(dir.path() / "sub.png");            // a folder is tried and left out
    write_flat_png(dir.path() / "sub.png" / "inner.png", 10, 10, 0xFFFFFFFF, 0);

    std::vector<GalleryItem> items = load_gallery_items(dir.path());
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].path.filename(), L"tall.png");
    EXPECT_EQ(items[1].path.filename(), L"small.PNG");
    EXPECT_EQ(items[2].path.filename(), L"wide.png");
    // The expected sizes fit a box 324 wide and 208 high, keep the proportions and never enlarge.
    // 1 x 5000 shrinks by 208/5000, which would leave no width, so one pixel is kept; 100 x 50
    // already fits; 1920 x 1080 shrinks by 324/1920 to 324 x 182.
    EXPECT_EQ((PixelSize{items[0].width, items[0].height}), (PixelSize{1, 208}));
    EXPECT_EQ((PixelSize{items[1].width, items[1].height}), (PixelSize{100, 50}));
    EXPECT_EQ((PixelSize{items[2].width, items[2].height}), (PixelSize{324, 182}));
    const auto wide = static_cast<HBITMAP>(items[2].thumbnail.get());
    EXPECT_EQ(dib_pixel(wide, 160, 90), 0x80800000u) << "BGRA: red 255 at alpha 128, premultiplied";
    EXPECT_EQ(dib_pixel(static_cast<HBITMAP>(items[1].thumbnail.get()), 50, 25), 0xFF00FF00u);

    EXPECT_TRUE(load_gallery_items(dir.path() / "missing").empty());
    OleUninitialize();
}

TEST(GalleryLoading, ALargeSourceIsDecodedStraightToThumbnailSize) {
    OleInitialize(nullptr);
    TempDir dir;
    // 4200 x 4000, over the largest size decoded whole: red left, blue right.
    const std::uint32_t w = 4200, h = 4000;
    // Makes sure the chosen size really takes the scaled path; otherwise the test could pass on an
    // image decoded whole.
    ASSERT_TRUE(plan_gallery_decode(w, h, 4).scaled);
    std::vector<std::uint8_t> rgba(std::size_t{w} * h * 4);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            std::uint8_t* p = &rgba[(std::size_t{y} * w + x) * 4];
            const bool left = x < w / 2;
            p[0] = left ? 0xE0 : 0x10, p[1] = 0x10, p[2] = left ? 0x10 : 0xE0, p[3] = 0xFF;
        }
    std::vector<std::uint8_t> png;
    ASSERT_FALSE(encode_png_to(w, h, rgba, png));
    // Binary mode keeps the PNG bytes from being altered as line ends. The temporary stream closes
    // at the end of the statement, so the file is complete before it is loaded.
    std::ofstream(dir.path() / "large.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    rgba = {};

    // Thumbnails can be reused between loads, so they are dropped first to make this load decode
    // the file.
    forget_gallery_thumbnails();
    const std::vector<GalleryItem> items = load_gallery_items(dir.path());
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ((PixelSize{items[0].width, items[0].height}), (PixelSize{218, 208}));
    const auto thumb = static_cast<HBITMAP>(items[0].thumbnail.get());
    // The first, middle and last of the 208 rows, so a result that is only partly filled shows up.
    // Columns 10 and 207 lie far from the colour change near column 109, where scaling may blend
    // red and blue.
    for (int y : {0, 104, 207}) {
        EXPECT_EQ(dib_pixel(thumb, 10, y), 0xFFE01010u) << "red on the left, row " << y;
        EXPECT_EQ(dib_pixel(thumb, 207, y), 0xFF1010E0u) << "blue on the right, row " << y;
    }
    OleUninitialize();
}

TEST(GalleryLoading, TheCutTo24ComesBeforeDecoding) {
    OleInitialize(nullptr);
    TempDir dir;
    for (int i = 0; i < 30; ++i)
        write_flat_png(dir.path() / ("s" + std::to_string(i) + ".png"), 8, 8, 0x808080FF, i);
    std::ofstream(dir.path() / "s5.png", std::ios::trunc) << "broken";  // among the newest 24
    // Rewriting the file gave it a new write time, so its age is set back to keep it sixth in the
    // order.
    testing::set_write_age(dir.path() / "s5.png", 5);

    const std::vector<GalleryItem> items = load_gallery_items(dir.path());
    // The newest 24 are s0 to s23, and the broken s5 drops out of them, leaving 23. If the cut
    // came after decoding, s24 would fill the gap and the count would be 24.
    ASSERT_EQ(items.size(), 23u) << "the 25th newest does not move up";
    EXPECT_EQ(items.front().path.filename(), L"s0.png");
    EXPECT_EQ(items.back().path.filename(), L"s23.png");
    OleUninitialize();
}

TEST_F(Gallery, OpensBesideTheTabAndSlidesInFromTheRightEdge) {
    four_snips();
    create_sentinel(GetCurrentThreadId());
    const IRect work = primary_work_area();
    RECT tab;
    GetWindowRect(sentinel_window(), &tab);
    // Worked out from the tab's rectangle before the gallery opens, since the tab is what the
    // gallery is placed beside.
    const GalleryPlacement expected = place_gallery(work, IRect{tab.left, tab.top, tab.right, tab.bottom});

    show_gallery(state_.config, state_.editor_window != nullptr);
    ASSERT_NE(gallery_window(), nullptr);
    EXPECT_TRUE(gallery_open);
    EXPECT_TRUE(IsWindowVisible(gallery_window()));
    // No messages have been pumped since show_gallery, so the slide has not moved the window yet.
    EXPECT_EQ(window_rect().left, work.right) << "starts just beyond the work area";
    EXPECT_EQ(sentinel_state()->mode, SentinelMode::GalleryOpen);
    EXPECT_EQ(sentinel_state()->target_alpha, 245);
    const LONG_PTR ex = GetWindowLongPtrW(gallery_window(), GWL_EXSTYLE);
    for (LONG_PTR flag : {LONG_PTR(WS_EX_NOACTIVATE), LONG_PTR(WS_EX_LAYERED), LONG_PTR(WS_EX_TOOLWINDOW), LONG_PTR(WS_EX_TOPMOST)})
        EXPECT_TRUE(ex & flag) << std::hex << flag;
    EXPECT_NE(GetForegroundWindow(), gallery_window());

    ASSERT_TRUE(slid_in());
    EXPECT_EQ(window_rect(), (IRect{expected.target_x, expected.y, expected.target_x + 460,
                                    expected.y + expected.height}));
    EXPECT_EQ(gallery_state()->items.size(), 4u);
    EXPECT_FLOAT_EQ(gallery_state()->centre_y, expected.centre_y);

    // A second request while open, or one while an editor is open, changes nothing.
    const HWND first = gallery_window();
    show_gallery(state_.config, state_.editor_window != nullptr);
    EXPECT_EQ(gallery_window(), first);
}

TEST_F(Gallery, OpensOnlyWhenTurnedOnWithoutAnEditorAndWithSnips) {
    show_gallery(state_.config, state_.editor_window != nullptr);
    EXPECT_EQ(gallery_window(), nullptr) << "no PNG in the folder";
    four_snips();
    state_.config.gallery_enabled = false;
    show_gallery(state_.config, state_.editor_window != nullptr);
    EXPECT_EQ(gallery_window(), nullptr) << "turned off";
    state_.config.gallery_enabled = true;
    // A plain window stands in for the editor, because show_gallery is told just whether one
    // exists. TearDown destroys it.
    state_.editor_window = CreateWindowExW(0, L"STATIC", L"editor", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                           nullptr, nullptr);
    show_gallery(state_.config, state_.editor_window != nullptr);
    EXPECT_EQ(gallery_window(), nullptr) << "an editor is open";
    EXPECT_FALSE(gallery_open);
    // A refused opening must not post WM_GALLERY_CLOSED either, as nothing was opened.
    EXPECT_TRUE(posted().empty());
}

TEST_F(Gallery, FrameHandedToTheWindowHasBackdropAndFrontThumbnailOnTop) {
    four_snips();
    show_gallery(state_.config, state_.editor_window != nullptr);
    ASSERT_TRUE(slid_in());
    const GalleryState& g = *gallery_state();
    const DibSurface* frame = compose_gallery_frame();
    ASSERT_NE(frame, nullptr);
    ASSERT_EQ(frame->width, 460);
    ASSERT_EQ(frame->height, g.height);
    const int cy = static_cast<int>(g.centre_y);
    // The newest (red, 640 x 360) is in front at x 282, opaque over the backdrop.
    EXPECT_EQ(frame_pixel(*frame, 282, cy), 0xFFE01010u);
    // The next ones are blue and drawn fainter below it (alpha 247 over the backdrop).
    const auto slots = layout_gallery_carousel(g);
    // The slots are ordered from back to front, so the last is the front thumbnail and the one
    // before it belongs to item 1.
    const CarouselSlot& second = slots[slots.size() - 2];
    ASSERT_EQ(second.item_index, 1u);
    // Samples three pixels inside the lower edge of the second thumbnail, a strip the front one
    // leaves uncovered.
    const std::uint32_t blue = frame_pixel(*frame, int(second.x), int(second.y + second.height / 2 - 3));
    EXPECT_GT(blue & 0xFF, 0xC0u) << std::hex << blue;
    EXPECT_GE(alpha_of(blue), 247);
    // The backdrop at the right edge, and nothing left of it at the top.
    const std::uint32_t backdrop = frame_pixel(*frame, 455, cy);
    EXPECT_EQ(alpha_of(backdrop), 122);
    EXPECT_EQ(frame_pixel(*frame, 0, 0), 0u);
    // Every pixel stays premultiplied.
    for (int i = 0; i < frame->width * frame->height; i += 97) {
        const std::uint32_t p = frame_pixel(*frame, i % frame->width, i / frame->width);
        // In premultiplied form no colour channel may exceed alpha; one that did would blend
        // wrongly when the layered window is drawn.
        ASSERT_TRUE((p & 0xFF) <= alpha_of(p) && (p >> 8 & 0xFF) <= alpha_of(p) && (p >> 16 & 0xFF) <= alpha_of(p))
            << std::hex << p << " at " << std::dec << i % frame->width << "," << i / frame->width;
    }
}

TEST_F(Gallery, ClickOnTheFrontThumbnailOpensItInTheEditor) {
    four_snips();
    show_gallery(state_.config, state_.editor_window != nullptr);
    ASSERT_TRUE(slid_in());
    const int cy = static_cast<int>(gallery_state()->centre_y);
    SendMessageW(gallery_window(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(282, cy));
    // Moving three pixels each way between press and release must still count as a click, not as a
    // drag.
    SendMessageW(gallery_window(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(285, cy + 3));
    SendMessageW(gallery_window(), WM_LBUTTONUP, 0, MAKELPARAM(285, cy + 3));
    // The window does not open the editor itself: it stores the path in gallery_open_request and
    // posts a message. Reading posted() also empties the recorder, so the later check sees just
    // what came afterwards.
    ASSERT_EQ(posted(), (std::vector<UINT>{WM_GALLERY_OPEN_ITEM}));
    ASSERT_TRUE(gallery_open_request);
    EXPECT_EQ(gallery_open_request->filename(), L"Zorvek_new.png");

    // Handling the message uses up the request, closes the gallery and opens the editor, and the
    // closing posts WM_GALLERY_CLOSED in turn.
    handle_gallery_message(state_, WM_GALLERY_OPEN_ITEM);
    EXPECT_FALSE(gallery_open_request);
    EXPECT_EQ(gallery_window(), nullptr);
    EXPECT_FALSE(gallery_open);
    ASSERT_NE(state_.editor_window, nullptr);
    wchar_t cls[64];
    GetClassNameW(state_.editor_window, cls, 64);
    EXPECT_STREQ(cls, L"ZorvekEditor");
    EXPECT_EQ(posted(), (std::vector<UINT>{WM_GALLERY_CLOSED}));
    // Nothing requested: nothing happens.
    handle_gallery_message(state_, WM_GALLERY_OPEN_ITEM);
}

TEST_F(Gallery, EscClosesAndTheTabGoesBackToHidden) {
    four_snips();
    create_sentinel(GetCurrentThreadId());
    show_gallery(state_.config, state_.editor_window != nullptr);
    ASSERT_NE(gallery_window(), nullptr);
    // The key is sent straight to the window, which is created not to take activation and so need
    // not have the keyboard focus here.
    SendMessageW(gallery_window(), WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_EQ(gallery_window(), nullptr);
    EXPECT_FALSE(gallery_open);
    ASSERT_EQ(posted(), (std::vector<UINT>{WM_GALLERY_CLOSED}));
    // Closing just posts the message; passing it to the handler stands in for the main loop, after
    // which the tab must be hidden.
    handle_gallery_message(state_, WM_GALLERY_CLOSED);
    EXPECT_EQ(sentinel_state()->mode, SentinelMode::Hidden);
    close_gallery();
    EXPECT_TRUE(posted().empty()) << "closing a closed gallery does nothing";
}

TEST_F(Gallery, WheelTurnsTheCarouselAndASnipReloadsItWithTheNewestInFront) {
    four_snips();
    show_gallery(state_.config, state_.editor_window != nullptr);
    ASSERT_TRUE(slid_in());
    // A delta of -240 is two wheel notches, each turning the carousel by -0.28. Wheel messages
    // carry screen coordinates, unlike the button messages in the other tests, which use client
    // ones.
    SendMessageW(gallery_window(), WM_MOUSEWHEEL, MAKEWPARAM(0, WORD(-240)), MAKELPARAM(1700, 500));
    EXPECT_NEAR(gallery_state()->scroll, -0.56f, 1e-5f);
    // Coasting, then snapping onto an item.
    ASSERT_TRUE(pump_until([] { return std::fabs(gallery_state()->velocity) < 0.0008f; }, 3000ms));
    ASSERT_TRUE(pump_until(
        [] {
            // k is the scroll measured in items, so it is a whole number when one stands exactly
            // in front. The distance to the nearest whole number is turned back into an angle for
            // the tolerance.
            const float k = gallery_state()->scroll / -GALLERY_ITEM_ANGLE;
            return std::fabs(k - std::round(k)) * GALLERY_ITEM_ANGLE <= 0.0005f;
        },
        3000ms));
    // The carousel must have settled on a further item, not swung back to the first.
    EXPECT_LT(gallery_state()->scroll, -0.4f);

    // A negative age puts the write time ahead of the other files, so this one sorts first and the
    // former first item moves to index 1.
    write_flat_png(dir_.path() / "Zorvek_newer.png", 200, 200, RED, -10);
    const IRect before = window_rect();
    const ThumbnailHandle kept = gallery_state()->items[0].thumbnail;
    refresh_gallery(state_.config.screenshots_dir);
    EXPECT_EQ(gallery_state()->items.size(), 5u);
    EXPECT_EQ(gallery_state()->items[0].path.filename(), L"Zorvek_newer.png");
    EXPECT_EQ(gallery_state()->items[1].thumbnail, kept) << "an unchanged file was decoded again";

    // A snip saved while the gallery is open comes with its thumbnail made
    // from its pixels (blue here, though the file is red): nothing is decoded.
    write_flat_png(dir_.path() / "Zorvek_snip.png", 200, 100, RED, -20);
    Bitmap pixels;
    pixels.width = 200;
    pixels.height = 100;
    pixels.pixels.resize(200 * 100 * 4);
    for (std::size_t i = 0; i < pixels.pixels.size(); i += 4)
        pixels.pixels[i] = 0xE0, pixels.pixels[i + 1] = 0x20, pixels.pixels[i + 2] = 0x10, pixels.pixels[i + 3] = 0xFF;
    // Has to come before the reload, which picks up the kept thumbnail for this path.
    keep_snip_thumbnail(dir_.path() / "Zorvek_snip.png", pixels);
    refresh_gallery(state_.config.screenshots_dir);
    ASSERT_EQ(gallery_state()->items[0].path.filename(), L"Zorvek_snip.png");
    EXPECT_EQ(dib_pixel(static_cast<HBITMAP>(gallery_state()->items[0].thumbnail.get()), 100, 50), 0xFF1020E0u);
    EXPECT_EQ(gallery_state()->scroll, 0.0f);
    // Reloading swaps the items in place: the window neither moves nor slides in again.
    EXPECT_EQ(window_rect(), before);
}

// A snip held open by another program (a virus scanner, a sync client) is
// missing from that opening and its reloads, and shows at the next opening.
TEST_F(Gallery, ASnipHeldOpenElsewhereShowsAtTheNextOpening) {
    four_snips();
    const std::filesystem::path held_path = dir_.path() / "Zorvek_old2.png";
    // A share mode of 0 makes other attempts to open the file fail until this handle is closed.
    HANDLE held = CreateFileW(held_path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    show_gallery(state_.config, state_.editor_window != nullptr);
    ASSERT_NE(gallery_window(), nullptr);
    EXPECT_EQ(gallery_state()->items.size(), 3u);
    CloseHandle(held);
    refresh_gallery(state_.config.screenshots_dir);
    // The file could be read by now, but the failure is remembered until the gallery is closed, so
    // a reload does not bring it back.
    EXPECT_EQ(gallery_state()->items.size(), 3u) << "a reload of the same opening tried it again";
    close_gallery();
    show_gallery(state_.config, state_.editor_window != nullptr);
    ASSERT_NE(gallery_window(), nullptr);
    ASSERT_EQ(gallery_state()->items.size(), 4u);
    EXPECT_EQ(gallery_state()->items[2].path.filename(), L"Zorvek_old2.png");
}

TEST_F(Gallery, PressesLeftOfTheCarouselAndOutsideTheirSidesAreIgnored) {
    four_snips();
    show_gallery(state_.config, state_.editor_window != nullptr);
    ASSERT_TRUE(slid_in());
    // The carousel's area starts somewhere between x 176 and x 190: the first press falls outside
    // it and takes no capture, the second starts a scroll.
    SendMessageW(gallery_window(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(176, 100));
    EXPECT_EQ(gallery_state()->press_mode, GalleryPressMode::Idle);
    EXPECT_EQ(GetCapture(), nullptr);
    SendMessageW(gallery_window(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(190, 30));
    EXPECT_EQ(gallery_state()->press_mode, GalleryPressMode::Scrolling);
    // Holding the capture keeps mouse messages coming when a drag leaves the window, so the
    // release must give it back.
    EXPECT_EQ(GetCapture(), gallery_window());
    SendMessageW(gallery_window(), WM_LBUTTONUP, 0, MAKELPARAM(190, 30));
    EXPECT_EQ(GetCapture(), nullptr);
    // A press and release away from the thumbnails must neither open an item nor close the
    // gallery.
    EXPECT_TRUE(posted().empty());
}

}  // namespace
}  // namespace zorvek
