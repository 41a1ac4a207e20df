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

// Threads that read lines at the same time on the one recognition session. Each of them
// runs the session on its own thread (one intra-op thread), so this is also the number of
// threads busy with OCR while lines are read.
constexpr unsigned OCR_LINE_READERS = 4;

// One result per box in box order, or the error of the first box (in box order) that failed.
// Boxes are in padded-image pixels; a box that cannot be straightened or has no pixels is
// read as an empty text. Up to `readers` threads read lines at once, the caller among them;
// the results do not depend on how many.
EngineResult<std::vector<BoxResult>> recognize_boxes(const OcrEngine& engine, const RgbImage& padded,
                                                     std::vector<DetectedBox> boxes,
                                                     unsigned readers = OCR_LINE_READERS);

EngineResult<std::vector<BoxResult>> detect_and_recognize(const OcrEngine& engine, const RgbImage& image,
                                                          unsigned readers = OCR_LINE_READERS);

// Corner coordinate without the padding border, saturating at 0.
inline uint32_t unpad(uint32_t c) { return c < OCR_PAD_PX ? 0 : c - OCR_PAD_PX; }

}  // namespace zorvek
