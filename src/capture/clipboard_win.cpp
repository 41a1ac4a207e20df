#include "capture/clipboard_win.hpp"

#include <windows.h>

#include <cstring>

#include "base/imagefile_win.hpp"
#include "base/text.hpp"

namespace zorvek {

namespace {

std::string last_error_text() { return hresult_text(HRESULT_FROM_WIN32(GetLastError())); }

// The clipboard wants an owner window for data it keeps; a message-only
// window on the calling (main) thread serves for the process's life.
HWND clipboard_owner() {
    static HWND owner = CreateWindowExW(0, L"STATIC", nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                        GetModuleHandleW(nullptr), nullptr);
    return owner;
}

// Another program may hold the clipboard for a moment; a few short retries
// ride that out.
bool open_clipboard_with_retries() {
    const HWND owner = clipboard_owner();
    for (int attempt = 0; attempt < 10; ++attempt) {
        if (OpenClipboard(owner)) return true;
        Sleep(10);
    }
    return false;
}

const char* const CLIPBOARD_BUSY = "The native clipboard is not accessible due to being held by another party.";
const char* const CLIPBOARD_UNKNOWN = "Unknown error while interacting with the clipboard: ";

// Empties the clipboard and hands it `memory` as `format`. On failure the
// memory is freed and the error text returned; `set_failure` names a failed
// hand-over (the system's error text when none is given).
std::optional<std::string> place_on_clipboard(UINT format, HGLOBAL memory,
                                              std::optional<std::string_view> set_failure) {
    if (!open_clipboard_with_retries()) {
        GlobalFree(memory);
        return std::string(CLIPBOARD_BUSY);
    }
    EmptyClipboard();
    if (!SetClipboardData(format, memory)) {
        const std::string error = CLIPBOARD_UNKNOWN + (set_failure ? std::string(*set_failure) : last_error_text());
        CloseClipboard();
        GlobalFree(memory);
        return error;
    }
    CloseClipboard();  // the clipboard owns the memory now
    return std::nullopt;
}

}  // namespace

std::optional<std::string> set_clipboard_image(uint32_t width, uint32_t height, std::span<const uint8_t> bgra) {
    const uint64_t stride = uint64_t{width} * 4;
    const uint64_t image_bytes = stride * height;
    if (width == 0 || height == 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF || bgra.size() != image_bytes ||
        image_bytes > 0xFFFFFFFFull - sizeof(BITMAPV5HEADER))
        return std::string("The image or the text that was about the be transferred to/from the clipboard could not "
                           "be converted to the appropriate format.");

    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, sizeof(BITMAPV5HEADER) + static_cast<SIZE_T>(image_bytes));
    if (!memory) return CLIPBOARD_UNKNOWN + last_error_text();
    auto* header = static_cast<BITMAPV5HEADER*>(GlobalLock(memory));
    if (!header) {
        const std::string error = CLIPBOARD_UNKNOWN + last_error_text();
        GlobalFree(memory);
        return error;
    }
    *header = BITMAPV5HEADER{};
    header->bV5Size = sizeof(BITMAPV5HEADER);
    header->bV5Width = static_cast<LONG>(width);
    header->bV5Height = static_cast<LONG>(height);  // bottom-up, which every reader understands
    header->bV5Planes = 1;
    header->bV5BitCount = 32;
    header->bV5Compression = BI_BITFIELDS;
    header->bV5SizeImage = static_cast<DWORD>(image_bytes);
    header->bV5RedMask = 0x00FF0000;
    header->bV5GreenMask = 0x0000FF00;
    header->bV5BlueMask = 0x000000FF;
    header->bV5AlphaMask = 0xFF000000;
    header->bV5CSType = 0x73524742;  // LCS_sRGB
    header->bV5Intent = LCS_GM_IMAGES;
    auto* out = reinterpret_cast<uint8_t*>(header + 1);
    for (uint32_t y = 0; y < height; ++y)
        std::memcpy(out + static_cast<size_t>(y) * stride, bgra.data() + (static_cast<size_t>(height) - 1 - y) * stride,
                    static_cast<size_t>(stride));
    GlobalUnlock(memory);

    return place_on_clipboard(CF_DIBV5, memory, std::nullopt);
}

std::optional<std::string> set_clipboard_text(std::string_view utf8) {
    const std::u16string text = utf8_to_utf16(utf8).value_or(std::u16string());
    const SIZE_T bytes = (text.size() + 1) * sizeof(char16_t);
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
    if (!memory) return last_error_text();
    void* out = GlobalLock(memory);
    if (!out) {
        const std::string error = last_error_text();
        GlobalFree(memory);
        return error;
    }
    std::memcpy(out, text.data(), text.size() * sizeof(char16_t));
    GlobalUnlock(memory);
    return place_on_clipboard(CF_UNICODETEXT, memory, "Could not place the specified text to the clipboard");
}

std::optional<std::string> read_clipboard_text() {
    if (!IsClipboardFormatAvailable(CF_UNICODETEXT) || !open_clipboard_with_retries()) return std::nullopt;
    std::optional<std::string> out;
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        const SIZE_T bytes = GlobalSize(data);
        if (const auto* units = static_cast<const char16_t*>(GlobalLock(data))) {
            // The block may lack its terminator: never read past its size.
            const std::size_t limit = bytes / sizeof(char16_t);
            std::size_t n = 0;
            while (n < limit && units[n] != 0) ++n;
            out = utf16_to_utf8_lossy(std::u16string_view(units, n));
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    return out;
}

}  // namespace zorvek
