// Putting an image or text on the clipboard, and reading text from it.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zorvek {

// Replaces the clipboard's contents with the image (BGRA bytes as a Bitmap
// holds them, rows top-down) as a 32-bit CF_DIBV5 with alpha; the error text
// when the clipboard refused.
std::optional<std::string> set_clipboard_image(uint32_t width, uint32_t height, std::span<const uint8_t> bgra);

// Replaces the clipboard's contents with UTF-8 text as CF_UNICODETEXT; the
// error text when the clipboard refused or stayed busy.
std::optional<std::string> set_clipboard_text(std::string_view utf8);

// The clipboard's Unicode text as UTF-8 (unpaired surrogates replaced); none
// when it holds no text or cannot be opened.
std::optional<std::string> read_clipboard_text();

}  // namespace zorvek
