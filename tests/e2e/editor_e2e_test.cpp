// The editor window from outside: `--edit` opens a `ZorvekEditor` of the size
// the size rule gives, the frame answers hit tests where the chrome lies, the
// tray switches its layout, closing writes the clamped settings, a second
// `--edit` waits for the open editor to close, and Quit ends the program at
// once while the editor's OCR engine is still loading.
#include <windows.h>

#include <gtest/gtest.h>
#include <tlhelp32.h>

#include <string>

#include "driver_win.hpp"
#include "editor/chrome/chrome_layout.hpp"
#include "editor/editor_window.hpp"
#include "capture/save.hpp"
#include "tray_menu_driver_win.hpp"

namespace zorvek::e2e {
namespace {

constexpr const wchar_t* EDITOR = L"ZorvekEditor";

std::filesystem::path write_png(const Sandbox& sandbox, const wchar_t* name, std::uint32_t w, std::uint32_t h) {
    std::vector<std::uint8_t> rgba(std::size_t(w) * h * 4);
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
        rgba[i] = 40;
        rgba[i + 1] = 160;
        rgba[i + 2] = 90;
        rgba[i + 3] = 255;
    }
    std::vector<std::uint8_t> file;
    EXPECT_FALSE(encode_png_to(w, h, rgba, file));
    const auto path = sandbox.root() / name;
    write_file(path, std::string(file.begin(), file.end()));
    return path;
}

// Settings with editor values outside their ranges, in a spelling the reader
// must map (MONO is the Mono row).
void write_editor_config(const Sandbox& sandbox, const char* layout) {
    write_file(sandbox.config_file(),
               std::string("{\n  \"capture_mode\": \"SelectArea\",\n  \"hotkey_modifiers\": 12,\n"
                           "  \"hotkey_key\": 83,\n  \"screenshots_dir\": \"C:\\\\Zorvek\",\n"
                           "  \"editor_color\": 1193046,\n  \"editor_width\": 45,\n  \"editor_font_size\": 500,\n"
                           "  \"editor_font\": \"MONO\",\n  \"editor_bold\": true,\n  \"recent_colors\": [255],\n"
                           "  \"editor_layout\": \"") +
                   layout + "\"\n}");
}

IRect primary_work_area() {
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    GetMonitorInfoW(MonitorFromPoint({0, 0}, MONITOR_DEFAULTTOPRIMARY), &info);
    return {info.rcWork.left, info.rcWork.top, info.rcWork.right, info.rcWork.bottom};
}

// Whether process `pid` has loaded the DLL `name`.
bool has_module(DWORD pid, const wchar_t* name) {
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, pid);
    if (snapshot == INVALID_HANDLE_VALUE) return false;
    MODULEENTRY32W entry{};
    entry.dwSize = sizeof entry;
    bool found = false;
    for (BOOL more = Module32FirstW(snapshot, &entry); more && !found; more = Module32NextW(snapshot, &entry))
        found = _wcsicmp(entry.szModule, name) == 0;
    CloseHandle(snapshot);
    return found;
}

IRect window_rect(HWND window) {
    RECT r{};
    GetWindowRect(window, &r);
    return {r.left, r.top, r.right, r.bottom};
}

class EditorWindowE2e : public ::testing::Test {
protected:
    void start(const char* layout, const std::vector<std::wstring>& args) {
        write_editor_config(sandbox_, layout);
        // The window opens on the monitor under the cursor: keep it on the primary one.
        mouse_move(200, 200);
        program_ = Program::start(sandbox_, args);
        ASSERT_TRUE(program_.wait_ready());
    }
    void TearDown() override {
        if (program_.running()) EXPECT_EQ(program_.quit(), std::optional<DWORD>(0));
    }
    LRESULT hit(HWND editor, int x, int y) {
        const IRect r = window_rect(editor);
        return SendMessageW(editor, WM_NCHITTEST, 0, MAKELPARAM(r.left + x, r.top + y));
    }

