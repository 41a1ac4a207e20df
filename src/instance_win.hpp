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

// Second-instance path: hands `args` to the first instance. Returns 0.
int forward_to_first_instance(const std::vector<std::wstring>& args, HANDLE mutex);

// Takes the oldest forwarded list, or an empty list when none waits.
std::vector<std::wstring> pop_forwarded_args();

LRESULT CALLBACK instance_wnd_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

}  // namespace zorvek
