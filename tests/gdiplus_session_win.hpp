#pragma once
// GDI+ started once for a Win32 test executable, as the program does at start-up.
#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

namespace zorvek::test_support {

inline void ensure_gdiplus() {
    static const bool started = [] {
        ULONG_PTR token = 0;
        Gdiplus::GdiplusStartupInput input;
        return Gdiplus::GdiplusStartup(&token, &input, nullptr) == Gdiplus::Ok;
    }();
    (void)started;
}

}  // namespace zorvek::test_support
