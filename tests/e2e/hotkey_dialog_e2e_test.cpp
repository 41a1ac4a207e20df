#include <gtest/gtest.h>

#include "driver_win.hpp"
#include "shell/hotkey_dialog_win.hpp"
#include "tray_menu_driver_win.hpp"

namespace zorvek::e2e {
namespace {

bool config_has(const Sandbox& sandbox, const std::string& text) {
    return read_file(sandbox.config_file()).find(text) != std::string::npos;
}

// Moves the cursor and waits until the system has it there.
void move_to(POINT p) {
    mouse_move(p.x, p.y);
    wait_until([&] {
        POINT now{};
        return GetCursorPos(&now) && now.x == p.x && now.y == p.y;
    }, 1000ms);
}

COLORREF screen_pixel(POINT p) {
    const HDC screen = GetDC(nullptr);
    const COLORREF c = GetPixel(screen, p.x, p.y);
    ReleaseDC(nullptr, screen);
    return c;
}

// Hover colours of the two buttons (Assign only while it is enabled).
constexpr COLORREF CANCEL_HOVER = RGB(49, 49, 53);
constexpr COLORREF ASSIGN_HOVER = RGB(42, 148, 255);

// Clicks a point given in the dialog's client pixels. With a hover colour, the
// press waits until the button shows it, so the dialog has seen the cursor arrive.
void click_client(HWND dialog, POINT at, std::optional<COLORREF> hover = std::nullopt) {
    POINT p = at;
    ClientToScreen(dialog, &p);
    move_to(p);
    if (hover) {
        const POINT fill{p.x - 50, p.y};  // inside the button, clear of its label
        // Under a loaded machine the repaint can take a while; a press before it is lost.
        wait_until([&] { return screen_pixel(fill) == *hover; }, 10000ms);
    }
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

// Clicks Cancel until the dialog is gone: on a loaded machine a click can be
// lost between the hover and the press, and the test is not about that.
bool cancel_dialog(HWND dialog, POINT cancel) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        click_client(dialog, cancel, CANCEL_HOVER);
        if (wait_until([&] { return !IsWindow(dialog); }, 4000ms)) return true;
    }
    return false;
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
    click_client(dialog, button_centres(dialog).assign, ASSIGN_HOVER);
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
    ASSERT_TRUE(cancel_dialog(dialog, centres.cancel));
    EXPECT_EQ(read_file(sandbox_.config_file()), before);
    EXPECT_EQ(program_.quit(), std::optional<DWORD>(0));
}

TEST_F(ChangeHotkey, ReservedCombinationKeepsAssignDisabled) {
    const std::string before = read_file(sandbox_.config_file());
    const HWND dialog = open_dialog();
    ASSERT_NE(dialog, nullptr);
    press_keys({VK_LMENU, VK_TAB});
    const auto centres = button_centres(dialog);
    click_client(dialog, centres.assign);  // disabled: no hover to wait for
    ASSERT_TRUE(cancel_dialog(dialog, centres.cancel));
    EXPECT_FALSE(wait_message_box(program_.pid(), 300ms)) << "Assign acted on a reserved combination";
    EXPECT_EQ(read_file(sandbox_.config_file()), before);
    EXPECT_EQ(program_.quit(), std::optional<DWORD>(0));
}

// The messages of toast.log without their time stamps.
std::vector<std::string> toast_log_messages(const Sandbox& sandbox) {
    std::vector<std::string> out;
    const std::string all = read_file(sandbox.appdata() / L"Zorvek" / L"toast.log");
    std::size_t start = 0;
    for (std::size_t nl; (nl = all.find('\n', start)) != std::string::npos; start = nl + 1) {
        out.push_back(all.substr(start, nl - start).substr(std::min<std::size_t>(26, nl - start)));
    }
    return out;
}

TEST(ChangeHotkeyRoad, NewShortcutSnipsTheOldOneReachesProgramsAndTheToastIsLogged) {
    Sandbox sandbox;
    write_file(sandbox.config_file(), "{\n  \"capture_mode\": \"FullScreen\",\n  \"hotkey_modifiers\": 12,\n"
                                      "  \"hotkey_key\": 83,\n  \"screenshots_dir\": \"" +
                                          [&] {
                                              std::string s;
                                              for (char c : sandbox.screenshots().string()) {
                                                  if (c == '\\') s += '\\';
                                                  s += c;
                                              }
                                              return s;
                                          }() +
                                          "\"\n}");
    Program program = Program::start(sandbox, {L"--background"});
    ASSERT_TRUE(program.wait_ready());
    const auto snips = [&] { return files_matching(sandbox.screenshots(), L"Zorvek_", L".png"); };

    ASSERT_TRUE(choose_tray_item(program, TrayItem::ChangeHotkey));
    const HWND dialog = program.wait_window(HOTKEY_DIALOG_CLASS);
    ASSERT_NE(dialog, nullptr);
    DWORD_PTR r = 0;
    ASSERT_TRUE(SendMessageTimeoutW(dialog, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 5000, &r));
    press_keys({VK_LCONTROL, VK_LSHIFT, 'S'});
    click_client(dialog, button_centres(dialog).assign, ASSIGN_HOVER);
    ASSERT_TRUE(wait_until([&] { return !IsWindow(dialog); }));

    TestWindow window(Rect{100, 100, 400, 300}, [](HDC, int, int) {});
    window.focus();
    press_keys({VK_LCONTROL, VK_LSHIFT, 'S'});
    ASSERT_TRUE(wait_until([&] { return snips().size() == 1; }, 10000ms)) << "the new shortcut did not snip";

    // The old shortcut is an ordinary key press now: the focused window sees its S.
    press_keys({VK_LWIN, VK_LSHIFT, 'S'});
    EXPECT_TRUE(wait_until([&] {
        for (WORD k : window.keys_seen())
            if (k == 'S') return true;
        return false;
    })) << "Win+Shift+S was still swallowed";
    EXPECT_EQ(snips().size(), 1u);

    // The capture toast was submitted with its picture and, under Wine, failed.
    const std::string name = snips()[0].filename().string();
    ASSERT_TRUE(wait_until([&] { return toast_log_messages(sandbox).size() >= 4; })) << read_file(sandbox.appdata() / L"Zorvek" / L"toast.log");
    const auto lines = toast_log_messages(sandbox);
    EXPECT_EQ(lines[2], "submit capture: filename=" + name + " hero=true");
    EXPECT_TRUE(lines[3].starts_with("submit capture error: Os(")) << lines[3];
    EXPECT_EQ(program.quit(), std::optional<DWORD>(0));
}

}  // namespace
}  // namespace zorvek::e2e
