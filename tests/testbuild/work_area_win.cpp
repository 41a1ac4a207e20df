// Lets end-to-end tests move the work area, as a taskbar that moves or grows
// does: the test build makes a hidden top-level window of class
// "ZorvekTestWorkArea" on the main thread, and WM_USER+1 posted to it with
// wParam = MAKELONG(left, top) and lParam = MAKELONG(right, bottom) sets the
// work area with SPI_SETWORKAREA and has the system tell every window (Wine
// keeps the work area per process, so only the program itself can change
// the one it reads).
#include <windows.h>

#include "hidden_window_win.hpp"

namespace zorvek {
namespace {

LRESULT CALLBACK work_area_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_USER + 1) {
        RECT area{LOWORD(wparam), HIWORD(wparam), LOWORD(lparam), HIWORD(lparam)};
        SystemParametersInfoW(SPI_SETWORKAREA, 0, &area, SPIF_UPDATEINIFILE | SPIF_SENDCHANGE);
        return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

// Made during static initialisation, which runs on the main thread.
const HWND work_area_window = make_hidden_test_window(L"ZorvekTestWorkArea", work_area_proc);

}  // namespace
}  // namespace zorvek
