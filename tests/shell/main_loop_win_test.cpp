// The main loop's handlers and how its messages reach them from inside any
// message loop: our own dialogs', a message box's, a handler's error box.
#include <gtest/gtest.h>

#include <ole2.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "base/save_writer.hpp"
#include "shell/app_win.hpp"
#include "editor/editor_window_win.hpp"
#include "shell/editor_win.hpp"
#include "shell/instance.hpp"
#include "shell/instance_win.hpp"
#include "test_files.hpp"
#include "shell/toast.hpp"

namespace zorvek {
namespace {

using namespace std::chrono_literals;


void pump_for(std::chrono::milliseconds span) {
    const auto end = std::chrono::steady_clock::now() + span;
    do {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) dispatch_main_thread_message(msg);
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    } while (std::chrono::steady_clock::now() < end);
}

bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 5s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        pump_for(5ms);
    }
    return true;
}

MSG message(UINT id, WPARAM wparam = 0) {
    MSG msg{};
    msg.message = id;
    msg.wParam = wparam;
    return msg;
}

// What the message boxes of this thread said, each answered by `during`
// (called with the box's index) and then closed, from a thread timer that the
// box's own loop dispatches.
struct BoxScript {
    std::vector<std::wstring> texts;
    std::function<void(size_t)> during;
};
BoxScript* g_boxes = nullptr;

HWND thread_message_box() {
    HWND found = nullptr;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM out) -> BOOL {
            wchar_t cls[16] = {};
            GetClassNameW(window, cls, 16);
            if (std::wstring(cls) != L"#32770" || !IsWindowVisible(window)) return TRUE;
            *reinterpret_cast<HWND*>(out) = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

void CALLBACK answer_boxes(HWND, UINT, UINT_PTR, DWORD) {
    const HWND box = thread_message_box();
    if (!box || !g_boxes) return;
    wchar_t text[512] = {};
    GetDlgItemTextW(box, 0xFFFF, text, 512);
    const size_t index = g_boxes->texts.size();
    g_boxes->texts.push_back(text);
    if (g_boxes->during) g_boxes->during(index);
    PostMessageW(box, WM_COMMAND, IDOK, 0);
}

class MainLoop : public ::testing::Test {
protected:
    TempDir dir;
    AppState state;
    HWND window = nullptr;
    std::optional<MainLoopBinding> binding;
    BoxScript boxes;
    UINT_PTR timer = 0;

    void SetUp() override {
        // The editors these tests open read no text: no OCR thread may
        // still be loading the engine when the test ends.
        EditorWindowHooks hooks;
        hooks.start_ocr_thread = [](std::shared_ptr<const Bitmap>, std::uint64_t, HWND) { return true; };
        set_editor_window_hooks(std::move(hooks));
        OleInitialize(nullptr);  // image decoding, as start-up does
        WNDCLASSW wc{};
        wc.lpfnWndProc = instance_wnd_proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"ZorvekMainLoopTest";
        RegisterClassW(&wc);
        window = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
        ASSERT_NE(window, nullptr);
        set_main_message_window(window);
        take_held_messages();
        take_pending_editor_settings();
        state.config_file = dir.path() / "config.json";
        state.main_thread_id = GetCurrentThreadId();
        hotkey_armed.store(true);
        binding.emplace(state);
        g_boxes = &boxes;
        timer = SetTimer(nullptr, 0, 40, answer_boxes);
    }
    void TearDown() override {
        KillTimer(nullptr, timer);
        g_boxes = nullptr;
        if (state.editor_window) {
            state.pending_editor_paths.clear();
            DestroyWindow(state.editor_window);
            pump_until([&] { return state.editor_window == nullptr; });
        }
        binding.reset();
        save_writer().wait_idle(10s);  // no save may land in the folder after it is gone
        set_main_message_window(nullptr);
        DestroyWindow(window);
        take_held_messages();
        set_editor_window_hooks({});
    }

    std::filesystem::path image(const char* name) {
        const auto path = dir.path() / name;
        write_text(path, tiny_bmp());
        return path;
    }
    // A second start's forward, as the instance window receives it.
    void forward(const std::vector<std::wstring>& args) {
        std::vector<std::u16string> units;
        for (const auto& a : args) units.emplace_back(a.begin(), a.end());
        const std::u16string buffer = encode_forward_args(units);
        COPYDATASTRUCT cds{};
        cds.dwData = FORWARD_ARGS_TAG;
        cds.cbData = DWORD(buffer.size() * 2);
        cds.lpData = buffer.empty() ? nullptr : const_cast<char16_t*>(buffer.data());
        ASSERT_EQ(SendMessageW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)), 1);
    }
    // Closes the open editor and waits for the main loop to take its end.
    void close_editor() {
        const HWND editor = state.editor_window;
        ASSERT_NE(editor, nullptr);
        DestroyWindow(editor);
        ASSERT_TRUE(pump_until([&] { return state.editor_window != editor; }));
    }
};

