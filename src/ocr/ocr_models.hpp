#pragma once
// The OCR models held in the program image.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zorvek {

struct ModelBytes {
    const void* data = nullptr;
    size_t size = 0;
};

struct OcrModelSet {
    ModelBytes det;  // text detection as one model; when empty, det_parts are used
    std::vector<ModelBytes> det_parts;  // text detection cut into parts that run in turn
    ModelBytes cls;  // text-line orientation
    ModelBytes rec;  // recognition, dictionary in metadata "character"
};

OcrModelSet embedded_ocr_models();

}  // namespace zorvek
