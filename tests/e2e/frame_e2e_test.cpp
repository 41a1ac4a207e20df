/*
 * Runs the real program in a throwaway sandbox and checks its start, its single-instance
 * hand-over, its handling of unreadable settings and its exit code from outside, through files,
 * windows and message boxes. Each test prepares the sandbox first, because the program reads its
 * settings as it starts, then waits for readiness before it sends anything. A later start in the
 * same sandbox reaches the running instance, so the tests judge a forward by what the first
 * process shows. What happens in another process arrives late, so expected effects are polled for
 * and unwanted ones get a fixed time to appear.
 */
#include <gtest/gtest.h>

#include "driver_win.hpp"
#include "test_files.hpp"
#include "tray_menu_driver_win.hpp"

namespace zorvek::e2e {
namespace {

// Compared as a whole string, so key order, spacing and the missing final newline all count. Four
// backslashes here become two in the file, which JSON reads as the single one in C:\Zorvek.
const char* FIRST_START_FILE =
    "{\n  \"capture_mode\": \"SelectArea\",\n  \"hotkey_modifiers\": 12,\n  \"hotkey_key\": 83,\n"
    "  \"screenshots_dir\": \"C:\\\\Zorvek\",\n  \"startup_enabled\": false,\n  \"editor_color\": 255,\n"
    "  \"editor_width\": 3,\n  \"editor_font_size\": 24,\n  \"editor_font\": \"Sans\",\n  \"editor_bold\": false,\n"
    "  \"recent_colors\": [],\n  \"editor_layout\": \"top_unified\",\n  \"gallery_enabled\": true,\n"
    "  \"auto_update\": true,\n  \"last_version\": \"1.0.0\"\n}";


TEST(ProgramFrame, FirstStartWritesTheDefaultSettingsAndQuitsWithCodeZero) {
    Sandbox sandbox;
    sandbox.env.push_back({L"USERPROFILE", std::nullopt});
    Program program = Program::start(sandbox, {L"--background"});
    ASSERT_TRUE(program.wait_ready()) << "the program did not reach its main loop";
    EXPECT_EQ(read_file(sandbox.config_file()), FIRST_START_FILE);
    // The result is optional, so it is asserted before it is read: no exit code and a wrong exit
    // code fail separately.
    auto quit = program.quit();
    ASSERT_TRUE(quit);
    EXPECT_EQ(*quit, 0u);
}

TEST(ProgramFrame, SecondStartHandsItsArgumentsToTheFirstAndEnds) {
    Sandbox sandbox;
    const auto image = sandbox.root() / L"shot.bmp";
    write_file(image, tiny_bmp());
    Program first = Program::start(sandbox, {L"--background"});
    ASSERT_TRUE(first.wait_ready());
    // With no editor open now, an editor found later must come from the forwarded --edit.
    ASSERT_EQ(first.find_window(L"ZorvekEditor"), nullptr);

    // Without arguments: the first instance answers with its running toast
    // (logged, as Wine cannot show it), and the second start ends.
    const auto toast_log = sandbox.appdata() / L"Zorvek" / L"toast.log";
    // Reads the log afresh on each call, so it can be polled. The counts are cumulative: 0 after
    // the background start, 1 after the bare second start, and still 1 after --edit.
    auto ready_toasts = [&] {
        const std::string log = read_file(toast_log);
        size_t n = 0;
        for (size_t at = log.find("submit ready"); at != std::string::npos; at = log.find("submit ready", at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(ready_toasts(), 0u) << "--background shows no running toast";
    auto code = run_to_exit(sandbox, {});
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, 0u);
    EXPECT_TRUE(wait_until([&] { return ready_toasts() == 1; })) << read_file(toast_log);

    // With --edit: the image opens in the first instance's editor.
    const auto started = std::chrono::steady_clock::now();
    code = run_to_exit(sandbox, {L"--edit", image.wstring()});
    const auto took = std::chrono::steady_clock::now() - started;
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, 0u);
    EXPECT_LT(took, 3s);
    EXPECT_NE(first.wait_window(L"ZorvekEditor"), nullptr) << "the forwarded --edit did not reach the editor";
    EXPECT_EQ(ready_toasts(), 1u);
    EXPECT_TRUE(first.running());
    EXPECT_EQ(first.quit(), std::optional<DWORD>(0));
}

TEST(ProgramFrame, ForwardsDuringAnErrorBoxOpenAfterItEachWithItsOwnFile) {
    Sandbox sandbox;
    Program first = Program::start(sandbox, {L"--background"});
    ASSERT_TRUE(first.wait_ready());
    // These files are never created, so each forward ends in an error box whose text tells which
    // path arrived.
    const auto missing = [&](const wchar_t* name) { return (sandbox.root() / name).wstring(); };
    // Waits until the window is really gone; otherwise the next search could find the old box
    // again.
    auto close_box = [](const MessageBoxInfo& b) {
        dismiss_message_box(b);
        EXPECT_TRUE(wait_until([&] { return !IsWindow(b.window); }));
    };
    // Uses ADD_FAILURE because the fatal ASSERT macros cannot be used in a lambda that returns a
    // value. A box naming the wrong file is still returned, so the caller can close it.
    auto box_naming = [&](const wchar_t* name) -> std::optional<MessageBoxInfo> {
        auto box = wait_message_box(first.pid());
        if (!box) ADD_FAILURE() << "no box for " << std::filesystem::path(name).string();
        else if (box->text.find(name) == std::wstring::npos)
            ADD_FAILURE() << "the box names another file: " << std::filesystem::path(box->text).string();
        return box;
    };

    ASSERT_EQ(run_to_exit(sandbox, {L"--edit", missing(L"missing-a.png")}), std::optional<DWORD>(0));
    auto box = box_naming(L"missing-a.png");
    ASSERT_TRUE(box);
    // Sent while the box's own loop runs: it must not be lost.
    ASSERT_EQ(run_to_exit(sandbox, {L"--edit", missing(L"missing-b.png")}), std::optional<DWORD>(0));
    // Gives the second forward time to show a box too early. The zero timeout below then only
    // looks at what is there now.
    Sleep(300);
    const auto still = wait_message_box(first.pid(), 0ms);
    EXPECT_TRUE(still && still->window == box->window) << "the second forward did not wait for the box";
    close_box(*box);
    box = box_naming(L"missing-b.png");
    ASSERT_TRUE(box);
    close_box(*box);

    // The next forward opens its own file, not the one before it.
    ASSERT_EQ(run_to_exit(sandbox, {L"--edit", missing(L"missing-c.png")}), std::optional<DWORD>(0));
    box = box_naming(L"missing-c.png");
    ASSERT_TRUE(box);

    // Quit is taken at once, even while the box holds the main loop.
    const auto started = std::chrono::steady_clock::now();
    // The missing-c box is deliberately left open; dismissing it first would leave nothing for
    // this check to prove.
    EXPECT_EQ(first.quit(), std::optional<DWORD>(0));
    EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
}

TEST(ProgramFrame, ARelativeEditPathMeansTheSecondStartsFolder) {
    Sandbox sandbox;
    const auto folder = sandbox.root() / L"elsewhere";
    std::filesystem::create_directories(folder);
    write_file(folder / L"shot.bmp", tiny_bmp());
    Program first = Program::start(sandbox, {L"--background"});
    ASSERT_TRUE(first.wait_ready());
    // Set after the first instance has started, so only the second start gets this folder. The
    // image exists nowhere else in the sandbox, so resolving the bare name against another folder
    // would not find it.
    sandbox.working_dir = folder;
    ASSERT_EQ(run_to_exit(sandbox, {L"--edit", L"shot.bmp"}), std::optional<DWORD>(0));
    EXPECT_NE(first.wait_window(L"ZorvekEditor"), nullptr) << "the path was not taken where it was typed";
    EXPECT_FALSE(wait_message_box(first.pid(), 300ms)) << "an error box showed";
    EXPECT_EQ(first.quit(), std::optional<DWORD>(0));
}

TEST(ProgramFrame, BrokenSettingsFileIsKeptReplacedByDefaultsAndToldOnce) {
    Sandbox sandbox;
    // Cut off after the comma, so it does not parse. It names FullScreen so that SelectArea,
    // checked further down, can only come from the defaults.
    const std::string broken = "{\"capture_mode\": \"FullScreen\",";
    write_file(sandbox.config_file(), broken);
    auto bad = sandbox.config_file();
    // += extends the file name itself, where /= would start a new path component.
    bad += L".bad";
    // Occupies the first backup name, so the rejected file must go to .bad.1 and this older one
    // must survive unchanged.
    write_file(bad, "kept from an earlier start");
    Program program = Program::start(sandbox, {L"--background"});
    ASSERT_TRUE(program.wait_ready());
    const auto box = wait_message_box(program.pid());
    ASSERT_TRUE(box) << "the rejected settings were not told";
    auto kept = sandbox.config_file();
    kept += L".bad.1";
    EXPECT_EQ(box->caption, L"Zorvek Hotkey");
    EXPECT_NE(box->text.find(L"default settings"), std::wstring::npos) << box->text;
    EXPECT_NE(box->text.find(kept.wstring()), std::wstring::npos) << box->text;
    dismiss_message_box(*box);
    EXPECT_EQ(read_file(bad), "kept from an earlier start");
    EXPECT_EQ(read_file(kept), broken);
    EXPECT_NE(read_file(sandbox.config_file()).find("\"capture_mode\": \"SelectArea\""), std::string::npos);
    EXPECT_EQ(program.quit(), std::optional<DWORD>(0));

    // The next start reads the replaced file and says nothing.
    Program again = Program::start(sandbox, {L"--background"});
    ASSERT_TRUE(again.wait_ready());
    EXPECT_FALSE(wait_message_box(again.pid(), 500ms));
    EXPECT_EQ(again.quit(), std::optional<DWORD>(0));
}

// The warning about rejected settings holds nothing up: "New Snip" from the
// tray opens the overlay while the box is open, and nothing fires when the
// box closes.
TEST(ProgramFrame, TheTrayWorksWhileTheRejectedSettingsBoxIsOpen) {
    Sandbox sandbox;
    write_file(sandbox.config_file(), "{\"capture_mode\": ");
    Program program = Program::start(sandbox, {L"--background"});
    ASSERT_TRUE(program.wait_ready());
    const auto box = wait_message_box(program.pid());
    ASSERT_TRUE(box) << "the rejected settings were not told";
    ASSERT_TRUE(choose_tray_item(program, TrayItem::NewSnip));
    EXPECT_NE(program.wait_window(L"ZorvekOverlay"), nullptr) << "\"New Snip\" waited for the box";
    // The box must still be open here, or the overlay might have appeared only after it closed.
    EXPECT_TRUE(IsWindow(box->window));
    press_keys({VK_ESCAPE});
    // The overlay has to be gone before the box is dismissed, or the last check would take this
    // one for a new snip.
    ASSERT_TRUE(wait_until([&] { return program.find_window(L"ZorvekOverlay") == nullptr; }))
        << "Esc did not cancel the snip";
    dismiss_message_box(*box);
    ASSERT_TRUE(wait_until([&] { return !IsWindow(box->window); }));
    // Here a timeout is the pass: the wait runs its full second without an overlay appearing.
    EXPECT_FALSE(wait_until([&] { return program.find_window(L"ZorvekOverlay") != nullptr; }, 1000ms))
        << "a snip started when the box closed";
    EXPECT_EQ(program.quit(), std::optional<DWORD>(0));
}

}  // namespace
}  // namespace zorvek::e2e
