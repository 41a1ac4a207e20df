// The editor window under Wine, driven by messages: opening and its failure,
// replies of the OCR worker (real and forged), the pointer history of pen
// strokes, non-client hit testing and the maximise button, the layout switch,
// a DPI change, minimising, typing through the main loop's translation, and
// the settings handed back on close.
#include <gtest/gtest.h>

#include <windows.h>
#include <ole2.h>

#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "shell/app_win.hpp"
#include "editor/editor_window_win.hpp"
#include "editor/model/pen.hpp"
#include "editor/mouse_points_win.hpp"
#include "editor/textsel/text_layer.hpp"
#include "editor/view.hpp"
#include "editor_fixtures.hpp"
#include "editor_ocr_worker.hpp"
#include "shell/editor_win.hpp"
#include "gdiplus_session_win.hpp"
#include "library_files_win.hpp"
#include "test_files.hpp"

namespace zorvek {
namespace {

int g_released_replies = 0;
void release_reply(const void* reply) {
    ++g_released_replies;
    delete static_cast<const EditorOcrReply*>(reply);
}

Bitmap grey_image(std::uint32_t w, std::uint32_t h) { return Bitmap{std::vector<std::uint8_t>(4 * w * h, 128), w, h, 0, 0}; }

// Pumps this thread's messages until `done` holds (at most two seconds).
bool pump_until(const std::function<bool()>& done) {
    const DWORD start = GetTickCount();
    while (!done()) {
        if (GetTickCount() - start > 2000) return false;
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) dispatch_main_thread_message(msg);
        Sleep(5);
    }
    return true;
}

class EditorWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        test_support::ensure_gdiplus();
        OleInitialize(nullptr);  // image files are decoded through COM
        take_pending_editor_settings();
        hooks_.start_ocr_thread = [this](std::shared_ptr<const Bitmap>, std::uint64_t id, HWND) {
            ocr_requests_.push_back(id);
            return ocr_thread_starts_;
        };
        hooks_.error_box = [this](HWND, const std::wstring& text) { boxes_.push_back(text); };
        set_editor_window_hooks(hooks_);
        config_ = default_config(std::string("C:\\users\\test"));
    }
    void TearDown() override {
        if (HWND editor = open_editor_hwnd()) DestroyWindow(editor);
        set_editor_window_hooks({});
        OleUninitialize();
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        }
    }
    HWND open(std::uint32_t w = 300, std::uint32_t h = 200) { return open_editor(new Bitmap(grey_image(w, h)), config_); }
    void use_hooks() { set_editor_window_hooks(hooks_); }

    testing::MainMessageRecorder main_loop_;
    Config config_;
    EditorWindowHooks hooks_;
    std::vector<std::uint64_t> ocr_requests_;
    bool ocr_thread_starts_ = true;
    std::vector<std::wstring> boxes_;
};

TEST_F(EditorWindowTest, OnlyRecordedRepliesOfTheAwaitedRequestAreReadAndEveryRecordedOneIsFreed) {
    const HWND editor = open();
    ASSERT_NE(editor, nullptr);
    ASSERT_EQ(ocr_requests_.size(), 1u);
    const std::uint64_t awaited = ocr_requests_[0];
    ASSERT_EQ(open_editor_state()->text_layer.text_state, TextState::Reading);
    const std::size_t outstanding_before = ocr_reply_registry().outstanding();

    // A forged post naming memory the editor never handed out: a reply on
    // this test's stack, with the awaited id. It must be neither read nor freed.
    EditorOcrReply forged{OcrOutcome(OcrResult{}), awaited};
    SendMessageW(editor, WM_EDITOR_OCR_RESULT, 0, reinterpret_cast<LPARAM>(&forged));
    SendMessageW(editor, WM_EDITOR_OCR_RESULT, 0, 12345);
    SendMessageW(editor, WM_EDITOR_OCR_RESULT, 0, 0);
    EXPECT_EQ(open_editor_state()->text_layer.text_state, TextState::Reading);

    // A recorded reply of an older request: freed, and the layer stays as it is.
    auto* stale = new EditorOcrReply{OcrOutcome(std::string("stale")), awaited - 1};
    const auto target = reinterpret_cast<std::uintptr_t>(editor);
    ASSERT_TRUE(ocr_reply_registry().record(stale, stale->request_id, target, release_reply));
    SendMessageW(editor, WM_EDITOR_OCR_RESULT, 0, reinterpret_cast<LPARAM>(stale));
    EXPECT_EQ(open_editor_state()->text_layer.text_state, TextState::Reading);

    // The awaited reply: read, and freed.
    OcrResult result;
    result.chars.push_back(OcrChar{10, 10, 20, 22, 0, 0, 0, 'a'});
    auto* reply = new EditorOcrReply{OcrOutcome(std::move(result)), awaited};
    ASSERT_TRUE(ocr_reply_registry().record(reply, awaited, target, release_reply));
    SendMessageW(editor, WM_EDITOR_OCR_RESULT, 0, reinterpret_cast<LPARAM>(reply));
    EXPECT_EQ(open_editor_state()->text_layer.text_state, TextState::Ready);
    ASSERT_TRUE(open_editor_state()->text_layer.chars);
    EXPECT_EQ(open_editor_state()->text_layer.chars->size(), 1u);
    EXPECT_EQ(ocr_reply_registry().outstanding(), outstanding_before);

    // The same pointer posted again is no longer recorded: ignored, not freed twice.
    SendMessageW(editor, WM_EDITOR_OCR_RESULT, 0, reinterpret_cast<LPARAM>(reply));
    EXPECT_EQ(open_editor_state()->text_layer.text_state, TextState::Ready);
}

