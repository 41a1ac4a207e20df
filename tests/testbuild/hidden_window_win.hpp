// The test build's hidden windows, which end-to-end tests find by class name.
#pragma once
#include <windows.h>

namespace zorvek {

// Registers `class_name` with `proc` and makes a never-shown top-level window
// of it (a tool window, so no taskbar button appears even if it were shown).
inline HWND make_hidden_test_window(const wchar_t* class_name, WNDPROC proc) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = class_name;
    RegisterClassW(&wc);
    return CreateWindowExW(WS_EX_TOOLWINDOW, class_name, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, wc.hInstance,
                           nullptr);
}

}  // namespace zorvek
