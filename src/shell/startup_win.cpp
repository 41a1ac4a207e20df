/*
 * Applies the start-up rules to the current user's Run key in the Windows registry. Normalizing
 * and toggling open the key, change the value where needed and then ask is_startup_enabled, so
 * their result shows what the registry holds, not what was attempted. Keys opened along the way
 * sit in a KeyCloser, which closes them on every way out.
 */
#include "shell/startup_win.hpp"

#include "shell/startup.hpp"
#include "base/text.hpp"

#include <cstring>
#include <system_error>
#include <vector>

namespace zorvek {

namespace {

constexpr wchar_t RUN_KEY[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";

const wchar_t* value_name() { return reinterpret_cast<const wchar_t*>(STARTUP_VALUE_NAME); }

std::u16string_view as_u16(std::wstring_view w) { return {reinterpret_cast<const char16_t*>(w.data()), w.size()}; }

// Closes the key it holds when it goes out of scope.
struct KeyCloser {
    HKEY key = nullptr;
    ~KeyCloser() {
        if (key != nullptr) RegCloseKey(key);
    }
};

// The error_code overload turns a failed lookup into false instead of an exception.
bool names_existing_file(std::u16string_view path) {
    std::error_code ec;
    const std::filesystem::path p(std::wstring(reinterpret_cast<const wchar_t*>(path.data()), path.size()));
    return std::filesystem::is_regular_file(p, ec);  // follows links; a folder does not count
}

}  // namespace

std::optional<std::filesystem::path> running_executable_path() {
    // A result equal to the buffer size means the path was cut off, so the buffer doubles from 260
    // characters to 520 and so on up to 33280 before the function gives up.
    std::vector<wchar_t> buf(MAX_PATH);
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
        if (n == 0) return std::nullopt;
        if (n < buf.size()) return std::filesystem::path(std::wstring(buf.data(), n));
        if (buf.size() >= 32768) return std::nullopt;
        buf.resize(buf.size() * 2);
    }
}

// The caller owns the returned key and must close it.
HKEY open_run_key(LSTATUS* error) {
    HKEY key = nullptr;
    const LSTATUS rc = RegCreateKeyExW(HKEY_CURRENT_USER, RUN_KEY, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                       KEY_READ | KEY_SET_VALUE | KEY_CREATE_SUB_KEY, nullptr, &key, nullptr);
    if (error != nullptr) *error = rc;
    return rc == ERROR_SUCCESS ? key : nullptr;
}

// Asks for the size first and the data second; the type is checked again because another process
// can change the value between the two calls.
std::optional<std::u16string> read_startup_value(HKEY key) {
    DWORD type = 0, size = 0;
    if (RegQueryValueExW(key, value_name(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return std::nullopt;
    if (type != REG_SZ && type != REG_EXPAND_SZ) return std::nullopt;
    std::vector<BYTE> data(size + sizeof(wchar_t));
    DWORD got = size;
    if (RegQueryValueExW(key, value_name(), nullptr, &type, data.data(), &got) != ERROR_SUCCESS) return std::nullopt;
    if (type != REG_SZ && type != REG_EXPAND_SZ) return std::nullopt;
    // The count is in bytes, so an odd last byte is dropped. Registry text may or may not carry
    // its terminator, hence the loop that strips trailing zeros.
    std::u16string text(got / sizeof(char16_t), u'\0');
    std::memcpy(text.data(), data.data(), text.size() * sizeof(char16_t));
    while (!text.empty() && text.back() == u'\0') text.pop_back();
    if (!utf16_to_utf8(text)) return std::nullopt;
    return text;
}

LSTATUS write_startup_value(HKEY key, const std::u16string& text) {
    // The size is in bytes and includes the terminating zero: 10 characters give 22.
    return RegSetValueExW(key, value_name(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                          static_cast<DWORD>((text.size() + 1) * sizeof(char16_t)));
}

bool is_startup_enabled() {
    KeyCloser k;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, RUN_KEY, 0, KEY_READ, &k.key) != ERROR_SUCCESS) {
        k.key = nullptr;
        return false;
    }
    return read_startup_value(k.key).has_value();
}

bool normalize_startup_value() {
    KeyCloser k;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, RUN_KEY, 0, KEY_READ, &k.key) == ERROR_SUCCESS) {
        if (const auto stored = read_startup_value(k.key)) {
            std::optional<std::u16string> exe;
            if (const auto p = running_executable_path()) exe = std::u16string(as_u16(p->native()));
            if (const auto wanted = normalized_run_value(*stored, names_existing_file, exe)) {
                // The key is opened for writing only when the text must change, and a missing
                // value is not created here.
                KeyCloser w{open_run_key()};
                if (w.key != nullptr) write_startup_value(w.key, *wanted);
            }
        }
    } else {
        k.key = nullptr;
    }
    return is_startup_enabled();
}

bool toggle_startup(bool enabled) {
    if (enabled) {
        KeyCloser k;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, RUN_KEY, 0, KEY_READ | KEY_SET_VALUE, &k.key) == ERROR_SUCCESS) {
            RegDeleteValueW(k.key, value_name());
        } else {
            k.key = nullptr;
        }
    } else if (const auto exe = running_executable_path()) {
        KeyCloser k{open_run_key()};
        if (k.key != nullptr) write_startup_value(k.key, standard_run_value(as_u16(exe->native())));
    }
    return is_startup_enabled();
}

}  // namespace zorvek
