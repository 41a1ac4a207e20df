#pragma once
// Text-line recognition: the recognition network and its greedy CTC decoding.
#include <array>
#include <string>
#include <vector>

#include "ocr_utils.hpp"
#include "ort_api.hpp"

namespace zorvek {

struct CrnnNet {
    std::vector<std::string> dictionary;  // 0 is the blank "#", the last entry a single blank
    std::vector<std::string> input_names;
    SessionPtr session;
};

constexpr uint32_t REC_HEIGHT = 48;
constexpr std::array<float, 3> REC_MEAN = {127.5f, 127.5f, 127.5f};
constexpr std::array<float, 3> REC_SCALE = {1.0f / 127.5f, 1.0f / 127.5f, 1.0f / 127.5f};

// Width of the model input for a crop of w x h pixels (h > 0).
uint32_t recognition_width(uint32_t w, uint32_t h);

// Greedy CTC over T steps of C class scores each.
RecognizedLine ctc_decode(const float* scores, size_t steps, size_t classes,
                          const std::vector<std::string>& dictionary);

// Builds the class list from the model's "character" metadata value.
std::vector<std::string> dictionary_from_metadata(std::string value);

EngineResult<RecognizedLine> recognize_text_line(const CrnnNet& net, const RgbImage& crop);
// The same, with the model input built in `scratch` so that a run of lines reuses one buffer;
// `last` lets the session give back its working memory after the last line of a batch.
EngineResult<RecognizedLine> recognize_text_line(const CrnnNet& net, const RgbImage& crop, FloatBuffer& scratch,
                                                 bool last = false);

}  // namespace zorvek
