#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "capture/windetect.hpp"

namespace zorvek {

// EnumWindows callback: appends the window's entry to the std::vector<WindowEntry>
// at lparam when it is a visible, enabled, uncloaked top-level frame.
BOOL CALLBACK collect_window(HWND window, LPARAM list);

// The window's title; empty when it has none.
std::u16string window_title(HWND window);

// Every visible top-level window, topmost first.
std::vector<WindowEntry> collect_top_level_windows();

}  // namespace zorvek
