// zorvek.exe's version resource names the running version, in numbers and text.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver_win.hpp"
#include "manifest.hpp"
#include "shell/config.hpp"

namespace zorvek {
namespace {

TEST(VersionResource, ProgramFileCarriesTheRunningVersion) {
    const std::wstring exe = (e2e::exe_dir() / L"zorvek.exe").wstring();
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(exe.c_str(), &ignored);
    ASSERT_GT(size, 0u) << "no version resource, error " << GetLastError();
    // The pointers that VerQueryValueW returns below point into this buffer, so it must outlive
    // them, and they are not freed.
    std::vector<char> info(size);
    ASSERT_TRUE(GetFileVersionInfoW(exe.c_str(), 0, size, info.data()));

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT fixed_size = 0;
    ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &fixed_size));
    const auto version = parse_version(APP_VERSION);
    ASSERT_TRUE(version);
    for (const auto& [ms, ls] : {std::pair{fixed->dwFileVersionMS, fixed->dwFileVersionLS},
                                 std::pair{fixed->dwProductVersionMS, fixed->dwProductVersionLS}}) {
        EXPECT_EQ((Version{HIWORD(ms), LOWORD(ms), HIWORD(ls), LOWORD(ls)}), *version);
    }

    for (const wchar_t* name : {L"FileVersion", L"ProductVersion"}) {
        wchar_t* text = nullptr;
        UINT length = 0;
        // The block name is the language 0409 (US English) and the code page 04B0 (Unicode), in
        // hex; the query fails unless the resource uses the same pair.
        const std::wstring key = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
        ASSERT_TRUE(VerQueryValueW(info.data(), key.c_str(), reinterpret_cast<void**>(&text), &length)) << name;
        const std::string got(text, text + wcslen(text));
        EXPECT_EQ(got, APP_VERSION) << name;
    }
}

}  // namespace
}  // namespace zorvek