TEST_F(EditorWindowTest, RepliesStillQueuedWhenTheEditorClosesAreFreedOnceAndLaterOnesRefused) {
    const HWND editor = open();
    ASSERT_NE(editor, nullptr);
    ASSERT_EQ(ocr_requests_.size(), 1u);
    const std::size_t outstanding_before = ocr_reply_registry().outstanding();
    const auto target = reinterpret_cast<std::uintptr_t>(editor);
    auto* queued = new EditorOcrReply{OcrOutcome(std::string("late")), ocr_requests_[0]};
    ASSERT_TRUE(ocr_reply_registry().record(queued, ocr_requests_[0], target, release_reply));
    ASSERT_TRUE(PostMessageW(editor, WM_EDITOR_OCR_RESULT, 0, reinterpret_cast<LPARAM>(queued)));

    g_released_replies = 0;
    SendMessageW(editor, WM_CLOSE, 0, 0);
    EXPECT_EQ(g_released_replies, 1);
    EXPECT_EQ(ocr_reply_registry().outstanding(), outstanding_before);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) dispatch_main_thread_message(msg);
    EXPECT_EQ(g_released_replies, 1);

    // A worker that finishes after the close is refused and keeps its reply.
    EditorOcrReply late{OcrOutcome(std::string("later")), ocr_requests_[0]};
    EXPECT_FALSE(ocr_reply_registry().record(&late, ocr_requests_[0], target, release_reply));
}

TEST_F(EditorWindowTest, AnOcrThreadThatCannotStartLeavesTheTextUnavailable) {
    ocr_thread_starts_ = false;
    use_hooks();
    ASSERT_NE(open(), nullptr);
    EXPECT_EQ(open_editor_state()->text_layer.text_state, TextState::Unavailable);
}

TEST_F(EditorWindowTest, AWindowThatCannotBeMadeExplainsItselfAndTheShellCarriesOn) {
    hooks_.create_window = [](DWORD, LPCWSTR, LPCWSTR, DWORD, int, int, int, int) -> HWND {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    };
    use_hooks();
    EXPECT_EQ(open(), nullptr);
    EXPECT_EQ(open_editor_hwnd(), nullptr);
    EXPECT_TRUE(ocr_requests_.empty());
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].rfind(L"The editor window could not be opened: ", 0), 0u) << boxes_[0];
    ASSERT_TRUE(pump_until([&] { return !main_loop_.arrivals().empty(); }));
    EXPECT_EQ(main_loop_.arrivals()[0].wparam, 1u) << "the main loop must not forget an editor opened meanwhile";

    // The main loop takes that end like a close: the hotkey is armed again
    // and a waiting image opens, now that windows can be made.
    hooks_.create_window = nullptr;
    use_hooks();
    AppState app;
    app.config = config_;
    TempDir dir;
    const auto image = dir.path() / "waiting.bmp";
    write_text(image, tiny_bmp());
    app.pending_editor_paths.push_back(image);
    hotkey_armed.store(false);
    MSG closed{};
    closed.message = WM_EDITOR_CLOSED;
    closed.wParam = 1;
    handle_main_message(app, closed);
    EXPECT_TRUE(hotkey_armed.load());
    EXPECT_TRUE(app.pending_editor_paths.empty());
    EXPECT_NE(app.editor_window, nullptr);
    EXPECT_EQ(app.editor_window, open_editor_hwnd());
}

