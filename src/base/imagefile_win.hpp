#pragma once
// Reading image files into a Bitmap with the system's imaging codecs.
#include <filesystem>
#include <optional>
#include <string>

#include "base/bitmap.hpp"

namespace zorvek {

struct DecodedImage {
    std::optional<Bitmap> bitmap;  // BGRA at origin (0, 0)
    std::string error;             // the codec's or the system's text when there is no bitmap
};

// Decodes the file with the codec its extension names (png, jpg, jpeg, bmp,
// gif, tif, tiff, webp). The calling thread must have COM initialised.
DecodedImage decode_image_file(const std::filesystem::path& path);

// The system's text for an HRESULT, or "error 0x…" when it has none.
std::string hresult_text(long hr);

}  // namespace zorvek
