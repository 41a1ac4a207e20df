// The two shapes of a system failure in the update code's error texts: a
// Windows code ("message (0x80070005)") and a file operation's
// ("message (os error 5)").
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace zorvek {

// What HRESULT_FROM_WIN32 makes of a Win32 error code.
uint32_t hresult_from_win32(uint32_t error);
// An NTSTATUS as an HRESULT: the status with the NT facility bit set.
uint32_t hresult_from_nt(uint32_t status);

// The system's message (trailing blanks and line breaks dropped), a blank and
// the code as "(0x%08X)"; the bare "0x%08X" when there is no message.
std::string format_windows_error(std::string_view message, uint32_t hresult);

// The system's message followed by " (os error N)".
std::string format_os_error(std::string_view message, uint32_t code);

}  // namespace zorvek
