#include <gtest/gtest.h>

#include "driver_win.hpp"
#include "library/gallery_win.hpp"
#include "library_files_win.hpp"
#include "library/sentinel_win.hpp"
#include "tray_menu_driver_win.hpp"

namespace zorvek::e2e {
namespace {

// Whatever window open_image_in_editor makes carries the editor's class.
constexpr const wchar_t* EDITOR_CLASS = L"ZorvekEditor";
constexpr std::uint32_t RED = 0xE01010FF;
constexpr std::uint32_t BLUE = 0x1020E0FF;

IRect rect_of(HWND window) {
    RECT r{};
    GetWindowRect(window, &r);
    return {r.left, r.top, r.right, r.bottom};
}

IRect work_area() {
    RECT r{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &r, 0);
    return {r.left, r.top, r.right, r.bottom};
}

void click(int x, int y) {
    mouse_move(x, y);
    Sleep(30);
    mouse_button_at(x, y, true, true);
    Sleep(80);  // held across a few of the gallery's 16 ms ticks
    mouse_button_at(x, y, true, false);
}

class GalleryRoad : public ::testing::Test {
protected:
    void SetUp() override {
        mouse_move(900, 500);
        std::filesystem::create_directories(sandbox_.screenshots());
        write_config(sandbox_, "FullScreen", 12, 0x53, sandbox_.screenshots());
        testing::write_flat_png(sandbox_.screenshots() / L"Zorvek_new.png", 640, 360, RED, 0);
        for (int i = 1; i < 4; ++i)
            testing::write_flat_png(sandbox_.screenshots() / (L"Zorvek_old" + std::to_wstring(i) + L".png"), 300, 200,
                                    BLUE, 10 * i);
        program_ = Program::start(sandbox_, {L"--background"});
        ASSERT_TRUE(program_.wait_ready());
        tab_ = program_.wait_window(SENTINEL_CLASS);
        ASSERT_NE(tab_, nullptr) << "no edge tab";
    }
    void TearDown() override {
        mouse_move(900, 500);
        if (program_.running()) program_.quit();
    }

    std::optional<PublishedSentinelState> tab_state() const { return read_sentinel_property(tab_); }
    bool tab_shows(SentinelMode mode, int target, std::chrono::milliseconds timeout = 3000ms) const {
        return wait_until(
            [&] {
                auto s = tab_state();
                return s && s->mode == mode && s->target_alpha == target;
            },
            timeout);
    }
    IPoint tab_centre() const {
        const IRect r = rect_of(tab_);
        return {r.left + 8, (r.top + r.bottom) / 2};
    }
    // Hovers the tab until it lights up, clicks it and waits for the slide-in to end.
    HWND open_gallery() {
        const IPoint at = tab_centre();
        mouse_move(at.x, at.y);
        if (!tab_shows(SentinelMode::Hover, 210)) return nullptr;
        click(at.x, at.y);
        HWND gallery = program_.wait_window(GALLERY_CLASS);
        if (!gallery) return nullptr;
        const int final_left = work_area().right - GALLERY_WIDTH;
        return wait_until([&] { return rect_of(gallery).left == final_left; }) ? gallery : nullptr;
    }
    bool gallery_closed() const {
        return wait_until([&] { return program_.find_window(GALLERY_CLASS) == nullptr; });
    }

