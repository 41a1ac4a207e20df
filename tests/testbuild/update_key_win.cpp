// Test build only: the manifest signer's key is the throwaway public key an
// end-to-end test made and passed in ZORVEK_TEST_UPDATE_PUBLIC_KEY.
#include <windows.h>

#include "base/text_win.hpp"
#include "update_check.hpp"

namespace {

const bool update_key_installed = [] {
    wchar_t key[256];
    const DWORD n = GetEnvironmentVariableW(L"ZORVEK_TEST_UPDATE_PUBLIC_KEY", key, DWORD(std::size(key)));
    if (n == 0 || n >= std::size(key)) return false;
    zorvek::set_update_public_key(zorvek::narrow(std::wstring_view(key, n)));
    return true;
}();

}  // namespace
