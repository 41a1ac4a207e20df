#pragma once
// What one OCR run gives the editor and the search: characters, words and lines
// with pixel boxes (right and bottom exclusive) in the caller's bitmap.
#include <cstdint>
#include <string>
#include <vector>

namespace zorvek {

// Block number of a space inserted between two separately detected pieces of one line.
constexpr uint64_t GAP_SPACE_BLOCK = ~uint64_t(0);

struct OcrChar {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    uint64_t line = 0;
    uint64_t index = 0;
    uint64_t block = 0;
    uint32_t ch = 0;
    bool operator==(const OcrChar&) const = default;
};

struct OcrWord {
    std::string text;
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    uint64_t line = 0;
    uint64_t index = 0;
    bool operator==(const OcrWord&) const = default;
};

struct OcrResult {
    std::vector<OcrChar> chars;
    std::vector<OcrWord> words;
};

// Unicode White_Space.
bool is_ocr_white_space(uint32_t cp);

}  // namespace zorvek