TEST_F(MainLoop, EditorClosedTakesTheSettingsSavesThemAndRearmsTheHotkey) {
    state.editor_window = reinterpret_cast<HWND>(1);
    hotkey_armed.store(false);
    put_pending_editor_settings({0x00FF00, 7, 30, "Mono", true, {255, 65280}});
    handle_main_message(state, message(WM_EDITOR_CLOSED));
    EXPECT_EQ(state.editor_window, nullptr);
    EXPECT_EQ(state.config.editor_color, 0x00FF00u);
    EXPECT_EQ(state.config.editor_width, 7);
    EXPECT_EQ(state.config.editor_font_size, 30);
    EXPECT_EQ(state.config.editor_font, "Mono");
    EXPECT_TRUE(state.config.editor_bold);
    EXPECT_EQ(state.config.recent_colors, (std::vector<uint32_t>{255, 65280}));
    ASSERT_TRUE(save_writer().wait_idle(10s));
    EXPECT_EQ(read_text(state.config_file), config_to_json(state.config));
    EXPECT_TRUE(hotkey_armed.load());

    // An empty slot: the editor is closed, nothing is written.
    std::filesystem::remove(state.config_file);
    state.editor_window = reinterpret_cast<HWND>(1);
    const Config before = state.config;
    handle_main_message(state, message(WM_EDITOR_CLOSED));
    EXPECT_EQ(state.editor_window, nullptr);
    EXPECT_EQ(state.config, before);
    ASSERT_TRUE(save_writer().wait_idle(10s));
    EXPECT_FALSE(std::filesystem::exists(state.config_file));

    // Not while a snip runs, nor while a modal loop is open.
    state.snip_active = true;
    handle_main_message(state, message(WM_EDITOR_CLOSED));
    EXPECT_FALSE(hotkey_armed.load());
    state.snip_active = false;
    {
        ModalScope modal(state);
        handle_main_message(state, message(WM_EDITOR_CLOSED));
        EXPECT_FALSE(hotkey_armed.load()) << "an editor closed during a modal loop must not arm the hotkey";
    }
    EXPECT_TRUE(hotkey_armed.load());
}

TEST_F(MainLoop, OneDeferredImageOpensPerEndAndOnlyWhenNothingIsBusy) {
    const auto a = image("a.bmp"), b = image("b.bmp"), c = image("c.bmp");
    state.pending_editor_paths = {a, b, c};

    // While a snip runs, ends of other things open nothing.
    state.snip_active = true;
    handle_main_message(state, message(WM_EDITOR_CLOSED));
    EXPECT_EQ(state.editor_window, nullptr);
    EXPECT_EQ(state.pending_editor_paths.size(), 3u);
    state.snip_active = false;

    // The overlay's cancel: the first image opens, one only.
    handle_main_message(state, message(WM_OVERLAY_CANCEL));
    ASSERT_NE(state.editor_window, nullptr);
    EXPECT_EQ(state.pending_editor_paths.size(), 2u);
    EXPECT_EQ(state.pending_editor_paths.front(), b);

    // With the editor open an overlay end opens nothing more.
    const HWND first = state.editor_window;
    handle_main_message(state, message(WM_OVERLAY_DONE));
    EXPECT_EQ(state.editor_window, first);
    EXPECT_EQ(state.pending_editor_paths.size(), 2u);

    // Closing the editor (its message goes through the main message window) opens the next.
    DestroyWindow(first);
    ASSERT_TRUE(pump_until([&] { return state.editor_window != nullptr && state.editor_window != first; }));
    EXPECT_EQ(state.pending_editor_paths.size(), 1u);
    EXPECT_EQ(state.pending_editor_paths.front(), c);
    EXPECT_TRUE(boxes.texts.empty());
}

TEST_F(MainLoop, ToastClicksOpenDeferOrBringTheEditorForward) {
    const auto a = image("a.bmp");
    // A click without a path, no editor and no snip yet: nothing.
    push_toast_activation({});
    drain_toast_activations(state);
    EXPECT_EQ(state.editor_window, nullptr);

    // With a path: it opens.
    push_toast_activation({a});
    drain_toast_activations(state);
    ASSERT_NE(state.editor_window, nullptr);

    // While the editor is open a click with a path waits for it; one without
    // a path is dropped while a snip runs.
    push_toast_activation({a});
    state.snip_active = true;
    push_toast_activation({});
    drain_toast_activations(state);
    EXPECT_EQ(state.pending_editor_paths, std::deque<std::filesystem::path>{a});
    state.snip_active = false;
    close_editor();
    ASSERT_NE(state.editor_window, nullptr) << "the waiting click opened when the editor closed";
    close_editor();

    // Without a path and without an editor: the last capture opens.
    state.last_capture = Bitmap{std::vector<uint8_t>(4 * 4, 255), 2, 2, 0, 0};
    push_toast_activation({});
    drain_toast_activations(state);
    EXPECT_NE(state.editor_window, nullptr);
}

