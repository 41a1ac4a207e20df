#pragma once
// The OCR engine object and its two whole-image entries: reading given boxes,
// and detecting then reading.
#include <string>
#include <vector>

#include "crnn_net.hpp"
#include "db_net.hpp"

namespace zorvek {

struct OrientationNet {
    std::vector<std::string> input_names;
    SessionPtr session;
};

struct OcrEngine {
    DbNet db_net;
    OrientationNet orientation_net;  // built with the others, never run
    CrnnNet crnn_net;
};

// One result per box in box order, or the first error. Boxes are in padded-image pixels;
// a box that cannot be straightened or has no pixels is read as an empty text.
EngineResult<std::vector<BoxResult>> recognize_boxes(const OcrEngine& engine, const RgbImage& padded,
                                                     std::vector<DetectedBox> boxes);

EngineResult<std::vector<BoxResult>> detect_and_recognize(const OcrEngine& engine, const RgbImage& image);

// Corner coordinate without the white border, saturating at 0.
inline uint32_t unpad(uint32_t c) { return c < OCR_PAD_PX ? 0 : c - OCR_PAD_PX; }

}  // namespace zorvek
