/*
 * Checks the text rules behind the stored start-up command with fixed inputs and expected results:
 * building the standard form, finding the program path inside a value, trimming blanks and
 * deciding on a rewrite. Registry and disk play no part, because the rewrite gets its file check
 * as a lambda over a fixed set of paths and the running executable as an argument. An empty
 * optional means that no candidate was found or that nothing has to be written.
 */
#include "shell/startup.hpp"
#include "base/text.hpp"

#include <gtest/gtest.h>

#include <set>

namespace zorvek {
namespace {

TEST(StartupValue, StandardFormQuotesThePathAndAddsBackground) {
    EXPECT_EQ(standard_run_value(u"C:\\Program Files\\Zorvek\\zorvek.exe"),
              u"\"C:\\Program Files\\Zorvek\\zorvek.exe\" --background");
}

TEST(StartupValue, CandidateRulesFindTheProgramPath) {
    struct Case {
        std::u16string value;
        std::optional<std::u16string> candidate;
    };
    // A quoted value yields the text between its quotes, or nothing when the closing quote is
    // missing. An unquoted one is cut after the first .exe in either letter case, or kept whole
    // without one, so "C:\Apps\tool --flag" keeps its flag.
    const Case cases[] = {
        {u"\"C:\\Apps\\snip.exe\" --background", u"C:\\Apps\\snip.exe"},
        {u"\"C:\\Apps\\no close", std::nullopt},
        {u"\"\" x", u""},
        {u"C:\\Apps\\snip.exe", u"C:\\Apps\\snip.exe"},
        {u"C:\\Apps\\SNIP.EXE -x", u"C:\\Apps\\SNIP.EXE"},
        {u"C:\\a.exe\\b.exe", u"C:\\a.exe"},  // the first .exe wins
        {u"C:\\Apps\\tool.Exe", u"C:\\Apps\\tool.Exe"},
        {u"C:\\Apps\\tool --flag", u"C:\\Apps\\tool --flag"},
        {u".exe", u".exe"},
        {u"", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(startup_candidate(c.value), c.candidate) << utf16_to_utf8_lossy(c.value);
    }
}

TEST(StartupValue, TrimmingUsesUnicodeWhiteSpace) {
    EXPECT_EQ(trim_unicode_whitespace(u" \t\u00a0\u3000x y\u2029\r\n"), u"x y");
    EXPECT_EQ(trim_unicode_whitespace(u"\u200bx"), u"\u200bx");  // zero-width space is no white space
    EXPECT_EQ(trim_unicode_whitespace(u"   "), u"");
}

TEST(StartupValue, StartUpRewriteKeepsExistingProgramsAndFixesTheForm) {
    // The set compares by exact case, so SNIP.EXE needs its own entry; without it that row would
    // fall back to run_exe.
    const std::set<std::u16string> files = {u"C:\\Apps\\snip.exe", u"C:\\Apps\\SNIP.EXE",
                                            u"C:\\Zorvek\\zorvek.exe"};
    const auto is_file = [&](std::u16string_view p) { return files.count(std::u16string(p)) > 0; };
    const std::optional<std::u16string> exe = u"C:\\Run\\zorvek.exe";
    const std::u16string run_exe = u"\"C:\\Run\\zorvek.exe\" --background";

    struct Case {
        const char* name;
        std::u16string stored;
        std::optional<std::u16string> wanted;
    };
    // A wanted value of nullopt means the stored text is good enough already, even with blanks
    // around it.
    const Case cases[] = {
        {"bare existing path", u"C:\\Apps\\snip.exe", u"\"C:\\Apps\\snip.exe\" --background"},
        {"standard form with blanks around", u"  \"C:\\Zorvek\\zorvek.exe\" --background \t", std::nullopt},
        {"standard form exactly", u"\"C:\\Zorvek\\zorvek.exe\" --background", std::nullopt},
        {"missing quoted file", u"\"C:\\Gone\\zorvek.exe\" --background", run_exe},
        {"unclosed quote", u"\"C:\\Apps\\snip.exe --background", run_exe},
        {"upper-case extension with argument", u"C:\\Apps\\SNIP.EXE -x", u"\"C:\\Apps\\SNIP.EXE\" --background"},
        {"folder is no file", u"\"C:\\Apps\" --background", run_exe},
        {"unexpanded variable", u"%LOCALAPPDATA%\\Zorvek\\zorvek.exe", run_exe},
        {"empty value", u"", run_exe},
        {"other argument dropped", u"\"C:\\Apps\\snip.exe\" --other", u"\"C:\\Apps\\snip.exe\" --background"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(normalized_run_value(c.stored, is_file, exe), c.wanted) << c.name;
    }
    // Without a known executable path nothing is written when the candidate fails.
    EXPECT_EQ(normalized_run_value(u"\"C:\\Gone\\x.exe\"", is_file, std::nullopt), std::nullopt);
    // The fallback path is needed just when the candidate fails, so an existing program is still
    // put into standard form here.
    EXPECT_EQ(normalized_run_value(u"C:\\Apps\\snip.exe", is_file, std::nullopt),
              u"\"C:\\Apps\\snip.exe\" --background");
}

}  // namespace
}  // namespace zorvek
