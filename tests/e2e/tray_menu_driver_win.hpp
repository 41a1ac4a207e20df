// Drives the tray icon's popup menu of a running zorvek.exe: the test plays
// the shell's part (the icon's right-button notification) and then picks an
// item with the keyboard, as a user could.
#pragma once
#include <windows.h>

#include <gtest/gtest.h>

#include "driver_win.hpp"
#include "shell/tray_win.hpp"

namespace zorvek::e2e {

inline HWND tray_popup(const Program& program) {
    const HWND menu = program.find_window(L"#32768");
    return menu != nullptr && IsWindowVisible(menu) ? menu : nullptr;
}

// Moves the pointer and waits until it reads there on several polls in a
// row: an injected move can land late, after a position read at once.
inline bool settle_pointer_at(int x, int y) {
    mouse_move(x, y);
    int steady = 0;
    return wait_until([&] {
        POINT p{};
        steady = GetCursorPos(&p) && p.x == x && p.y == y ? steady + 1 : 0;
        return steady >= 6;
    });
}

// Opens the menu as a right click on the icon would; false when it did not show.
inline bool open_tray_menu(const Program& program) {
    const HWND tray = program.find_window(TRAY_WINDOW_CLASS);
    if (tray == nullptr) return false;
    // The menu opens at the pointer. A move still on its way would open it
    // elsewhere and then, crossing the menu, clear the highlight the keys set.
    if (!settle_pointer_at(300, 200)) return false;
    PostMessageW(tray, TRAY_CALLBACK_MESSAGE, 1, WM_RBUTTONDOWN);
    // Keys reach the menu only once the program holds the foreground.
    return wait_until([&] {
        DWORD owner = 0;
        GetWindowThreadProcessId(GetForegroundWindow(), &owner);
        return tray_popup(program) != nullptr && owner == program.pid();
    });
}

// Highlights the item from the nearer end of the menu, whatever the mouse
// highlighted before (the menu itself skips separators).
inline void walk_to(TrayItem item) {
    const std::size_t index = tray_index(item);
    if (index < TRAY_ITEM_COUNT / 2) {
        press_keys({VK_HOME});
        for (std::size_t i = 0; i < index; ++i) press_keys({VK_DOWN});
    } else {
        press_keys({VK_END});
        for (std::size_t i = index; i + 1 < TRAY_ITEM_COUNT; ++i) press_keys({VK_UP});
    }
}

// Walks to the item and takes it.
inline ::testing::AssertionResult choose_tray_item(const Program& program, TrayItem item) {
    if (!open_tray_menu(program)) return ::testing::AssertionFailure() << "the tray menu did not open";
    walk_to(item);
    press_keys({VK_RETURN});
    if (!wait_until([&] { return tray_popup(program) == nullptr; })) {
        return ::testing::AssertionFailure() << "the tray menu did not close after the keys";
    }
    return ::testing::AssertionSuccess();
}

// For a disabled item: Enter cannot take it, so the menu may stay open; Escape closes it then.
inline ::testing::AssertionResult try_disabled_tray_item(const Program& program, TrayItem item) {
    if (!open_tray_menu(program)) return ::testing::AssertionFailure() << "the tray menu did not open";
    walk_to(item);
    press_keys({VK_RETURN});
    if (!wait_until([&] { return tray_popup(program) == nullptr; }, 1000ms)) press_keys({VK_ESCAPE});
    if (!wait_until([&] { return tray_popup(program) == nullptr; })) {
        return ::testing::AssertionFailure() << "the tray menu did not close";
    }
    return ::testing::AssertionSuccess();
}

}  // namespace zorvek::e2e
