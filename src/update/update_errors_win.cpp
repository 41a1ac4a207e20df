/*
 * Looks up the text Windows holds for a code and passes both to the formatters; a failed lookup
 * yields an empty message.
 */
#include "update_errors_win.hpp"

#include "base/text_win.hpp"
#include "update_errors.hpp"

namespace zorvek {

namespace {
std::string module_message(HMODULE module, DWORD code) {
    wchar_t* text = nullptr;
    // Windows allocates the buffer and stores its address in text, hence the cast below and the
    // LocalFree. Inserts are ignored because no arguments are supplied for placeholders such as
    // %1.
    const DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS |
                        (module ? FORMAT_MESSAGE_FROM_HMODULE : FORMAT_MESSAGE_FROM_SYSTEM);
    const DWORD n = FormatMessageW(flags, module, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string out = n && text ? narrow(std::wstring_view(text, n)) : std::string();
    if (text) LocalFree(text);
    return out;
}
}  // namespace

std::string windows_error_text(DWORD error) {
    const uint32_t hresult = hresult_from_win32(error);
    return format_windows_error(module_message(nullptr, hresult), hresult);
}

std::string nt_status_text(LONG status) {
    // The table is searched by the plain status; the facility bit goes only into the code shown.
    return format_windows_error(module_message(GetModuleHandleW(L"ntdll.dll"), DWORD(status)),
                                hresult_from_nt(uint32_t(status)));
}

std::string os_error_text(DWORD error) { return format_os_error(module_message(nullptr, error), error); }

}  // namespace zorvek
