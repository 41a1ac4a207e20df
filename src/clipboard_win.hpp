// Putting an image on the clipboard.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace zorvek {

// Replaces the clipboard's contents with the image (BGRA bytes as a Bitmap
// holds them, rows top-down) as a 32-bit CF_DIBV5 with alpha; the error text
// when the clipboard refused.
std::optional<std::string> set_clipboard_image(uint32_t width, uint32_t height, std::span<const uint8_t> bgra);

}  // namespace zorvek
