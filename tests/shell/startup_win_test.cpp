/*
 * Runs the start-up functions against the real Run key of the current user, storing raw values and
 * reading them back with their types. The fixture deletes the Zorvek value before and after each
 * test, so tests start from "off", and a value the user already had under that name does not
 * survive a run. Expected texts are built from the path of the running test program, because that
 * is what a rewrite falls back to.
 */
#include "shell/startup_win.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

namespace zorvek {
namespace {

const wchar_t* RUN_KEY = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";

struct Stored {
    DWORD type = REG_NONE;
    std::wstring text;
};

std::optional<Stored> stored_value() {
    wchar_t buf[2048] = {};
    // Offering one wchar_t less than the buffer holds keeps the last, zeroed element untouched, so
    // the text is terminated whatever was stored.
    DWORD size = sizeof buf - sizeof(wchar_t), type = 0;
    // RRF_NOEXPAND keeps %LOCALAPPDATA% as stored instead of replacing it, and RRF_RT_ANY lets
    // numbers through so that their type can be checked.
    if (RegGetValueW(HKEY_CURRENT_USER, RUN_KEY, L"Zorvek", RRF_RT_ANY | RRF_NOEXPAND, &type, buf, &size) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    return Stored{type, type == REG_DWORD ? std::wstring() : std::wstring(buf)};
}

void store(DWORD type, const void* data, DWORD bytes) { RegSetKeyValueW(HKEY_CURRENT_USER, RUN_KEY, L"Zorvek", type, data, bytes); }
// The size counts bytes and includes the terminating zero: "ab" is stored as 6 bytes.
void store_text(DWORD type, const std::wstring& text) { store(type, text.c_str(), DWORD((text.size() + 1) * sizeof(wchar_t))); }

class RunValue : public ::testing::Test {
protected:
    void SetUp() override { clear(); }
    void TearDown() override { clear(); }
    static void clear() {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, RUN_KEY, 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
            RegDeleteValueW(key, L"Zorvek");
            RegCloseKey(key);
        }
    }
    static std::wstring standard_for_this_exe() { return L"\"" + running_executable_path()->wstring() + L"\" --background"; }
};

TEST_F(RunValue, NoValueMeansOffAndNothingIsWritten) {
    EXPECT_FALSE(normalize_startup_value());
    EXPECT_FALSE(stored_value().has_value());
}

TEST_F(RunValue, ANumberIsNoValueUntilTheToggleReplacesIt) {
    const DWORD one = 1;
    store(REG_DWORD, &one, sizeof one);
    EXPECT_FALSE(is_startup_enabled());
    EXPECT_FALSE(normalize_startup_value());
    EXPECT_EQ(stored_value()->type, DWORD(REG_DWORD));  // left alone
    // The argument is the state before the toggle and the result the state after it: false writes
    // the value and gives true, true deletes it and gives false.
    EXPECT_TRUE(toggle_startup(false));
    EXPECT_EQ(stored_value()->type, DWORD(REG_SZ));
    EXPECT_EQ(stored_value()->text, standard_for_this_exe());
    EXPECT_FALSE(toggle_startup(true));
    EXPECT_FALSE(stored_value().has_value());
}

TEST_F(RunValue, StartUpRewriteFollowsTheCandidateRules) {
    const std::wstring exe = running_executable_path()->wstring();
    const std::wstring folder = running_executable_path()->parent_path().wstring();
    struct Case {
        const char* name;
        DWORD type;
        std::wstring stored;
        std::wstring wanted;
    };
    const Case cases[] = {
        {"unexpanded variable", REG_EXPAND_SZ, L"%LOCALAPPDATA%\\Zorvek\\zorvek.exe --background", standard_for_this_exe()},
        {"existing program without quotes", REG_SZ, exe + L" -x", L"\"" + exe + L"\" --background"},
        {"quoted folder", REG_SZ, L"\"" + folder + L"\" --background", standard_for_this_exe()},
        {"unclosed quote", REG_SZ, L"\"" + exe, standard_for_this_exe()},
        {"standard form in blanks stays", REG_SZ, L"  " + standard_for_this_exe() + L" ", L"  " + standard_for_this_exe() + L" "},
    };
    for (const auto& c : cases) {
        store_text(c.type, c.stored);
        // True reports that start-up is on, not that something was written; the last row gets it
        // with its value unchanged.
        EXPECT_TRUE(normalize_startup_value()) << c.name;
        const auto now = stored_value();
        ASSERT_TRUE(now) << c.name;
        EXPECT_EQ(now->text, c.wanted) << c.name;
        // Where the text was rewritten the type must be plain REG_SZ too, even if the old value
        // was REG_EXPAND_SZ.
        if (c.stored != c.wanted) {
            EXPECT_EQ(now->type, DWORD(REG_SZ)) << c.name;
        }
    }
}

}  // namespace
}  // namespace zorvek
