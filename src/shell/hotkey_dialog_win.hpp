// The Change Hotkey dialog: records a new capture shortcut with a keyboard
// hook of its own and assigns it.
#pragma once
#include <windows.h>

#include "shell/app_win.hpp"

namespace zorvek {

inline constexpr const wchar_t* HOTKEY_DIALOG_CLASS = L"ZorvekHotkeyDialog";

// Runs the dialog's own message loop until Cancel, Assign or close; the
// hotkey stays disarmed meanwhile. When the window or the hook cannot be made
// it shows why and returns with everything as it was.
void run_hotkey_dialog(AppState& state);

// The recording holds a main key and a combination the rules allow.
bool recorded_hotkey_valid();

}  // namespace zorvek