TEST_F(EditorWindowTest, ClosingHandsTheClampedSettingsBackAndTellsTheMainLoop) {
    config_.editor_width = 45;
    config_.editor_font_size = 500;
    config_.editor_font = "MONO";
    config_.editor_color = 0x00123456;
    const HWND editor = open();
    ASSERT_NE(editor, nullptr);
    SendMessageW(editor, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(editor));
    EXPECT_EQ(open_editor_state(), nullptr);
    const std::optional<EditorSettings> settings = take_pending_editor_settings();
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->editor_width, 30);
    EXPECT_EQ(settings->editor_font_size, 120);
    EXPECT_EQ(settings->editor_font, "Mono");
    EXPECT_EQ(settings->editor_color, 0x00123456u);
    ASSERT_TRUE(pump_until([&] { return !main_loop_.arrivals().empty(); }));
    EXPECT_EQ(main_loop_.arrivals()[0].wparam, 0u);
}

// Client points in a 1000 x 700 window at 96 DPI, as the frame answers them.
TEST_F(EditorWindowTest, TheFrameAnswersHitTestsByTheChromeLayoutInBothLayouts) {
    const HWND editor = open();
    ASSERT_NE(editor, nullptr);
    SetWindowPos(editor, nullptr, 100, 50, 1000, 700, SWP_NOZORDER | SWP_NOACTIVATE);
    RECT client{};
    GetClientRect(editor, &client);
    ASSERT_EQ(client.right, 1000) << "the whole window is client area";
    ASSERT_EQ(client.bottom, 700);
    const auto hit = [&](int x, int y) {
        return SendMessageW(editor, WM_NCHITTEST, 0, MAKELPARAM(100 + x, 50 + y));
    };
    struct Case {
        int x, y;
        LRESULT expected;
    };
    const Case top_unified[] = {
        {500, 20, HTCAPTION},     {977, 20, HTCLIENT},   {931, 20, HTMAXBUTTON}, {885, 20, HTCLIENT},
        {2, 300, HTLEFT},         {998, 300, HTRIGHT},   {500, 1, HTTOP},        {500, 698, HTBOTTOM},
        {1, 1, HTTOPLEFT},        {998, 698, HTBOTTOMRIGHT}, {500, 60, HTCLIENT}, {500, 400, HTCLIENT},
        {740, 20, HTCLIENT} /* Save */, {782, 20, HTCAPTION} /* between Save and Done */,
    };
    for (const Case& c : top_unified) EXPECT_EQ(hit(c.x, c.y), c.expected) << c.x << "," << c.y;

    // The layout switch from the tray: the dock replaces the toolbar row.
    SendMessageW(editor, WM_EDITOR_SET_LAYOUT, 1, 0);
    EXPECT_TRUE(open_editor_state()->bottom_dock);
    EXPECT_EQ(hit(500, 60), HTCLIENT);
    EXPECT_EQ(hit(500, 20), HTCAPTION);
    SendMessageW(editor, WM_EDITOR_SET_LAYOUT, 0, 0);
    EXPECT_FALSE(open_editor_state()->bottom_dock);

    ShowWindow(editor, SW_MAXIMIZE);
    RECT r{};
    GetWindowRect(editor, &r);
    EXPECT_EQ(SendMessageW(editor, WM_NCHITTEST, 0, MAKELPARAM(r.left + 1, r.top + 200)), HTCLIENT)
        << "a maximised window has no resize edges";
}

