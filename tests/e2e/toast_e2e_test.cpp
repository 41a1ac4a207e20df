/*
 * Starts the program and checks what it leaves behind for toast notifications: two registry keys,
 * an icon file and a log. The icon and log live in the sandbox's application data folder, but the
 * keys sit under HKEY_CURRENT_USER and outlast a sandbox, so the tests that read them delete them
 * before the start. File and registry checks come after wait_ready, when registration is expected
 * to be done.
 */
#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "driver_win.hpp"
#include "shell/toast.hpp"

namespace zorvek::e2e {
namespace {

namespace fs = std::filesystem;

const wchar_t* APP_ID_KEY = L"SOFTWARE\\Classes\\AppUserModelId\\Zorvek.Zorvek";
const wchar_t* SETTINGS_KEY = L"Software\\Microsoft\\Windows\\CurrentVersion\\Notifications\\Settings\\Zorvek.Zorvek";

// The size goes in as bytes, not characters. RegGetValueW ends the text with a zero itself. A
// missing value, another type or text too long for the buffer all give nullopt.
std::optional<std::wstring> reg_text(const wchar_t* key, const wchar_t* name) {
    wchar_t buf[2048];
    DWORD size = sizeof buf;
    if (RegGetValueW(HKEY_CURRENT_USER, key, name, RRF_RT_REG_SZ, nullptr, buf, &size) != ERROR_SUCCESS) return std::nullopt;
    return std::wstring(buf);
}

std::optional<DWORD> reg_dword(const wchar_t* key, const wchar_t* name) {
    DWORD value = 0, size = sizeof value;
    // The flag makes a value of another type fail, so it reads as absent.
    if (RegGetValueW(HKEY_CURRENT_USER, key, name, RRF_RT_REG_DWORD, nullptr, &value, &size) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    return value;
}

// The results are ignored because a key that is already absent is just as good.
void delete_registration() {
    RegDeleteTreeW(HKEY_CURRENT_USER, APP_ID_KEY);
    RegDeleteTreeW(HKEY_CURRENT_USER, SETTINGS_KEY);
}

// The messages of toast.log, without their time stamps; checks the stamp form.
std::vector<std::string> log_messages(const fs::path& log) {
    std::vector<std::string> out;
    std::istringstream in(read_file(log));
    const std::regex line(R"(^\[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3}\] (.*)$)");
    for (std::string text; std::getline(in, text);) {
        std::smatch m;
        if (std::regex_match(text, m, line)) {
            out.push_back(m[1]);
        } else {
            // Kept in the list so that later lines hold their index and a failed comparison shows
            // the bad line.
            out.push_back("<malformed> " + text);
        }
    }
    return out;
}

// The first call only measures and the second fills the buffer. The length is passed in, so no
// terminator is counted; an empty path gives an empty string.
std::string utf8(const fs::path& p) {
    const std::wstring& w = p.native();
    std::string out(WideCharToMultiByte(CP_UTF8, 0, w.c_str(), int(w.size()), nullptr, 0, nullptr, nullptr), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.c_str(), int(w.size()), out.data(), int(out.size()), nullptr, nullptr);
    return out;
}

TEST(ToastRegistration, FirstStartWritesIconKeysAndLogAndTheFailedToastIsLogged) {
    delete_registration();
    Sandbox sandbox;
    const fs::path icon = sandbox.appdata() / L"Zorvek" / L"zorvek.png";
    const fs::path log = sandbox.appdata() / L"Zorvek" / L"toast.log";
    Program program = Program::start(sandbox);  // no arguments: the "running" toast is due
    ASSERT_TRUE(program.wait_ready());
    // The log is complete at three lines, and the fixed indexes below need all of them.
    ASSERT_TRUE(wait_until([&] { return log_messages(log).size() >= 3; })) << read_file(log);

    const auto png = toast_icon_png();
    EXPECT_EQ(read_file(icon), std::string(png.begin(), png.end()));
    EXPECT_EQ(reg_text(APP_ID_KEY, L"DisplayName"), L"Zorvek");
    EXPECT_EQ(reg_text(APP_ID_KEY, L"IconUri"), icon.wstring());
    EXPECT_EQ(reg_dword(SETTINGS_KEY, L"AllowUrgentNotifications"), 1u);

    const auto lines = log_messages(log);
    EXPECT_EQ(lines[0], "register: ok (icon=" + utf8(icon) + ")");
    EXPECT_EQ(lines[1], "urgent: AllowUrgentNotifications=1 set");
    // Wine has no toast platform: the show fails at the notifier and says so.
    EXPECT_TRUE(lines[2].starts_with("submit ready error: Os(")) << lines[2];
    EXPECT_EQ(program.quit(), std::optional<DWORD>(0));
}

TEST(ToastRegistration, UnchangedIconIsNotRewrittenAndAnotherOneIsReplaced) {
    Sandbox sandbox;
    const fs::path icon = sandbox.appdata() / L"Zorvek" / L"zorvek.png";
    const auto png = toast_icon_png();
    const std::string right(png.begin(), png.end());

    // The very bytes already there: the file keeps its old time.
    write_file(icon, right);
    // Two days back, so a rewrite during the test could not end up with the same time.
    fs::last_write_time(icon, fs::last_write_time(icon) - std::chrono::hours(48));
    // Read back from the file, since the file system may round the time it was given.
    const auto old_time = fs::last_write_time(icon);
    {
        // This block ends the first run completely before the icon is changed for the second.
        Program program = Program::start(sandbox, {L"--background"});
        ASSERT_TRUE(program.wait_ready());
        EXPECT_EQ(program.quit(), std::optional<DWORD>(0));
    }
    EXPECT_EQ(fs::last_write_time(icon), old_time);

    // Other bytes of the same length are replaced at the next start.
    std::string other = right;
    // XOR with a non-zero value always changes the byte, while the length stays the same. A
    // program comparing only sizes would miss it.
    other[100] ^= 0x5A;
    write_file(icon, other);
    Program program = Program::start(sandbox, {L"--background"});
    ASSERT_TRUE(program.wait_ready());
    EXPECT_EQ(read_file(icon), right);
    EXPECT_EQ(program.quit(), std::optional<DWORD>(0));
}

TEST(ToastRegistration, WithoutAppDataTheExecutableIsTheIconAndNothingIsLogged) {
    delete_registration();
    Sandbox sandbox;
    // Has to happen before the start, because a process receives its environment when it is
    // created.
    sandbox.env.push_back({L"APPDATA", std::nullopt});
    Program program = Program::start(sandbox, {L"--background"});
    ASSERT_TRUE(program.wait_ready());
    // With no folder to put the PNG in, the icon entry falls back to the program file.
    EXPECT_EQ(reg_text(APP_ID_KEY, L"IconUri"), (exe_dir() / L"zorvek.exe").wstring());
    EXPECT_EQ(reg_dword(SETTINGS_KEY, L"AllowUrgentNotifications"), 1u);
    EXPECT_FALSE(fs::exists(sandbox.appdata() / L"Zorvek" / L"toast.log"));
    EXPECT_EQ(program.quit(), std::optional<DWORD>(0));
}

}  // namespace
}  // namespace zorvek::e2e