    Sandbox sandbox_;
    Program program_;
    HWND tab_ = nullptr;
};

TEST_F(GalleryRoad, SnipHighlightsTheTabAndTheHotZoneLightsIt) {
    EXPECT_TRUE(tab_shows(SentinelMode::Hidden, 0));
    EXPECT_EQ(rect_of(tab_), sentinel_geometry(work_area()).window);
    TestWindow window({200, 150, 520, 390}, [](HDC, int, int) {});
    window.focus();
    press_keys({VK_LWIN, VK_SHIFT, 'S'});
    ASSERT_TRUE(wait_until([&] { return files_matching(sandbox_.screenshots(), L"Zorvek_2", L".png").size() == 1; },
                           10000ms))
        << "no snip was saved; the folder holds " << files_matching(sandbox_.screenshots(), L"", L".png").size();
    EXPECT_TRUE(tab_shows(SentinelMode::Highlight, 245));
    EXPECT_TRUE(wait_until([&] { return tab_state()->alpha == 245; }));
    // Three seconds later it fades out, unless the cursor is in the hot zone.
    EXPECT_TRUE(tab_shows(SentinelMode::Hidden, 0, 5000ms));
    const IPoint at = tab_centre();
    mouse_move(at.x - 6, at.y + 40);
    EXPECT_TRUE(tab_shows(SentinelMode::Hover, 210));
    EXPECT_TRUE(wait_until([&] { return tab_state()->alpha == 210; }));
    mouse_move(900, 500);
    EXPECT_TRUE(tab_shows(SentinelMode::Hidden, 0));
}

TEST_F(GalleryRoad, ClickOnTheTabSlidesTheGalleryInAndTheFrontItemOpensTheNewestSnip) {
    const HWND gallery = open_gallery();
    ASSERT_NE(gallery, nullptr) << "the gallery did not open and slide in";
    const IRect work = work_area();
    const IRect r = rect_of(gallery);
    EXPECT_EQ(r.width(), GALLERY_WIDTH);
    EXPECT_EQ(r.height(), int((work.bottom - work.top) * 0.7f));
    EXPECT_EQ(r.right, work.right);
    EXPECT_TRUE(IsWindowVisible(gallery));
    EXPECT_TRUE(tab_shows(SentinelMode::GalleryOpen, 245));

    // The front thumbnail sits at client x 282 on the tab's middle line.
    click(r.left + 282, tab_centre().y);
    const HWND editor = program_.wait_window(EDITOR_CLASS, 5000ms);
    ASSERT_NE(editor, nullptr) << "no editor opened";
    EXPECT_TRUE(gallery_closed());
    EXPECT_TRUE(tab_shows(SentinelMode::Hidden, 0));
    // The newest snip is the red one: the editor shows red and none of the blue ones.
    Sleep(300);
    const IRect shown = rect_of(editor);
    const Bitmap seen = grab_screen(shown);
    std::size_t red = 0, blue = 0;
    for (std::size_t i = 0; i + 3 < seen.pixels.size(); i += 4) {
        const std::uint8_t* p = &seen.pixels[i];
        red += p[2] > 0xC0 && p[1] < 0x40 && p[0] < 0x40;
        blue += p[0] > 0xC0 && p[1] < 0x40 && p[2] < 0x40;
    }
    EXPECT_GT(red, 1000u);
    EXPECT_EQ(blue, 0u);
}

TEST_F(GalleryRoad, ASnipTakenWhileTheGalleryIsOpenComesToItsFront) {
    // A green window in the middle of the screen, so the new snip's thumbnail is green there.
    TestWindow window({560, 240, 1360, 840}, [](HDC dc, int w, int h) {
        const RECT all{0, 0, w, h};
        HBRUSH green = CreateSolidBrush(RGB(20, 200, 40));
        FillRect(dc, &all, green);
        DeleteObject(green);
    });
    const HWND gallery = open_gallery();
    ASSERT_NE(gallery, nullptr);
    const IRect r = rect_of(gallery);
    const IPoint front{r.left + 282, tab_centre().y};
    mouse_move(900, 500);
    const auto front_colour = [&] {
        const Bitmap b = grab_screen({front.x, front.y, front.x + 1, front.y + 1});
        return std::vector<int>{b.pixels[2], b.pixels[1], b.pixels[0]};
    };
    EXPECT_EQ(front_colour(), (std::vector<int>{0xE0, 0x10, 0x10})) << "the newest file (red) in front";
    window.focus();
    press_keys({VK_LWIN, VK_SHIFT, 'S'});
    ASSERT_TRUE(wait_until([&] { return files_matching(sandbox_.screenshots(), L"Zorvek_2", L".png").size() == 1; },
                           10000ms));
    EXPECT_TRUE(wait_until([&] {
        const auto c = front_colour();
        return c[1] > 150 && c[0] < 80 && c[2] < 80;
    })) << "the new snip is not in front";
    EXPECT_EQ(program_.find_window(GALLERY_CLASS), gallery) << "the gallery stays open";
    EXPECT_EQ(rect_of(gallery), r);
}

TEST_F(GalleryRoad, EscAndAPressOutsideCloseItAPressInsideDoesNot) {
    ASSERT_NE(open_gallery(), nullptr);
    mouse_move(900, 500);  // off the tab, which would light up for the cursor again
    // Held across a few of the gallery's ticks, as a person's key press is.
    key_down(VK_ESCAPE);
    Sleep(80);
    key_up(VK_ESCAPE);
    EXPECT_TRUE(gallery_closed()) << "Esc did not close the gallery";
    EXPECT_TRUE(tab_shows(SentinelMode::Hidden, 0));

    const HWND gallery = open_gallery();
    ASSERT_NE(gallery, nullptr);
    const IRect r = rect_of(gallery);
    click(r.left + 100, r.top + 20);  // inside, left of the carousel
    Sleep(200);
    EXPECT_NE(program_.find_window(GALLERY_CLASS), nullptr) << "a press inside closed the gallery";
    click(300, 300);
    EXPECT_TRUE(gallery_closed()) << "a press outside did not close the gallery";
}

TEST_F(GalleryRoad, TrayToggleHidesTheTabAndClosesAnOpenGallery) {
    ASSERT_NE(open_gallery(), nullptr);
    ASSERT_TRUE(choose_tray_item(program_, TrayItem::RightEdgeGallery));
    EXPECT_TRUE(gallery_closed());
    EXPECT_TRUE(tab_shows(SentinelMode::Hidden, 0));
    EXPECT_TRUE(wait_until([&] { return read_file(sandbox_.config_file()).find("\"gallery_enabled\": false") !=
                                        std::string::npos; }));
    // Turned off, the tab stays dark under the cursor and its click opens nothing.
    EXPECT_TRUE(wait_until([&] { return tab_state()->alpha == 0; }));
    const IPoint at = tab_centre();
    mouse_move(at.x, at.y);
    Sleep(300);
    EXPECT_EQ(tab_state()->alpha, 0);
    click(at.x, at.y);
    Sleep(300);
    EXPECT_EQ(program_.find_window(GALLERY_CLASS), nullptr);

    ASSERT_TRUE(choose_tray_item(program_, TrayItem::RightEdgeGallery));
    EXPECT_NE(open_gallery(), nullptr) << "turned on again, the tab opens the gallery";
}

// A taskbar that moves after start changes the work area: the tab goes to
// the new middle of its right edge, and the gallery opens by it.
TEST(EdgeTab, FollowsAWorkAreaThatChangesAfterStart) {
    mouse_move(900, 500);
    Sandbox sandbox;
    std::filesystem::create_directories(sandbox.screenshots());
    write_config(sandbox, "FullScreen", 12, 0x53, sandbox.screenshots());
    testing::write_flat_png(sandbox.screenshots() / L"Zorvek_one.png", 640, 360, RED, 0);
    Program program = Program::start_exe(exe_dir() / L"zorvek_test.exe", sandbox, {L"--background"});
    ASSERT_TRUE(program.wait_ready());
    const HWND tab = program.wait_window(SENTINEL_CLASS);
    ASSERT_NE(tab, nullptr);
    const IRect before = work_area();
    EXPECT_EQ(rect_of(tab), sentinel_geometry(before).window);

    // The taskbar on the right, 60 pixels wide, and 40 pixels taken at the top.
    const IRect moved{0, 40, before.right - 60, before.bottom};
    const HWND setter = program.wait_window(L"ZorvekTestWorkArea");
    ASSERT_NE(setter, nullptr);
    PostMessageW(setter, WM_USER + 1, MAKEWPARAM(moved.left, moved.top), MAKELPARAM(moved.right, moved.bottom));
    EXPECT_TRUE(wait_until([&] { return rect_of(tab) == sentinel_geometry(moved).window; }))
        << "the tab stayed where the work area was";

    // Hovered there, it lights up; clicked, the gallery slides in beside the taskbar.
    const IRect r = rect_of(tab);
    const IPoint at{r.left + 8, (r.top + r.bottom) / 2};
    mouse_move(at.x, at.y);
    ASSERT_TRUE(wait_until([&] {
        auto s = read_sentinel_property(tab);
        return s && s->mode == SentinelMode::Hover;
    }));
    click(at.x, at.y);
    const HWND gallery = program.wait_window(GALLERY_CLASS);
    ASSERT_NE(gallery, nullptr);
    EXPECT_TRUE(wait_until([&] { return rect_of(gallery).right == moved.right; }));
    EXPECT_EQ(rect_of(gallery).top, place_gallery(moved, r).y);
    mouse_move(900, 500);
    EXPECT_EQ(program.quit(), std::optional<DWORD>(0));
}

}  // namespace
}  // namespace zorvek::e2e
