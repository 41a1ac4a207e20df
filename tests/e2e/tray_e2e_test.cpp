/*
 * Works the tray menu of the running program and checks the effects in its settings file, the Run
 * value in the registry, its windows and its exit code. The fixture starts a fresh background
 * process for each test, and a menu choice is followed by polling, since the program handles it in
 * its own time. The Run value belongs to the user's registry and not to the sandbox, so it is
 * deleted before and after use.
 */
#include <gtest/gtest.h>

#include "driver_win.hpp"
#include "shell/config.hpp"
#include "tray_menu_driver_win.hpp"

namespace zorvek::e2e {
namespace {

const wchar_t* RUN_KEY = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";

// Accepts every type and then tells them apart, so a value of the wrong type shows up as such and
// is not mistaken for a missing one.
std::optional<std::wstring> run_value() {
    wchar_t buf[2048];
    DWORD size = sizeof buf;
    DWORD type = 0;
    if (RegGetValueW(HKEY_CURRENT_USER, RUN_KEY, L"Zorvek", RRF_RT_ANY, &type, buf, &size) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    if (type != REG_SZ) return L"<not REG_SZ>";
    return std::wstring(buf);
}

// Removes just this one value, as the key is shared with other programs. Nothing happens if the
// value is not there.
void delete_run_value() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, RUN_KEY, 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
        RegDeleteValueW(key, L"Zorvek");
        RegCloseKey(key);
    }
}

::testing::AssertionResult config_has(const Sandbox& sandbox, const std::string& text) {
    // Reads the file anew on each call, so it can be polled. The match is on plain text, which
    // makes the blank after the colon part of what is expected.
    const std::string saved = read_file(sandbox.config_file());
    if (saved.find(text) != std::string::npos) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "config.json lacks " << text << ":\n" << saved;
}

// Waits for the settings file to hold `text`; the failure shows the file.
::testing::AssertionResult eventually_saved(const Sandbox& sandbox, const std::string& text) {
    // After a timeout the file is read once more: the failure then shows its latest content, and
    // text that arrived at the last moment still counts.
    if (wait_until([&] { return static_cast<bool>(config_has(sandbox, text)); })) return ::testing::AssertionSuccess();
    return config_has(sandbox, text);
}

// The Run value is cleared before the start because the program looks at it while starting up. A
// fatal failure in SetUp keeps the test body from running.
class TrayCommands : public ::testing::Test {
protected:
    void SetUp() override {
        delete_run_value();
        program_ = Program::start(sandbox_, {L"--background"});
        ASSERT_TRUE(program_.wait_ready()) << "the program did not reach its main loop";
        // Makes sure a settings file exists before a test changes anything in it.
        ASSERT_TRUE(eventually_saved(sandbox_, "\"capture_mode\""));
    }
    void TearDown() override { delete_run_value(); }

    // A failed ASSERT leaves only this helper, so the calling test carries on with its next line.
    void choose(TrayItem item) { ASSERT_TRUE(choose_tray_item(program_, item)); }