TEST_F(MainLoop, MessagesReachTheirHandlerFromInsideAMessageBox) {
    // What the About box does: a system message loop that knows nothing of ours.
    state.editor_window = reinterpret_cast<HWND>(1);
    put_pending_editor_settings({0x123456, 5, 24, "Serif", false, {}});
    bool closed_during_box = false;
    boxes.during = [&](size_t) {
        closed_during_box = state.editor_window == nullptr && state.config.editor_font == "Serif";
    };
    ASSERT_TRUE(post_main_message(WM_EDITOR_CLOSED));
    {
        ModalScope modal(state);
        MessageBoxW(nullptr, L"About", L"About Zorvek", MB_TOPMOST);
    }
    EXPECT_TRUE(closed_during_box) << "WM_EDITOR_CLOSED was lost in the message box's loop";
    EXPECT_TRUE(take_held_messages().empty());
}

TEST_F(MainLoop, AForwardDuringAnErrorBoxOpensAfterItAndEachForwardTakesItsOwnList) {
    const auto missing = [&](const char* name) { return (dir.path() / name).wstring(); };
    boxes.during = [&](size_t index) {
        if (index == 0) forward({L"--edit", missing("missing-b.png")});
    };
    forward({L"--edit", missing("missing-a.png")});
    ASSERT_TRUE(pump_until([&] { return boxes.texts.size() >= 2; }));
    EXPECT_NE(boxes.texts[0].find(L"missing-a.png"), std::wstring::npos) << boxes.texts[0];
    EXPECT_NE(boxes.texts[1].find(L"missing-b.png"), std::wstring::npos)
        << "the forward made during the first box must open after it: " << boxes.texts[1];

    forward({L"--edit", missing("missing-c.png")});
    ASSERT_TRUE(pump_until([&] { return boxes.texts.size() >= 3; }));
    EXPECT_NE(boxes.texts[2].find(L"missing-c.png"), std::wstring::npos) << boxes.texts[2];
    pump_for(100ms);
    EXPECT_EQ(boxes.texts.size(), 3u);
}

TEST_F(MainLoop, ThreadMessagesTakenByOurOwnModalLoopsStillReachTheHandlers) {
    const DWORD me = GetCurrentThreadId();
    const auto a = image("a.bmp");
    state.pending_editor_paths = {a};
    state.editor_window = reinterpret_cast<HWND>(1);
    ASSERT_TRUE(PostThreadMessageW(me, WM_EDITOR_CLOSED, 0, 0));
    ASSERT_TRUE(PostThreadMessageW(me, WM_USER + 77, 0, 0));  // not the main loop's
    ASSERT_TRUE(PostThreadMessageW(me, WM_HOTKEY_ASSIGN, 0, 0));  // the dialog's own end

    // A dialog's loop: acts on its own id, hands everything else on.
    const auto end = std::chrono::steady_clock::now() + 5s;
    bool assigned = false;
    while (!assigned && std::chrono::steady_clock::now() < end) {
        MSG msg;
        if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
            continue;
        }
        if (msg.message == WM_HOTKEY_ASSIGN) assigned = true;
        else ASSERT_TRUE(dispatch_modal_message(msg));
    }
    ASSERT_TRUE(assigned);
    EXPECT_NE(state.editor_window, reinterpret_cast<HWND>(1)) << "WM_EDITOR_CLOSED was not handled";
    EXPECT_NE(state.editor_window, nullptr) << "the deferred image did not open";
    EXPECT_TRUE(take_held_messages().empty());
}

TEST(ModalLoop, QuitEndsTheModalLoopAndReachesTheMainLoop) {
    MSG quit{};
    quit.message = WM_QUIT;
    EXPECT_FALSE(dispatch_modal_message(quit));
    MSG msg;
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
}

TEST(ModalLoop, UnboundMessagesWaitForTheMainLoop) {
    take_held_messages();
    MSG msg = message(WM_CAPTURE_READY);
    deliver_main_message(msg);
    const std::vector<MSG> held = take_held_messages();
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(held[0].message, WM_CAPTURE_READY);
}

TEST(StartupBoxes, SystemErrorTextsCarryTheirCodes) {
    const std::wstring text = system_error_text(ERROR_ACCESS_DENIED);
    EXPECT_NE(text.find(L"(0x80070005)"), std::wstring::npos) << std::string(text.begin(), text.end());
    EXPECT_EQ(system_error_text(0xFFFF), L"0x8007FFFF");  // no message text: the code alone
    // A thread that cannot start names the system's code, not the C runtime's.
    const std::wstring reason = os_error_reason(ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_TRUE(reason.ends_with(L" (os error 8)")) << std::string(reason.begin(), reason.end());
    EXPECT_GT(reason.size(), std::wstring(L" (os error 8)").size());
}

}  // namespace
}  // namespace zorvek
