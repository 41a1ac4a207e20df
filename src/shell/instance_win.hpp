// The single running instance: its mutex, its hidden window, and the
// argument lists that later starts forward to it.
#pragma once
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

namespace zorvek {

inline constexpr const wchar_t* INSTANCE_MUTEX_NAME = L"Local\\Zorvek.SingleInstance";
inline constexpr const wchar_t* INSTANCE_WINDOW_CLASS = L"ZorvekInstance";

// Creates the hidden "ZorvekInstance" window; null with GetLastError set on failure.
HWND create_instance_window();

// Second-instance path: hands `args` to the first instance, an "--edit" path
// made absolute against this process's working folder. Returns 0.
int forward_to_first_instance(std::vector<std::wstring> args, HANDLE mutex);

// The list a WM_FORWARDED_ARGS with this wParam carries: its own list (none
// when it is gone), or for 0 the oldest list or an empty one.
std::optional<std::vector<std::wstring>> take_forwarded_args(WPARAM id);

LRESULT CALLBACK instance_wnd_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

}  // namespace zorvek