TEST_F(EditorWindowTest, TypedKeysArriveAsCharactersThroughTheMainLoop) {
    const HWND editor = open();
    ASSERT_NE(editor, nullptr);
    SetForegroundWindow(editor);
    SetFocus(editor);
    // T, then a click on the image opens a text; typed keys go through
    // TranslateMessage like every message of the main loop.
    PostMessageW(editor, WM_KEYDOWN, 'T', 0x00140001);
    ASSERT_TRUE(pump_until([] { return open_editor_state()->tool == Tool::Text; }));
    const EditorState& s = *open_editor_state();
    const int x = static_cast<int>(s.pan_x) + 50, y = static_cast<int>(s.pan_y) + 50;
    PostMessageW(editor, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    PostMessageW(editor, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
    ASSERT_TRUE(pump_until([] { return open_editor_state()->text_edit.has_value(); }));
    for (const WPARAM vk : {WPARAM('H'), WPARAM('I')}) {
        PostMessageW(editor, WM_KEYDOWN, vk, 0x00000001 | (MapVirtualKeyW(UINT(vk), MAPVK_VK_TO_VSC) << 16));
        PostMessageW(editor, WM_KEYUP, vk, 0xC0000001 | (MapVirtualKeyW(UINT(vk), MAPVK_VK_TO_VSC) << 16));
    }
    EXPECT_TRUE(pump_until([] { return open_editor_state()->text_edit && open_editor_state()->text_edit->text == "hi"; }))
        << "typed: " << (open_editor_state()->text_edit ? open_editor_state()->text_edit->text : "(none)");
}

// The maximise button is a non-client button: its press and release come as
// WM_NCLBUTTONDOWN and WM_NCLBUTTONUP, and only a release over its own press acts.
TEST_F(EditorWindowTest, TheMaximiseButtonActsOnlyWhenReleasedOverItsOwnPress) {
    const HWND editor = open();
    ASSERT_NE(editor, nullptr);
    const auto nc = [&](UINT message, WPARAM hit) { SendMessageW(editor, message, hit, 0); };
    const auto pressed = [] { return open_editor_state()->pressed_button; };

    nc(WM_NCLBUTTONDOWN, HTMAXBUTTON);
    EXPECT_EQ(pressed(), ChromeButton::Maximise);
    nc(WM_NCLBUTTONUP, HTMAXBUTTON);
    EXPECT_TRUE(IsZoomed(editor));
    EXPECT_EQ(pressed(), ChromeButton::None);
    nc(WM_NCLBUTTONDOWN, HTMAXBUTTON);
    nc(WM_NCLBUTTONUP, HTMAXBUTTON);
    EXPECT_FALSE(IsZoomed(editor)) << "a second click restores";

    // Released on the caption: nothing, then or at a later release over the button.
    nc(WM_NCLBUTTONDOWN, HTMAXBUTTON);
    nc(WM_NCLBUTTONUP, HTCAPTION);
    EXPECT_EQ(pressed(), ChromeButton::None);
    nc(WM_NCLBUTTONUP, HTMAXBUTTON);
    EXPECT_FALSE(IsZoomed(editor)) << "a release over the button acted on an earlier press";

    // The pointer left the frame while the button was held.
    nc(WM_NCMOUSEMOVE, HTMAXBUTTON);
    EXPECT_EQ(open_editor_state()->hovered_button, ChromeButton::Maximise);
    nc(WM_NCLBUTTONDOWN, HTMAXBUTTON);
    nc(WM_NCMOUSELEAVE, 0);
    EXPECT_EQ(pressed(), ChromeButton::None);
    EXPECT_EQ(open_editor_state()->hovered_button, ChromeButton::None);
    nc(WM_NCLBUTTONUP, HTMAXBUTTON);
    EXPECT_FALSE(IsZoomed(editor));
}

// A move to a monitor of another DPI: the chrome takes the new sizes, the
// window the rectangle the system suggests, and the image is fitted again.
TEST_F(EditorWindowTest, ADpiChangeRebuildsTheChromeMovesTheWindowAndRefits) {
    const HWND editor = open(300, 200);
    ASSERT_NE(editor, nullptr);
    SetWindowPos(editor, nullptr, 100, 50, 1000, 700, SWP_NOZORDER | SWP_NOACTIVATE);
    SendMessageW(editor, WM_MOUSEWHEEL, MAKEWPARAM(0, 3 * WHEEL_DELTA), MAKELPARAM(100 + 500, 50 + 300));
    ASSERT_TRUE(open_editor_state()->user_zoomed);

    RECT suggested{60, 30, 60 + 1200, 30 + 840};
    SendMessageW(editor, WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
    const EditorState& s = *open_editor_state();
    EXPECT_EQ(s.metrics.scale, 1.5f);
    EXPECT_EQ(s.metrics.title_height, 60);
    RECT now{};
    GetWindowRect(editor, &now);
    EXPECT_EQ(now.left, 60);
    EXPECT_EQ(now.top, 30);
    EXPECT_EQ(now.right - now.left, 1200);
    EXPECT_EQ(now.bottom - now.top, 840);
    EditorState fitted = test::editor_on(300, 200);
    fitted.metrics = s.metrics;
    fit_to_window(fitted, layout_chrome(1200, 840, s.metrics, false));
    EXPECT_FALSE(s.user_zoomed);
    EXPECT_EQ(s.zoom, fitted.zoom);
    EXPECT_EQ(s.pan_x, fitted.pan_x);
    EXPECT_EQ(s.pan_y, fitted.pan_y);
}

// Minimising sends a size with an empty client area: a zoomed-in view must
// come back after the restore exactly as it was.
TEST_F(EditorWindowTest, MinimiseAndRestoreKeepAZoomedView) {
    const HWND editor = open(300, 200);
    ASSERT_NE(editor, nullptr);
    SetWindowPos(editor, nullptr, 100, 50, 1000, 700, SWP_NOZORDER | SWP_NOACTIVATE);
    // Zoomed in at the image's top-left corner, which stays in view.
    const int x = 100 + int(open_editor_state()->pan_x) + 5, y = 50 + int(open_editor_state()->pan_y) + 5;
    SendMessageW(editor, WM_MOUSEWHEEL, MAKEWPARAM(0, 6 * WHEEL_DELTA), MAKELPARAM(x, y));
    const EditorState before = *open_editor_state();
    ASSERT_TRUE(before.user_zoomed);
    ShowWindow(editor, SW_MINIMIZE);
    ASSERT_TRUE(IsIconic(editor));
    ShowWindow(editor, SW_RESTORE);
    const EditorState& after = *open_editor_state();
    EXPECT_EQ(after.zoom, before.zoom);
    EXPECT_EQ(after.pan_x, before.pan_x);
    EXPECT_EQ(after.pan_y, before.pan_y);
}

// A scripted pointer history in the system's form.
class ScriptedHistory final : public MouseMoveHistory {
public:
    int answer = 0;  // -1: the history does not reach the point
    std::vector<MOUSEMOVEPOINT> entries;  // newest first
    int get(const MOUSEMOVEPOINT&, MOUSEMOVEPOINT* out, int count) override {
        if (answer < 0) return -1;
        const int n = std::min<int>(count, static_cast<int>(entries.size()));
        std::copy_n(entries.begin(), n, out);
        return n;
    }
};

MOUSEMOVEPOINT mmp(int x, int y, DWORD time) {
    MOUSEMOVEPOINT p{};
    p.x = x & 0xFFFF;
    p.y = y & 0xFFFF;
    p.time = time;
    return p;
}

TEST(EditorPenHistory, CoalescedPointsComeFromTheSystemHistoryAcrossTickAndCoordinateWraps) {
    const IPoint origin{-50, 10};  // a client area starting left of the primary screen
    struct Case {
        const char* name;
        int answer;
        std::vector<MOUSEMOVEPOINT> entries;
        std::int32_t last_time;
        IPoint current;
        std::vector<IPoint> expected;
    };
    const Case cases[] = {
        {"no history: the current point alone", -1, {}, 100, {30, 40}, {{30, 40}}},
        {"an empty answer: the current point alone", 0, {}, 100, {30, 40}, {{30, 40}}},
        {"entries newer than the last move, oldest first",
         0,
         {mmp(-20, 50, 130), mmp(-25, 50, 120), mmp(-30, 50, 110), mmp(-35, 50, 100), mmp(-40, 50, 90)},
         100,
         {30, 40},
         {{20, 40}, {25, 40}, {30, 40}}},
        {"the tick count wrapped since the last move",
         0,
         {mmp(-10, 20, 0x00000003), mmp(-12, 20, 0xFFFFFFFE), mmp(-14, 20, 0xFFFFFFF0)},
         static_cast<std::int32_t>(0xFFFFFFF5u),
         {40, 10},
         {{38, 10}, {40, 10}}},
        {"the current point follows when it differs from the newest entry",
         0,
         {mmp(-20, 50, 130)},
         100,
         {31, 40},
         {{30, 40}, {31, 40}}},
    };
    for (const Case& c : cases) {
        ScriptedHistory history;
        history.answer = c.answer;
        history.entries = c.entries;
        const MouseMovePoint query = mouse_move_query(c.current, origin, 0);
        const auto points = mouse_move_points(history, query);
        std::optional<std::span<const MouseMovePoint>> span;
        if (points) span = std::span<const MouseMovePoint>(*points);
        EXPECT_EQ(coalesced_client_points(span, c.last_time, c.current, origin), c.expected) << c.name;
    }

    // A full buffer of 64 answers: at most 48 of them are used.
    ScriptedHistory full;
    for (int i = 0; i < 70; ++i) full.entries.push_back(mmp(1000 - i, 500, 10000 - i));
    const auto points = mouse_move_points(full, {});
    ASSERT_TRUE(points);
    EXPECT_EQ(points->size(), MOUSE_MOVE_POINTS_ASKED);
    const auto used = coalesced_client_points(std::span<const MouseMovePoint>(*points), 0, {1050, 490}, {0, 0});
    EXPECT_EQ(used.size(), MOUSE_MOVE_POINTS_USED + 1);
}

}  // namespace
}  // namespace zorvek
