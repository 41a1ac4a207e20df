// The update code's texts for failed Windows calls, BCrypt statuses and file
// operations.
#pragma once
#include <windows.h>

#include <string>

namespace zorvek {

// The system's message for the error as an HRESULT, then "(0x8007xxxx)".
std::string windows_error_text(DWORD error = GetLastError());

// The NT status table's message for a BCrypt status, then the status as an
// HRESULT with the NT facility bit.
std::string nt_status_text(LONG status);

// The system's message for a Win32 error, then "(os error N)".
std::string os_error_text(DWORD error = GetLastError());

}  // namespace zorvek
