// Stands in for a release's setup program in the end-to-end tests: writes the
// command line it was started with, then each argument on a line of its own,
// to installer-command-line.txt beside itself, and ends.
#include <windows.h>

#include <shellapi.h>

#include <string>

namespace {
std::string utf8(const wchar_t* text) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(n > 0 ? n - 1 : 0, '\0');
    if (n > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
    return out;
}
}  // namespace

int wmain() {
    wchar_t self[MAX_PATH * 4];
    const DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH * 4);
    std::wstring record(self, n);
    record = record.substr(0, record.find_last_of(L'\\') + 1) + L"installer-command-line.txt";
    std::string text = utf8(GetCommandLineW()) + "\n";
    int argc = 0;
    if (LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc)) {
        for (int i = 0; i < argc; ++i) text += utf8(argv[i]) + "\n";
        LocalFree(argv);
    }
    HANDLE file = CreateFileW(record.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 1;
    DWORD written = 0;
    WriteFile(file, text.data(), DWORD(text.size()), &written, nullptr);
    CloseHandle(file);
    return 0;
}
