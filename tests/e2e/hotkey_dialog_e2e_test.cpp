#include <gtest/gtest.h>

#include "driver_win.hpp"
#include "hotkey_dialog_win.hpp"
#include "tray_menu_driver_win.hpp"

namespace zorvek::e2e {
namespace {

bool config_has(const Sandbox& sandbox, const std::string& text) {
    return read_file(sandbox.config_file()).find(text) != std::string::npos;
}

// Moves the cursor and waits until the system has it there, so the next button
// event lands at that point.
void move_to(POINT p) {
    mouse_move(p.x, p.y);
    wait_until([&] {
        POINT now{};
        return GetCursorPos(&now) && now.x == p.x && now.y == p.y;
    }, 1000ms);
}

// Clicks a point given in the dialog's client pixels.
void click_client(HWND dialog, int x, int y) {
    POINT p{x, y};
    ClientToScreen(dialog, &p);
    move_to(p);
    mouse_button(true, true);
    mouse_button(true, false);
}

struct ButtonCentres {
    POINT cancel, assign;
};

ButtonCentres button_centres(HWND dialog) {
    RECT client{};
    GetClientRect(dialog, &client);
    const int l = (client.right - 280) / 2;
    return {{l + 66, 259}, {l + 148 + 66, 259}};
}

class ChangeHotkey : public ::testing::Test {
protected:
    void SetUp() override {
        program_ = Program::start(sandbox_, {L"--background"});
        ASSERT_TRUE(program_.wait_ready());
        ASSERT_TRUE(wait_until([&] { return config_has(sandbox_, "\"hotkey_key\""); }));
    }
    // The dialog, once its loop runs: its recording hook is in place before the loop starts,
    // and a sent message is only answered from inside that loop.
    HWND open_dialog() {
        EXPECT_TRUE(choose_tray_item(program_, TrayItem::ChangeHotkey));
        const HWND dialog = program_.wait_window(HOTKEY_DIALOG_CLASS);
        DWORD_PTR result = 0;
        if (dialog && !SendMessageTimeoutW(dialog, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 5000, &result)) return nullptr;
        return dialog;
    }
    // True when the shortcut opens the capture overlay.
    bool shortcut_snips(std::initializer_list<WORD> keys) {
        press_keys(keys);
        const bool opened = program_.wait_window(L"ZorvekOverlay", 2000ms) != nullptr;
        if (opened) press_keys({VK_ESCAPE});
        wait_until([&] { return program_.find_window(L"ZorvekOverlay") == nullptr; });
        return opened;
    }

    Sandbox sandbox_;
    Program program_;
};

TEST_F(ChangeHotkey, RecordedCombinationIsAssignedAndSaved) {
    const HWND dialog = open_dialog();
    ASSERT_NE(dialog, nullptr) << "the dialog did not open";
    EXPECT_EQ(window_text(dialog), L"Zorvek");
    // Esc is recorded like any key and does not close the dialog; the last main key wins.
    press_keys({VK_ESCAPE});
    press_keys({VK_LCONTROL, VK_LSHIFT, 'S'});
    ASSERT_TRUE(IsWindow(dialog));
    click_client(dialog, button_centres(dialog).assign.x, button_centres(dialog).assign.y);
    ASSERT_TRUE(wait_until([&] { return !IsWindow(dialog); })) << "Assign did not close the dialog";
    EXPECT_TRUE(wait_until([&] {
        return config_has(sandbox_, "\"hotkey_modifiers\": 6,") && config_has(sandbox_, "\"hotkey_key\": 83,");
    })) << read_file(sandbox_.config_file());

    // The About box reads the new shortcut from the settings the dialog changed.
    ASSERT_TRUE(choose_tray_item(program_, TrayItem::About));
    auto box = wait_message_box(program_.pid());
    ASSERT_TRUE(box);
    EXPECT_NE(box->text.find(L"Hotkey: Ctrl+Shift+S\n"), std::wstring::npos) << box->text.c_str();
    dismiss_message_box(*box);
    ASSERT_TRUE(wait_until([&] { return !IsWindow(box->window); }));
    EXPECT_EQ(program_.quit(), std::optional<DWORD>(0));
}

TEST_F(ChangeHotkey, CloseButtonAndCancelLeaveTheShortcut) {
    const std::string before = read_file(sandbox_.config_file());
    HWND dialog = open_dialog();
    ASSERT_NE(dialog, nullptr);
    press_keys({VK_LMENU, 'K'});
    PostMessageW(dialog, WM_CLOSE, 0, 0);
    ASSERT_TRUE(wait_until([&] { return !IsWindow(dialog); }));

    dialog = open_dialog();
    ASSERT_NE(dialog, nullptr);
    press_keys({VK_LCONTROL, 'Q'});
    // Pressed on Assign, released on Cancel: nothing. Then a real Cancel.
    const auto centres = button_centres(dialog);
    POINT down = centres.assign, up = centres.cancel;
    ClientToScreen(dialog, &down);
    ClientToScreen(dialog, &up);
    mouse_drag(down.x, down.y, up.x, up.y);
    ASSERT_TRUE(IsWindow(dialog));
    click_client(dialog, centres.cancel.x, centres.cancel.y);
    ASSERT_TRUE(wait_until([&] { return !IsWindow(dialog); }));
    EXPECT_EQ(read_file(sandbox_.config_file()), before);
    EXPECT_EQ(program_.quit(), std::optional<DWORD>(0));
}

TEST_F(ChangeHotkey, NewShortcutSnipsAndTheOldOneNoLongerDoes) {
    if (!shortcut_snips({VK_LWIN, VK_LSHIFT, 'S'})) GTEST_SKIP() << "this build has no capture overlay yet";
    const HWND dialog = open_dialog();
    ASSERT_NE(dialog, nullptr);
    press_keys({VK_LCONTROL, VK_LSHIFT, 'S'});
    click_client(dialog, button_centres(dialog).assign.x, button_centres(dialog).assign.y);
    ASSERT_TRUE(wait_until([&] { return !IsWindow(dialog); }));
    EXPECT_TRUE(shortcut_snips({VK_LCONTROL, VK_LSHIFT, 'S'}));
    EXPECT_FALSE(shortcut_snips({VK_LWIN, VK_LSHIFT, 'S'}));
    EXPECT_EQ(program_.quit(), std::optional<DWORD>(0));
}

}  // namespace
}  // namespace zorvek::e2e