    Sandbox sandbox_;
    Program program_;
};

TEST_F(EditorWindowE2e, EditOpensTheWindowTheSizeRuleGivesAndItsFrameAnswersByTheLayout) {
    const auto image = write_png(sandbox_, L"wide.png", 500, 300);
    start("top_unified", {L"--edit", image.wstring()});
    const HWND editor = program_.wait_window(EDITOR, 10000ms);
    ASSERT_NE(editor, nullptr);
    const IRect expected = editor_window_rect(500, 300, 96, primary_work_area(), false);
    EXPECT_EQ(window_rect(editor), expected);
    EXPECT_EQ(expected.width(), 680) << "500 + 160 is below the smallest width";
    EXPECT_EQ(expected.height(), 300 + 120 + 144);
    EXPECT_EQ(window_text(editor), L"Zorvek");
    RECT client{};
    GetClientRect(editor, &client);
    EXPECT_EQ(client.right, expected.width()) << "the whole window is client area";
    EXPECT_EQ(client.bottom, expected.height());

    const ChromeLayout layout = layout_chrome(expected.width(), expected.height(), chrome_metrics_for_dpi(96), false);
    const auto centre = [&](ChromeButton b) {
        const IRect r = *button_rect(layout, b);
        return IPoint{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    };
    struct Case {
        const char* what;
        IPoint at;
        LRESULT expected;
    };
    const int w = expected.width(), h = expected.height();
    const Case cases[] = {
        {"title bar", {200, 20}, HTCAPTION},
        {"maximise", centre(ChromeButton::Maximise), HTMAXBUTTON},
        {"close", centre(ChromeButton::Close), HTCLIENT},
        {"Save", centre(ChromeButton::Save), HTCLIENT},
        {"a tool", centre(ChromeButton::Pen), HTCLIENT},
        {"canvas", {w / 2, h / 2}, HTCLIENT},
        {"left border", {1, h / 2}, HTLEFT},
        {"right border", {w - 2, h / 2}, HTRIGHT},
        {"top border", {w / 3, 1}, HTTOP},
        {"bottom border", {w / 2, h - 2}, HTBOTTOM},
        {"bottom-right corner", {w - 1, h - 1}, HTBOTTOMRIGHT},
    };
    for (const Case& c : cases) EXPECT_EQ(hit(editor, c.at.x, c.at.y), c.expected) << c.what;
}

TEST_F(EditorWindowE2e, TheTrayLayoutCommandSwitchesTheOpenEditor) {
    const auto image = write_png(sandbox_, L"shot.png", 400, 260);
    const IRect r = editor_window_rect(400, 260, 96, primary_work_area(), false);
    const ChromeMetrics m = chrome_metrics_for_dpi(96);
    // A strip across the toolbar row, right of the tool strip: toolbar colour
    // in top_unified, canvas in bottom_dock.
    const int row_y = r.top + m.title_height + m.toolbar_height / 2;
    const auto row = [&] { return grab_screen({r.left + 8, row_y, r.left + 40, row_y + 1}).pixels; };
    // What shows there before the editor paints: on a busy machine its window
    // stays unpainted for over a second, and that is no reference.
    const auto unpainted = row();
    start("top_unified", {L"--edit", image.wstring()});
    const HWND editor = program_.wait_window(EDITOR, 10000ms);
    ASSERT_NE(editor, nullptr);
    ASSERT_EQ(window_rect(editor), r);
    ASSERT_TRUE(wait_until([&] { return row() != unpainted; }, 10000ms)) << "the editor never painted its toolbar row";
    // The row as the editor settles: the first paint, then what the image's text recognition
    // changes when it ends; compared only once two grabs half a second apart agree.
    auto before = row();
    for (int k = 0; k < 20; ++k) {
        Sleep(500);
        auto now = row();
        if (now == before) break;
        before = std::move(now);
    }

    ASSERT_TRUE(choose_tray_item(program_, TrayItem::LayoutBottomDock));
    EXPECT_TRUE(wait_until([&] { return row() != before; })) << "the toolbar row stayed";
    EXPECT_TRUE(wait_until([&] {
        return read_file(sandbox_.config_file()).find("\"editor_layout\": \"bottom_dock\"") != std::string::npos;
    }));
    ASSERT_TRUE(choose_tray_item(program_, TrayItem::LayoutTopUnified));
    EXPECT_TRUE(wait_until([&] { return row() == before; })) << "the toolbar row did not come back";
}

TEST_F(EditorWindowE2e, ClosingWritesTheClampedEditorSettings) {
    const auto image = write_png(sandbox_, L"shot.png", 64, 64);
    start("bottom_dock", {L"--edit", image.wstring()});
    const HWND editor = program_.wait_window(EDITOR, 10000ms);
    ASSERT_NE(editor, nullptr);
    const IRect expected = editor_window_rect(64, 64, 96, primary_work_area(), true);
    EXPECT_EQ(window_rect(editor), expected) << "the dock layout's window is 32 px taller";
    PostMessageW(editor, WM_CLOSE, 0, 0);
    ASSERT_TRUE(wait_until([&] { return program_.find_window(EDITOR) == nullptr; }));
    std::string saved;
    ASSERT_TRUE(wait_until([&] {
        saved = read_file(sandbox_.config_file());
        return saved.find("\"editor_width\": 30") != std::string::npos;
    })) << saved;
    for (const char* part : {"\"editor_font_size\": 120", "\"editor_font\": \"Mono\"", "\"editor_bold\": true",
                             "\"editor_color\": 1193046", "\"editor_layout\": \"bottom_dock\""})
        EXPECT_NE(saved.find(part), std::string::npos) << part << " in\n" << saved;
}

TEST_F(EditorWindowE2e, ASecondEditWaitsForTheOpenEditorAndOpensWhenItCloses) {
    const auto first_image = write_png(sandbox_, L"first.png", 500, 300);
    const auto second_image = write_png(sandbox_, L"second.png", 300, 600);
    start("top_unified", {L"--edit", first_image.wstring()});
    const HWND first = program_.wait_window(EDITOR, 10000ms);
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(run_to_exit(sandbox_, {L"--edit", second_image.wstring()}), std::optional<DWORD>(0));
    Sleep(500);
    EXPECT_EQ(program_.find_window(EDITOR), first) << "the second image must wait";
    EXPECT_EQ(window_rect(first), editor_window_rect(500, 300, 96, primary_work_area(), false));

    PostMessageW(first, WM_CLOSE, 0, 0);
    const IRect second = editor_window_rect(300, 600, 96, primary_work_area(), false);
    EXPECT_TRUE(wait_until([&] {
        const HWND editor = program_.find_window(EDITOR);
        return editor != nullptr && window_rect(editor) == second;
    }, 10000ms)) << "the waiting image did not open in a window of its size";
}

// Opening an image starts reading its text on a thread of its own, which
// loads the runtime and then builds the OCR sessions for a second or two,
// busy allocating all the while. Quit in that time must still end the
// process with code 0; each round quits at another moment of the building.
TEST_F(EditorWindowE2e, QuitWhileTheOcrEngineLoadsEndsTheProcessWithCodeZero) {
    const auto image = write_png(sandbox_, L"shot.png", 400, 260);
    for (int round = 0; round < 5; ++round) {
        start("top_unified", {L"--edit", image.wstring()});
        ASSERT_NE(program_.wait_window(EDITOR, 10000ms), nullptr) << "round " << round;
        ASSERT_TRUE(wait_until([&] { return has_module(program_.pid(), L"onnxruntime.dll"); }, 10000ms))
            << "round " << round << ": the editor did not start loading the OCR runtime";
        Sleep(round * 400);
        ASSERT_EQ(program_.quit(), std::optional<DWORD>(0)) << "round " << round;
    }
}

}  // namespace
}  // namespace zorvek::e2e
