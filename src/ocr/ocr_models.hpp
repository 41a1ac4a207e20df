#pragma once
// The three OCR models held in the program image.
#include <cstddef>
#include <cstdint>

namespace zorvek {

struct ModelBytes {
    const void* data = nullptr;
    size_t size = 0;
};

struct OcrModelSet {
    ModelBytes det;  // text detection
    ModelBytes cls;  // text-line orientation
    ModelBytes rec;  // recognition, dictionary in metadata "character"
};

OcrModelSet embedded_ocr_models();

}  // namespace zorvek
