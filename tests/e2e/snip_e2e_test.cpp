/*
 * Runs the real program in a sandbox, presses its hotkey or hands it an image path, and checks the
 * PNG files, clipboard image, editor windows and message boxes that result. Settings are written
 * before the program starts, then input is sent and the outcome is polled with a time limit,
 * because the program works in its own process. Keyboard, foreground window, screen and clipboard
 * belong to the whole desktop, so these tests must not run side by side. A window painted in known
 * colours ties pixels of the snip to screen positions.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "driver_win.hpp"
#include "png_reader.hpp"
#include "save.hpp"

namespace zorvek::e2e {
namespace {

// Windows uses the upper-case ASCII code as the virtual-key code of a letter, so this is 0x53, the
// same number the tests store as hotkey_key.
constexpr WORD VK_S_KEY = 'S';
// Left, top, right, bottom: 320 x 240 pixels, split into quadrants at x = 360 and y = 270. The
// colour checks sample 10 pixels inside each corner, so moving this rectangle means moving those
// points too.
const Rect PATTERN_RECT{200, 150, 520, 390};

// A 16 x 8 baseline JPEG of one flat colour, as the system's encoder writes it.
const unsigned char TINY_JPEG[] = {
    0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 0x4A, 0x46, 0x49, 0x46, 0x00, 0x01, 0x01, 0x00, 0x00, 0x01,
    0x00, 0x01, 0x00, 0x00, 0xFF, 0xDB, 0x00, 0x43, 0x00, 0x08, 0x06, 0x06, 0x07, 0x06, 0x05, 0x08,
    0x07, 0x07, 0x07, 0x09, 0x09, 0x08, 0x0A, 0x0C, 0x14, 0x0D, 0x0C, 0x0B, 0x0B, 0x0C, 0x19, 0x12,
    0x13, 0x0F, 0x14, 0x1D, 0x1A, 0x1F, 0x1E, 0x1D, 0x1A, 0x1C, 0x1C, 0x20, 0x24, 0x2E, 0x27, 0x20,
    0x22, 0x2C, 0x23, 0x1C, 0x1C, 0x28, 0x37, 0x29, 0x2C, 0x30, 0x31, 0x34, 0x34, 0x34, 0x1F, 0x27,
    0x39, 0x3D, 0x38, 0x32, 0x3C, 0x2E, 0x33, 0x34, 0x32, 0xFF, 0xDB, 0x00, 0x43, 0x01, 0x08, 0x09,
    0x09, 0x0C, 0x0B, 0x0C, 0x18, 0x0D, 0x0D, 0x18, 0x32, 0x21, 0x1C, 0x21, 0x32, 0x32, 0x32, 0x32,
    0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32,
    0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32,
    0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0xFF, 0xC0,
    0x00, 0x11, 0x08, 0x00, 0x08, 0x00, 0x10, 0x03, 0x01, 0x22, 0x00, 0x02, 0x11, 0x01, 0x03, 0x11,
    0x01, 0xFF, 0xC4, 0x00, 0x1F, 0x00, 0x00, 0x01, 0x05, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09,
    0x0A, 0x0B, 0xFF, 0xC4, 0x00, 0xB5, 0x10, 0x00, 0x02, 0x01, 0x03, 0x03, 0x02, 0x04, 0x03, 0x05,
    0x05, 0x04, 0x04, 0x00, 0x00, 0x01, 0x7D, 0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21,
    0x31, 0x41, 0x06, 0x13, 0x51, 0x61, 0x07, 0x22, 0x71, 0x14, 0x32, 0x81, 0x91, 0xA1, 0x08, 0x23,
    0x42, 0xB1, 0xC1, 0x15, 0x52, 0xD1, 0xF0, 0x24, 0x33, 0x62, 0x72, 0x82, 0x09, 0x0A, 0x16, 0x17,
    0x18, 0x19, 0x1A, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2A, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3A,
    0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4A, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5A,
    0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6A, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7A,
    0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8A, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99,
    0x9A, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7,
    0xB8, 0xB9, 0xBA, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xCA, 0xD2, 0xD3, 0xD4, 0xD5,
    0xD6, 0xD7, 0xD8, 0xD9, 0xDA, 0xE1, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9, 0xEA, 0xF1,
    0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0xFA, 0xFF, 0xC4, 0x00, 0x1F, 0x01, 0x00, 0x03,
    0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01,
    0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0xFF, 0xC4, 0x00, 0xB5, 0x11, 0x00,
    0x02, 0x01, 0x02, 0x04, 0x04, 0x03, 0x04, 0x07, 0x05, 0x04, 0x04, 0x00, 0x01, 0x02, 0x77, 0x00,
    0x01, 0x02, 0x03, 0x11, 0x04, 0x05, 0x21, 0x31, 0x06, 0x12, 0x41, 0x51, 0x07, 0x61, 0x71, 0x13,
    0x22, 0x32, 0x81, 0x08, 0x14, 0x42, 0x91, 0xA1, 0xB1, 0xC1, 0x09, 0x23, 0x33, 0x52, 0xF0, 0x15,
    0x62, 0x72, 0xD1, 0x0A, 0x16, 0x24, 0x34, 0xE1, 0x25, 0xF1, 0x17, 0x18, 0x19, 0x1A, 0x26, 0x27,
    0x28, 0x29, 0x2A, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3A, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49,
    0x4A, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5A, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69,
    0x6A, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7A, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88,
    0x89, 0x8A, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9A, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6,
    0xA7, 0xA8, 0xA9, 0xAA, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7, 0xB8, 0xB9, 0xBA, 0xC2, 0xC3, 0xC4,
    0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xCA, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xD8, 0xD9, 0xDA, 0xE2,
    0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9, 0xEA, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9,
    0xFA, 0xFF, 0xDA, 0x00, 0x0C, 0x03, 0x01, 0x00, 0x02, 0x11, 0x03, 0x11, 0x00, 0x3F, 0x00, 0x9E,
    0x8A, 0x28, 0xAF, 0x8A, 0x3E, 0xBC, 0xFF, 0xD9,
};

// Quotes a path for JSON by putting a backslash before each backslash or quote: C:\a becomes
// "C:\\a". Each wide character is cut down to one char, so the text must be plain ASCII without
// control characters.
std::string json_string(const std::wstring& text) {
    std::string out = "\"";
    for (wchar_t c : text) {
        if (c == L'\\' || c == L'"') out += '\\';
        out += char(c);
    }
    return out + "\"";
}

// Must run before Program::start for the stored shortcut to count at start-up. The numbers are
// written in decimal: modifiers 12 is Win (8) plus Shift (4), and key 0x53 lands in the file as
// 83.
void write_config(const Sandbox& sandbox, const char* mode, uint32_t modifiers, uint32_t key,
                  const std::filesystem::path& folder) {
    write_file(sandbox.config_file(), std::string("{\n  \"capture_mode\": \"") + mode +
                                          "\",\n  \"hotkey_modifiers\": " + std::to_string(modifiers) +
                                          ",\n  \"hotkey_key\": " + std::to_string(key) +
                                          ",\n  \"screenshots_dir\": " + json_string(folder.wstring()) + "\n}");
}

// Four quadrants of known colours, so the snip shows where the window was.
void paint_pattern(HDC dc, int w, int h) {
    // The order is top left, top right, bottom left, bottom right, and the pixel checks of the
    // full-screen test rely on it.
    const COLORREF colours[4] = {RGB(220, 30, 40), RGB(30, 160, 60), RGB(40, 60, 210), RGB(240, 200, 20)};
    for (int q = 0; q < 4; ++q) {
        // The lowest bit of q picks the column and the next one the row. With w = 320 and h = 240,
        // q = 1 gives {160, 0, 320, 120}. The far edges use w and h themselves, so an odd size
        // leaves no unpainted strip.
        RECT r{q % 2 ? w / 2 : 0, q / 2 ? h / 2 : 0, q % 2 ? w : w / 2, q / 2 ? h : h / 2};
        // A brush is a GDI object that lives until it is deleted, and painting can happen many
        // times, so each one is freed right after its fill.
        HBRUSH b = CreateSolidBrush(colours[q]);
        FillRect(dc, &r, b);
        DeleteObject(b);
    }
}

// Looks only in the sandbox's own screenshots folder, so a test sees its snips here only if the
// configuration names that folder.
std::vector<std::filesystem::path> snips(const Sandbox& sandbox) {
    return files_matching(sandbox.screenshots(), L"Zorvek_", L".png");
}

// An RGB triple of the decoded PNG at screen point (x, y) of a snip at the origin.
std::vector<int> png_rgb(const testing::DecodedPng& png, int x, int y) {
    // Rows follow each other without padding, 4 bytes a pixel: in an image 1920 wide, (210, 160)
    // starts at byte (160 * 1920 + 210) * 4 = 1229640. The cast comes before the multiplication to
    // keep it in size_t. The point must lie inside the image, as nothing checks it.
    const uint8_t* p = &png.rgba[(size_t(y) * png.width + x) * 4];
    return {p[0], p[1], p[2]};
}

// Several key-downs with a single key-up are what a held key sends. The modifiers go down first
// and come up last, so S is at no time down without them.
void press_shortcut_with_repeats(int repeats) {
    key_down(VK_LWIN);
    key_down(VK_SHIFT);
    for (int i = 0; i < repeats; ++i) key_down(VK_S_KEY);
    key_up(VK_S_KEY);
    key_up(VK_SHIFT);
    key_up(VK_LWIN);
}

// Takes one snip through the hotkey and compares three views of it: the screen as painted, the
// saved PNG and the clipboard image.
TEST(SnipRoad, FullScreenHotkeyDeliversOneSnipToFileAndClipboard) {
    Sandbox sandbox;
    write_config(sandbox, "FullScreen", 12, 0x53, sandbox.screenshots());
    Program program = Program::start(sandbox, {L"--background"});
    // The hotkey can only work once the program has registered it, so no key is sent before this.
    ASSERT_TRUE(program.wait_ready());
    TestWindow window(PATTERN_RECT, paint_pattern);
    window.focus();
    mouse_move(300, 300);

    // Held with auto-repeat: one snip, and the focused window sees no S.
    press_shortcut_with_repeats(6);
    // The first wait returns as soon as a file appears. The next one is meant to run out: it
    // spends its full 1.5 seconds watching for a second file.
    ASSERT_TRUE(wait_until([&] { return !snips(sandbox).empty(); }, 10000ms)) << "no PNG was written";
    EXPECT_FALSE(wait_until([&] { return snips(sandbox).size() > 1; }, 1500ms)) << "more than one snip";

    const auto files = snips(sandbox);
    // Fatal on purpose, since files[0] is read next.
    ASSERT_EQ(files.size(), 1u);
    auto png = testing::read_png([&] {
        const std::string bytes = read_file(files[0]);
        return std::vector<uint8_t>(bytes.begin(), bytes.end());
    }());
    ASSERT_EQ(png.error, "");
    // The primary screen starts at (0, 0), so a snip of exactly this size has the same coordinates
    // as the screen, and the samples below can use screen points directly.
    EXPECT_EQ(png.width, uint32_t(GetSystemMetrics(SM_CXSCREEN)));
    EXPECT_EQ(png.height, uint32_t(GetSystemMetrics(SM_CYSCREEN)));
    // Window corner (200, 150) plus 10 each way, which is the top left quadrant; the other three
    // points mirror it.
    EXPECT_EQ(png_rgb(png, 210, 160), (std::vector<int>{220, 30, 40}));
    EXPECT_EQ(png_rgb(png, 510, 160), (std::vector<int>{30, 160, 60}));
    EXPECT_EQ(png_rgb(png, 210, 380), (std::vector<int>{40, 60, 210}));
    EXPECT_EQ(png_rgb(png, 510, 380), (std::vector<int>{240, 200, 20}));

    auto clip = clipboard_image();
    ASSERT_TRUE(clip) << "no image on the clipboard";
    // Equal sizes must be certain before the loop, which indexes both buffers with the PNG's width
    // and height.
    ASSERT_EQ(clip->width, png.width);
    ASSERT_EQ(clip->height, png.height);
    // Clipboard pixels are stored blue first and PNG pixels red first, so channel c is compared
    // with 2 - c: clipboard byte 0 with PNG byte 2. The fourth byte is left out. Differences are
    // counted so that a mismatch gives one message and not one for each pixel.
    size_t differing = 0;
    for (size_t i = 0; i < size_t(png.width) * png.height; ++i)
        for (int c = 0; c < 3; ++c)
            if (clip->pixels[i * 4 + c] != png.rgba[i * 4 + 2 - c]) ++differing;
    EXPECT_EQ(differing, 0u) << "the clipboard image differs from the PNG";

    for (WORD k : window.keys_seen()) EXPECT_NE(k, VK_S_KEY) << "the shortcut's key reached the focused window";

    // The same letter with an extra modifier is not the shortcut: it reaches the window.
    press_keys({VK_LWIN, VK_SHIFT, VK_CONTROL, VK_S_KEY});
    // Injected keys arrive at the window some time later, hence the poll.
    EXPECT_TRUE(wait_until([&] {
        for (WORD k : window.keys_seen())
            if (k == VK_S_KEY) return true;
        return false;
    })) << "Win+Ctrl+Shift+S was swallowed";
    // The count is still the one from the first press, so the wider combination took no snip.
    EXPECT_EQ(snips(sandbox).size(), 1u);
    // Comparing with a filled optional fails both for a non-zero exit code and for no exit code.
    EXPECT_EQ(program.quit(), std::optional<DWORD>(0));
}

// Keeps the main thread in a warning box, presses the shortcut twice, and expects the first grab
// to be saved after the box closes while the second press is dropped.
TEST(SnipRoad, PressWhileTheMainThreadIsBusyStartsOneSnip) {
    Sandbox sandbox;
    write_config(sandbox, "FullScreen", 12, 0x53, sandbox.screenshots());
    const auto broken = sandbox.root() / L"broken.png";
    // The name says PNG but the content cannot be decoded, which is what brings up the warning
    // box.
    write_file(broken, "not a png at all");
    Program program = Program::start(sandbox, {L"--edit", broken.wstring()});
    // The warning box holds the main thread in its own modal loop.
    auto box = wait_message_box(program.pid(), 10000ms);
    ASSERT_TRUE(box);
    // Two complete presses with a release between them, unlike the auto-repeat of the test above.
    press_shortcut_with_repeats(1);
    press_shortcut_with_repeats(1);
    // Give the worker time to grab; nothing can be saved while the box is open.
    EXPECT_FALSE(wait_until([&] { return !snips(sandbox).empty(); }, 1000ms));
    // From here the main thread can go on and save the grab that has been waiting. The box has to
    // be closed before the next wait, or that wait could only time out.
    dismiss_message_box(*box);
    ASSERT_TRUE(wait_until([&] { return !snips(sandbox).empty(); }, 10000ms)) << "the waiting grab was lost";
    EXPECT_FALSE(wait_until([&] { return snips(sandbox).size() > 1; }, 1500ms)) << "the second press made a snip";
    EXPECT_EQ(program.quit(), std::optional<DWORD>(0));
}

// One program stays open for the whole test. Each later file is given to a second process that
// ends with code 0, and the window is then looked for in the first one, so the path must have been
// passed across.
TEST(SnipRoad, EditOpensImagesOrExplainsWhyNot) {
    Sandbox sandbox;
    const auto png_path = sandbox.root() / L"pic.png";
    {
        // 7 x 5 pixels of 4 bytes, 140 bytes in all. The width differs from the JPEG's 16, which
        // lets the window title tell the two images apart.
        std::vector<uint8_t> rgba(7 * 5 * 4, 200);
        std::vector<uint8_t> file;
        // The encoder's result converts to true on an error, so success is the false case.
        ASSERT_FALSE(encode_png_to(7, 5, rgba, file));
        write_file(png_path, std::string(file.begin(), file.end()));
    }
    const auto jpeg_path = sandbox.root() / L"photo.jpg";
    // The length is given explicitly because the array contains zero bytes, and a string built
    // from the pointer alone would end at the first.
    write_file(jpeg_path, std::string(reinterpret_cast<const char*>(TINY_JPEG), sizeof TINY_JPEG));
    const auto broken = sandbox.root() / L"broken.jpg";
    // Begins with the same three bytes as the real JPEG above, so looking at the signature is not
    // enough to reject it.
    write_file(broken, "\xFF\xD8\xFF garbage");
    const auto missing = sandbox.root() / L"missing.png";

    Program program = Program::start(sandbox, {L"--edit", png_path.wstring()});
    HWND editor = program.wait_window(L"ZorvekEditor", 10000ms);
    ASSERT_NE(editor, nullptr);
    EXPECT_NE(window_text(editor).find(L"7"), std::wstring::npos) << "title: " << window_text(editor);
    PostMessageW(editor, WM_CLOSE, 0, 0);
    // Posting WM_CLOSE does not wait for it to be handled. The old editor must be gone first, or
    // the next wait_window could find it instead of the new one.
    ASSERT_TRUE(wait_until([&] { return program.find_window(L"ZorvekEditor") == nullptr; }));

    ASSERT_EQ(run_to_exit(sandbox, {L"--edit", jpeg_path.wstring()}), std::optional<DWORD>(0));
    editor = program.wait_window(L"ZorvekEditor", 10000ms);
    ASSERT_NE(editor, nullptr);
    EXPECT_NE(window_text(editor).find(L"16"), std::wstring::npos) << "title: " << window_text(editor);
    PostMessageW(editor, WM_CLOSE, 0, 0);
    ASSERT_TRUE(wait_until([&] { return program.find_window(L"ZorvekEditor") == nullptr; }));

    // One file that exists but cannot be decoded and one that was never created; both must give
    // the same kind of message.
    for (const auto& bad : {broken, missing}) {
        ASSERT_EQ(run_to_exit(sandbox, {L"--edit", bad.wstring()}), std::optional<DWORD>(0));
        auto box = wait_message_box(program.pid(), 10000ms);
        ASSERT_TRUE(box) << bad.string();
        EXPECT_EQ(box->caption, L"Zorvek Hotkey");
        // rfind with position 0 can only match at the very start, so this is a prefix check. The
        // reason after the colon is left open.
        EXPECT_EQ(box->text.rfind(L"Could not open " + bad.wstring() + L": ", 0), 0u) << box->text;
        dismiss_message_box(*box);
        EXPECT_EQ(program.find_window(L"ZorvekEditor"), nullptr);
    }
    EXPECT_TRUE(program.running());
    EXPECT_EQ(program.quit(), std::optional<DWORD>(0));
}

// Modifier 8 with key 0x4C is Win+L, which the program refuses. It ends by itself once the box is
// dismissed, so the test waits for the exit and does not ask for it.
TEST(SnipRoad, RejectedStoredShortcutEndsStartUpWithTheWarning) {
    Sandbox sandbox;
    write_config(sandbox, "FullScreen", 8, 0x4C, sandbox.screenshots());
    Program program = Program::start(sandbox, {L"--background"});
    auto box = wait_message_box(program.pid(), 10000ms);
    ASSERT_TRUE(box);
    EXPECT_EQ(box->caption, L"Zorvek Hotkey");
    EXPECT_NE(box->text.find(L"Win+L is reserved for locking Windows."), std::wstring::npos) << box->text;
    dismiss_message_box(*box);
    EXPECT_EQ(program.wait_exit(), std::optional<DWORD>(0));
}

// Saving fails here, yet the copy to the clipboard must still happen and the program must keep
// running.
TEST(SnipRoad, UnusableScreenshotsFolderStillCopiesTheSnip) {
    Sandbox sandbox;
    const auto file_in_the_way = sandbox.root() / L"a-file";
    // An ordinary file sits at the configured path, so no folder can be created or used there.
    write_file(file_in_the_way, "x");
    write_config(sandbox, "FullScreen", 12, 0x53, file_in_the_way);
    Program program = Program::start(sandbox, {L"--background"});
    ASSERT_TRUE(program.wait_ready());
    // An image left by an earlier test would satisfy the wait below at once. Emptying needs the
    // clipboard open, and it must be closed again before the program can put its image there.
    OpenClipboard(nullptr);
    EmptyClipboard();
    CloseClipboard();
    press_shortcut_with_repeats(1);
    EXPECT_TRUE(wait_until([] { return clipboard_image().has_value(); }, 10000ms)) << "nothing reached the clipboard";
    EXPECT_TRUE(program.running());
    // The file in the way must not have been overwritten or replaced by a folder.
    EXPECT_EQ(read_file(file_in_the_way), "x");
    EXPECT_EQ(program.quit(), std::optional<DWORD>(0));
}

}  // namespace
}  // namespace zorvek::e2e
