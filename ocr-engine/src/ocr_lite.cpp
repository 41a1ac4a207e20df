#include "ocr_lite.hpp"

#include <cmath>
#include <optional>

namespace zorvek {

EngineResult<std::vector<BoxResult>> recognize_boxes(const OcrEngine& engine, const RgbImage& padded,
                                                     std::vector<DetectedBox> boxes) {
    std::vector<BoxResult> results;
    results.reserve(boxes.size());
    FloatBuffer input;  // one model-input buffer for every line
    for (size_t i = 0; i < boxes.size(); ++i) {
        RecognizedLine line{"", std::nanf(""), {}};
        // Each crop lives only while its line is read.
        const std::optional<RgbImage> crop = crop_quad(padded, boxes[i].points);
        if (crop && crop->width > 0 && crop->height > 0) {
            auto read = recognize_text_line(engine.crnn_net, *crop, input, i + 1 == boxes.size());
            if (!read) return read.error();
            line = std::move(read.value());
        } else if (!engine.crnn_net.session) {
            return OcrEngineError::no_session();
        }
        BoxResult r;
        for (const Point& p : boxes[i].points) r.points.push_back({unpad(p.x), unpad(p.y)});
        r.box_score = boxes[i].score;
        r.text = std::move(line.text);
        r.text_score = line.score;
        r.char_positions = std::move(line.char_positions);
        results.push_back(std::move(r));
    }
    return results;
}

EngineResult<std::vector<BoxResult>> detect_and_recognize(const OcrEngine& engine, const RgbImage& image) {
    const RgbImage padded = pad_image(image);
    const DetectionScale scale = make_detection_scale(padded.width, padded.height);
    auto boxes = detect_text_boxes(engine.db_net, padded, scale);
    if (!boxes) return boxes.error();
    return recognize_boxes(engine, padded, std::move(boxes.value()));
}

}  // namespace zorvek