    // Members are destroyed in reverse order, so the program object goes before the sandbox it
    // runs in.
    Sandbox sandbox_;
    Program program_;
};

TEST_F(TrayCommands, CaptureModeCommandsRewriteTheSettings) {
    struct Case {
        TrayItem item;
        const char* saved;
    };
    // The saved names are not the item names: FullScreenSnip is stored as FullScreen and
    // SelectAreaSnip as SelectArea.
    const Case cases[] = {
        {TrayItem::HybridSnip, "\"capture_mode\": \"HybridSnip\""},
        {TrayItem::FullScreenSnip, "\"capture_mode\": \"FullScreen\""},
        {TrayItem::WindowSnip, "\"capture_mode\": \"WindowSnip\""},
        {TrayItem::SelectAreaSnip, "\"capture_mode\": \"SelectArea\""},
    };
    for (const auto& c : cases) {
        choose(c.item);
        EXPECT_TRUE(eventually_saved(sandbox_, c.saved));
    }
    EXPECT_EQ(program_.quit(), std::optional<DWORD>(0));
}

TEST_F(TrayCommands, StartWithWindowsWritesTheStandardValueAndRemovesIt) {
    choose(TrayItem::StartWithWindows);
    ASSERT_TRUE(wait_until([&] { return run_value().has_value(); })) << "no Run value was written";
    const std::wstring exe = (exe_dir() / L"zorvek.exe").wstring();
    // The quotes keep a path with blanks together as one argument.
    EXPECT_EQ(*run_value(), L"\"" + exe + L"\" --background");
    EXPECT_TRUE(eventually_saved(sandbox_, "\"startup_enabled\": true"));

    // The same item is a toggle, so choosing it again takes the value away.
    choose(TrayItem::StartWithWindows);
    EXPECT_TRUE(wait_until([&] { return !run_value().has_value(); })) << "the Run value stayed";
    EXPECT_TRUE(eventually_saved(sandbox_, "\"startup_enabled\": false"));
    EXPECT_EQ(program_.quit(), std::optional<DWORD>(0));
}

TEST_F(TrayCommands, LayoutGalleryAndUpdateTogglesAreSaved) {
    struct Case {
        TrayItem item;
        const char* saved;
    };
    // The order matters: the gallery starts enabled, is switched off and then on again, which is
    // why the single toggle further down expects false.
    const Case cases[] = {
        {TrayItem::LayoutBottomDock, "\"editor_layout\": \"bottom_dock\""},
        {TrayItem::LayoutTopUnified, "\"editor_layout\": \"top_unified\""},
        {TrayItem::RightEdgeGallery, "\"gallery_enabled\": false"},
        {TrayItem::RightEdgeGallery, "\"gallery_enabled\": true"},
    };
    for (const auto& c : cases) {
        choose(c.item);
        EXPECT_TRUE(eventually_saved(sandbox_, c.saved));
    }
    // Disabled items do nothing: updates (not an installed copy) and the last
    // screenshot (none yet). The gallery toggle after them proves they were handled.
    EXPECT_TRUE(try_disabled_tray_item(program_, TrayItem::AutomaticUpdates));
    EXPECT_TRUE(try_disabled_tray_item(program_, TrayItem::EditLastScreenshot));
    choose(TrayItem::RightEdgeGallery);
    ASSERT_TRUE(eventually_saved(sandbox_, "\"gallery_enabled\": false"));
    // Still the value from before the disabled item was tried.
    EXPECT_TRUE(config_has(sandbox_, "\"auto_update\": true"));
    EXPECT_EQ(program_.find_window(L"ZorvekEditor"), nullptr);
    EXPECT_EQ(program_.quit(), std::optional<DWORD>(0));
}

TEST_F(TrayCommands, AboutBoxNamesVersionShortcutAndFolder) {
    choose(TrayItem::About);
    auto box = wait_message_box(program_.pid());
    ASSERT_TRUE(box) << "no About box";
    EXPECT_EQ(window_text(box->window), L"About Zorvek");  // read again: the caption is set after the box appears
    // The fixture writes no configuration, so this folder and Win+Shift+S are the program's
    // defaults.
    const std::wstring folder = (sandbox_.profile() / L"Pictures" / L"Zorvek").wstring();
    const std::string version = APP_VERSION;  // the project version of the build
    EXPECT_EQ(box->text, L"Zorvek " + std::wstring(version.begin(), version.end()) +
                             L"\n\nUltra-fast minimalist snipping tool.\n\nHotkey: Win+Shift+S\nScreenshots: " + folder);
    dismiss_message_box(*box);
    EXPECT_TRUE(wait_until([&] { return !IsWindow(box->window); }));
    EXPECT_EQ(program_.quit(), std::optional<DWORD>(0));
}

TEST_F(TrayCommands, QuitFromTheMenuEndsWithCodeZero) {
    choose(TrayItem::Quit);
    // No quit request is sent here; the menu command alone has to end the process.
    EXPECT_EQ(program_.wait_exit(), std::optional<DWORD>(0));
}

TEST(TrayStartUp, ExistingRunValueIsRewrittenToTheStandardForm) {
    Sandbox sandbox;
    delete_run_value();
    const std::wstring exe = (exe_dir() / L"zorvek.exe").wstring();
    // A bare path in another case, with an argument, and blanks around it.
    std::wstring upper = exe;
    // Swaps the last four characters, .exe, for upper case, which names the same file on Windows.
    upper.replace(upper.size() - 4, 4, L".EXE");
    const std::wstring stored = L"  " + upper + L" -x ";
    // The size is in bytes and includes the terminating zero: 10 characters of 2 bytes give 22.
    RegSetKeyValueW(HKEY_CURRENT_USER, RUN_KEY, L"Zorvek", REG_SZ, stored.c_str(), DWORD((stored.size() + 1) * 2));
    Program program = Program::start(sandbox, {L"--background"});
    ASSERT_TRUE(program.wait_ready());
    // The path keeps its stored upper case, while the blanks and the old argument are dropped.
    EXPECT_TRUE(wait_until([&] { return run_value() == L"\"" + upper + L"\" --background"; })) << "Run value not rewritten";
    // The setting follows the registry: a Run value that was already there turns it on.
    EXPECT_TRUE(eventually_saved(sandbox, "\"startup_enabled\": true"));
    EXPECT_EQ(program.quit(), std::optional<DWORD>(0));
    // A plain TEST has no TearDown, so the value is removed here.
    delete_run_value();
}

}  // namespace
}  // namespace zorvek::e2e
