/*
 * Runs the tray and the hotkey dialog against real Win32 windows, menus and icons. A menu command
 * takes three steps: post_menu queues a WM_COMMAND, pump_messages dispatches it to the tray
 * window, and handle_tray_events applies it to the AppState. Changed settings reach the disk
 * through save_writer, so the file is read only after the writer is idle. The dialog tests block
 * the test thread in run_hotkey_dialog while a second thread plays the user. The hook and update
 * flags are process-wide, so values left by one test are seen by the next.
 */
#include "shell/tray_win.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "base/save_writer.hpp"
#include "shell/hotkey_dialog_win.hpp"
#include "base/dib_win.hpp"
#include "shell/hotkey_win.hpp"

namespace zorvek {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The process id keeps test runs that overlap in time apart, and the removal clears what an
// earlier process with the same id may have left. Within one process the same name gives the same
// folder, so a second call wipes the first one's files.
fs::path temp_folder(const wchar_t* name) {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const fs::path dir = fs::path(temp) / (std::wstring(name) + L"-" + std::to_wstring(GetCurrentProcessId()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

void pump_messages() {
    MSG msg;
    // PeekMessageW returns at once when the queue is empty, so this drains what is waiting and
    // never blocks.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

std::uint32_t icon_pixel(HICON icon, int x, int y) {
    ICONINFO info{};
    // GetIconInfo hands out two new bitmaps that the caller must delete, hence the two
    // DeleteObject calls below. The failure value equals none of the expected colours, so a failed
    // read cannot pass as a pixel.
    if (!GetIconInfo(icon, &info)) return 0xDEADBEEF;
    BITMAPINFO bi = top_down_dib_info(32, 32);
    std::vector<std::uint32_t> px(32 * 32);
    const HDC dc = GetDC(nullptr);
    GetDIBits(dc, info.hbmColor, 0, 32, px.data(), &bi, DIB_RGB_COLORS);
    ReleaseDC(nullptr, dc);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    return px[y * 32 + x];
}

TEST(TrayWin, BuiltMenuShowsTheSettingsAndTheDrawnPlusIcon) {
    Config config;
    config.capture_mode = CaptureMode::HybridSnip;
    config.editor_layout = "bottom_dock";
    config.gallery_enabled = false;
    config.startup_enabled = true;
    std::wstring error;
    TrayMenuPtr tray = build_tray(config, &error);
    ASSERT_TRUE(tray) << std::string(error.begin(), error.end());

    const auto view = tray_menu_view(tray_state_from_config(config));
    // The expected text comes from tray_menu_view itself, so this loop checks only that the Win32
    // menu carries the view faithfully, not that the view is right.
    for (std::size_t i = 0; i < TRAY_ITEM_COUNT; ++i) {
        EXPECT_EQ(tray_item_label(*tray, TRAY_ITEMS[i].item), view[i].label) << i;
        EXPECT_EQ(tray_item_enabled(*tray, TRAY_ITEMS[i].item), view[i].enabled) << i;
    }
    // The test executable carries no icon resource, so the drawn plus stands in.
    struct Px {
        int x, y;
        std::uint32_t argb;
    };
    // The points sit on the borders of the plus: its white bars run from 5 to 27 lengthwise and
    // from 14 to 18 across. So (27,18) is the last white corner of the horizontal bar, while
    // (28,16) just past its end and (13,13) between the arms must be fully transparent.
    for (const Px& p : {Px{16, 16, 0xFFFFFFFF}, Px{5, 14, 0xFFFFFFFF}, Px{27, 18, 0xFFFFFFFF}, Px{14, 5, 0xFFFFFFFF},
                        Px{18, 27, 0xFFFFFFFF}, Px{4, 14, 0}, Px{28, 16, 0}, Px{16, 4, 0}, Px{16, 28, 0}, Px{0, 0, 0},
                        Px{13, 13, 0}}) {
        EXPECT_EQ(icon_pixel(tray_icon(*tray), p.x, p.y), p.argb) << p.x << "," << p.y;
    }
}

TEST(TrayWin, RelabellingFollowsModesLayoutsShortcutAndEnabling) {
    TrayMenuPtr tray = build_tray(Config{});
    ASSERT_TRUE(tray);
    mark_capture_mode_items(*tray, CaptureMode::FullScreen);
    EXPECT_EQ(tray_item_label(*tray, TrayItem::FullScreenSnip), "\u25CF Full Screen Snip");
    EXPECT_EQ(tray_item_label(*tray, TrayItem::SelectAreaSnip), "\u25CB Select Area Snip");
    mark_layout_items(*tray, "bottom_dock");
    EXPECT_EQ(tray_item_label(*tray, TrayItem::LayoutBottomDock), "\u25CF Layout: Bottom Dock");
    // The modifiers are the Windows MOD_ bits: 2 for Ctrl plus 4 for Shift makes 6.
    label_change_hotkey_item(*tray, 6, 'S');
    EXPECT_EQ(tray_item_label(*tray, TrayItem::ChangeHotkey), "Change Hotkey (Ctrl+Shift+S)");
    set_edit_last_enabled(*tray);
    EXPECT_TRUE(tray_item_enabled(*tray, TrayItem::EditLastScreenshot));
    set_auto_update_item_enabled(*tray, true);
    EXPECT_TRUE(tray_item_enabled(*tray, TrayItem::AutomaticUpdates));
    set_auto_update_item_enabled(*tray, false);
    EXPECT_FALSE(tray_item_enabled(*tray, TrayItem::AutomaticUpdates));
}

class TrayState : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = temp_folder(L"zorvek-tray");
        // The config file and the screenshots folder both point into the temporary folder, so a
        // save made by a test cannot overwrite the user's real settings.
        state_.config_file = dir_ / L"config.json";
        state_.config.screenshots_dir = (dir_ / L"shots").string();
        state_.tray_menu = build_tray(state_.config);
        ASSERT_TRUE(state_.tray_menu);
    }
    void TearDown() override {
        state_.tray_menu.reset();
        save_writer().wait_idle(10s);  // no save may land in the folder after it is gone
        fs::remove_all(dir_);
    }
    void post_menu(TrayItem item) { PostMessageW(tray_window(*state_.tray_menu), WM_COMMAND, tray_item_id(item), 0); }
    // The file once the save writer has landed every save handed to it.
    std::string saved() const {
        // This is EXPECT and not ASSERT because ASSERT returns without a value, which does not
        // compile in a function that returns a string. A file that cannot be opened gives an empty
        // string, so the searches for settings in it fail.
        EXPECT_TRUE(save_writer().wait_idle(10s));
        std::ifstream in(state_.config_file, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    fs::path dir_;
    AppState state_;
};

TEST_F(TrayState, MenuEventsRunInArrivalOrderAndUnknownIdsAreDropped) {
    post_menu(TrayItem::WindowSnip);
    // This id belongs to no menu item. It sits between valid events, so the checks below also show
    // that dropping it loses none of those queued behind it.
    PostMessageW(tray_window(*state_.tray_menu), WM_COMMAND, 4242, 0);
    post_menu(TrayItem::FullScreenSnip);
    post_menu(TrayItem::LayoutBottomDock);
    post_menu(TrayItem::NewSnip);
    pump_messages();
    // The handler reads the clock somewhere between these two samples, so the deadline must lie
    // between before + 220 ms and after + 220 ms, however slowly the test runs.
    const auto before = std::chrono::steady_clock::now();
    handle_tray_events(state_);
    const auto after = std::chrono::steady_clock::now();

    EXPECT_EQ(state_.config.capture_mode, CaptureMode::FullScreen);  // the later event wins
    EXPECT_EQ(tray_item_label(*state_.tray_menu, TrayItem::FullScreenSnip), "\u25CF Full Screen Snip");
    EXPECT_EQ(tray_item_label(*state_.tray_menu, TrayItem::WindowSnip), "\u25CB Window Snip");
    EXPECT_EQ(state_.config.editor_layout, "bottom_dock");
    EXPECT_NE(saved().find("\"capture_mode\": \"FullScreen\""), std::string::npos);
    EXPECT_NE(saved().find("\"editor_layout\": \"bottom_dock\""), std::string::npos);
    ASSERT_TRUE(state_.new_snip_deadline.has_value());
    EXPECT_GE(*state_.new_snip_deadline, before + 220ms);
    EXPECT_LE(*state_.new_snip_deadline, after + 220ms);
}

TEST_F(TrayState, LayoutCommandAlwaysTellsTheOpenEditor) {
    // A plain window stands in for the editor; the message is posted even when nothing changes.
    state_.editor_window = CreateWindowExW(0, L"STATIC", L"editor", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(state_.editor_window, nullptr);
    post_menu(TrayItem::LayoutTopUnified);
    post_menu(TrayItem::LayoutBottomDock);
    pump_messages();
    handle_tray_events(state_);
    // Do not pump messages before this loop: dispatching would hand the layout messages to the
    // STATIC window and leave none to read. The filter takes only this message for this window.
    MSG msg;
    std::vector<WPARAM> seen;
    while (PeekMessageW(&msg, state_.editor_window, WM_EDITOR_SET_LAYOUT, WM_EDITOR_SET_LAYOUT, PM_REMOVE)) seen.push_back(msg.wParam);
    EXPECT_EQ(seen, (std::vector<WPARAM>{0, 1}));
    DestroyWindow(state_.editor_window);
    state_.editor_window = nullptr;
}

TEST_F(TrayState, TogglesFlipSaveAndPublish) {
    post_menu(TrayItem::AutomaticUpdates);
    post_menu(TrayItem::RightEdgeGallery);
    pump_messages();
    handle_tray_events(state_);
    EXPECT_FALSE(state_.config.auto_update);
    EXPECT_FALSE(auto_update_enabled.load());
    EXPECT_EQ(tray_item_label(*state_.tray_menu, TrayItem::AutomaticUpdates), "  Automatic Updates");
    EXPECT_FALSE(state_.config.gallery_enabled);
    EXPECT_EQ(tray_item_label(*state_.tray_menu, TrayItem::RightEdgeGallery), "  Right-Edge Gallery");
    EXPECT_NE(saved().find("\"auto_update\": false"), std::string::npos);
    // The second click flips the setting back, which also leaves the process-wide flag on for
    // later tests.
    post_menu(TrayItem::AutomaticUpdates);
    pump_messages();
    handle_tray_events(state_);
    EXPECT_TRUE(auto_update_enabled.load());
}

TEST(TrayWin, ScreenshotsFolderThatIsAProgramIsNeverOpened) {
    const fs::path dir = temp_folder(L"zorvek-folder");
    const fs::path script = dir / L"run.bat";
    { std::ofstream(script) << "echo ran > \"" << (dir / L"ran.txt").string() << "\"\r\n"; }
    // A regular file in the folder's place has to be refused, and it must still be a file
    // afterwards.
    EXPECT_FALSE(open_screenshots_folder(script));
    EXPECT_TRUE(fs::is_regular_file(script));
    fs::remove_all(dir);
}

// Drives the dialog from a second thread while the test thread runs its loop.
class HotkeyDialogWin : public TrayState {
protected:
    // Polls for the dialog for about 5 seconds (500 tries, 10 ms apart). If none appears, the
    // steps get a null handle and must check for it. The steps are copied into the thread, and the
    // caller has to join it.
    std::thread drive(std::function<void(HWND)> steps) {
        return std::thread([steps] {
            HWND dialog = nullptr;
            for (int i = 0; i < 500 && !dialog; ++i) {
                dialog = FindWindowW(HOTKEY_DIALOG_CLASS, nullptr);
                if (!dialog) Sleep(10);
            }
            DWORD_PTR r = 0;
            // A message sent across threads is answered only when the dialog's thread processes
            // messages, so a reply means its loop is running before the steps begin.
            if (dialog) SendMessageTimeoutW(dialog, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 5000, &r);
            steps(dialog);
        });
    }
};

// Presses the keys in the given order and releases them in reverse, so the modifiers are still
// held when the last key goes down: Ctrl, Shift, S down, then S, Shift, Ctrl up. A single
// SendInput call keeps other input from slipping in between.
void send_keys(std::initializer_list<WORD> vks) {
    std::vector<INPUT> in;
    for (WORD vk : vks) {
        INPUT i{};
        i.type = INPUT_KEYBOARD;
        i.ki.wVk = vk;
        in.push_back(i);
    }
    for (auto it = std::rbegin(vks); it != std::rend(vks); ++it) {
        INPUT i{};
        i.type = INPUT_KEYBOARD;
        i.ki.wVk = *it;
        i.ki.dwFlags = KEYEVENTF_KEYUP;
        in.push_back(i);
    }
    SendInput(UINT(in.size()), in.data(), sizeof(INPUT));
}

TEST_F(HotkeyDialogWin, AssignPublishesSavesAndRelabelsTheTray) {
    // Armed beforehand so that the driver can see the dialog disarm the hotkey, and the checks at
    // the end can see it armed again.
    hotkey_armed.store(true);
    std::thread driver = drive([](HWND dialog) {
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(hook_bypass.load());
        EXPECT_FALSE(hotkey_armed.load());
        send_keys({VK_LCONTROL, VK_LSHIFT, 'S'});
        PostMessageW(dialog, WM_HOTKEY_ASSIGN, 0, 0);
    });
    // Cleared first, so finding it true afterwards shows that the new shortcut was announced
    // during the dialog.
    hook_reset.store(false);
    run_hotkey_dialog(state_);
    driver.join();

    EXPECT_EQ(state_.config.hotkey_modifiers, 6u);
    EXPECT_EQ(state_.config.hotkey_key, 0x53u);
    EXPECT_EQ(hook_modifiers.load(), 6u);
    EXPECT_EQ(hook_key.load(), 0x53u);
    EXPECT_TRUE(hook_reset.load());
    EXPECT_FALSE(hook_bypass.load());
    EXPECT_TRUE(hotkey_armed.load());
    EXPECT_EQ(tray_item_label(*state_.tray_menu, TrayItem::ChangeHotkey), "Change Hotkey (Ctrl+Shift+S)");
    // The comma in the search text keeps a longer number such as 60 from matching.
    EXPECT_NE(saved().find("\"hotkey_modifiers\": 6,"), std::string::npos);
    EXPECT_EQ(FindWindowW(HOTKEY_DIALOG_CLASS, nullptr), nullptr);
}

TEST_F(HotkeyDialogWin, QuitEndsTheDialogAsCancelAndReachesTheMainLoop) {
    // Taken here because inside the lambda the call would give the driver thread's id, and the
    // quit message would go to the wrong queue.
    const DWORD me = GetCurrentThreadId();
    // 12 is Shift (4) plus Win (8), unlike the Alt that the driver presses, so a cancelled dialog
    // that still stored its keys would be noticed.
    state_.config.hotkey_modifiers = 12;
    state_.snip_active = true;  // a running snip keeps the hotkey disarmed afterwards
    std::thread driver = drive([me](HWND dialog) {
        ASSERT_NE(dialog, nullptr);
        send_keys({VK_LMENU, 'K'});
        PostThreadMessageW(me, WM_QUIT, 7, 0);
    });
    run_hotkey_dialog(state_);
    driver.join();
    EXPECT_EQ(state_.config.hotkey_modifiers, 12u);
    EXPECT_FALSE(hook_bypass.load());
    EXPECT_FALSE(hotkey_armed.load());
    MSG msg;
    // The dialog's loop takes the quit message off the queue, so it has to post it again with the
    // same exit code for the main loop. Removing it here keeps it from ending a later test's loop.
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 7u);
    state_.snip_active = false;
    hotkey_armed.store(true);
}

}  // namespace
}  // namespace zorvek
