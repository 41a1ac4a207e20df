#pragma once
// Reading and writing the image files used by the OCR tests and benchmark:
// 8-bit PNG (grey, grey+alpha, RGB, RGBA; not interlaced) and binary PGM/PPM.
#include <optional>
#include <string>

#include "base/bitmap.hpp"

namespace zorvek {

std::optional<Bitmap> read_image_file(const std::string& path, std::string* error = nullptr);
bool write_png_file(const std::string& path, const Bitmap& bitmap);

}  // namespace zorvek
