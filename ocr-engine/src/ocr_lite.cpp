#include "ocr_lite.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <limits>
#include <optional>
#include <thread>

namespace zorvek {
namespace {

// The lines of one recognize_boxes call, shared by its readers: each reader takes the
// next unread box of `order`, widest first, so that the last lines to start are short ones
// and the readers finish together. Each line is read the same way whoever reads it.
struct LineJob {
    const OcrEngine* engine = nullptr;
    const RgbImage* padded = nullptr;
    const std::vector<DetectedBox>* boxes = nullptr;
    std::vector<size_t> order;
    std::vector<RecognizedLine> lines;
    std::vector<std::optional<OcrEngineError>> errors;
    std::atomic<size_t> next{0};
    // The lowest box index that failed: boxes after it need not be read.
    std::atomic<size_t> first_failed{std::numeric_limits<size_t>::max()};
    std::exception_ptr thrown;  // set by at most one reader, under first_failed's claim
    std::atomic<bool> threw{false};

    void fail_at(size_t i) {
        size_t seen = first_failed.load();
        while (i < seen && !first_failed.compare_exchange_weak(seen, i)) {
        }
    }

    void read() noexcept {
        try {
            FloatBuffer input;  // one model-input buffer for every line of this reader
            const size_t n = boxes->size();
            for (;;) {
                const size_t k = next.fetch_add(1);
                if (k >= n) return;
                const size_t i = order[k];
                if (i > first_failed.load()) continue;
                // Each crop lives only while its line is read.
                const std::optional<RgbImage> crop = crop_quad(*padded, (*boxes)[i].points);
                if (crop && crop->width > 0 && crop->height > 0) {
                    auto line = recognize_text_line_in_pieces(engine->crnn_net, *crop, input, k + 1 == n);
                    if (!line) {
                        errors[i] = line.error();
                        fail_at(i);
                        continue;
                    }
                    lines[i] = std::move(line.value());
                } else if (!engine->crnn_net.session) {
                    errors[i] = OcrEngineError::no_session();
                    fail_at(i);
                }
            }
        } catch (...) {
            if (!threw.exchange(true)) thrown = std::current_exception();
            fail_at(0);
        }
    }
};

}  // namespace

EngineResult<std::vector<BoxResult>> recognize_boxes(const OcrEngine& engine, const RgbImage& padded,
                                                     std::vector<DetectedBox> boxes, unsigned readers) {
    const size_t n = boxes.size();
    LineJob job;
    job.engine = &engine;
    job.padded = &padded;
    job.boxes = &boxes;
    job.order.resize(n);
    {
        std::vector<uint32_t> widths(n);
        for (size_t i = 0; i < n; ++i) {
            const CropSize c = crop_quad_size(boxes[i].points);
            widths[i] = c.height ? recognition_width(c.width, c.height) : 0;
            job.order[i] = i;
        }
        std::stable_sort(job.order.begin(), job.order.end(),
                         [&](size_t a, size_t b) { return widths[a] > widths[b]; });
    }
    job.lines.assign(n, RecognizedLine{"", std::nanf(""), {}, {}});
    job.errors.resize(n);

    // The calling thread reads too; the others exist only while this call runs.
    const size_t extra = std::min<size_t>(std::max(readers, 1u), n) - std::min<size_t>(n, 1);
    std::vector<std::thread> pool;
    pool.reserve(extra);
    for (size_t k = 0; k < extra; ++k) {
        try {
            pool.emplace_back([&job] { job.read(); });
        } catch (...) {
            break;  // no thread to be had: the others share the work
        }
    }
    job.read();
    for (std::thread& t : pool) t.join();
    if (job.threw) std::rethrow_exception(job.thrown);
    if (const size_t f = job.first_failed.load(); f < n) return *job.errors[f];

    std::vector<BoxResult> results;
    results.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        BoxResult r;
        for (const Point& p : boxes[i].points) r.points.push_back({unpad(p.x), unpad(p.y)});
        r.box_score = boxes[i].score;
        RecognizedLine& line = job.lines[i];
        r.text = std::move(line.text);
        r.text_score = line.score;
        r.char_positions = std::move(line.char_positions);
        results.push_back(std::move(r));
    }
    return results;
}

EngineResult<std::vector<BoxResult>> detect_and_recognize(const OcrEngine& engine, const RgbImage& image,
                                                          unsigned readers) {
    const RgbImage padded = pad_image(image);
    const DetectionScale scale = make_detection_scale(padded.width, padded.height);
    auto boxes = detect_text_boxes(engine.db_net, padded, scale);
    if (!boxes) return boxes.error();
    return recognize_boxes(engine, padded, std::move(boxes.value()), readers);
}

}  // namespace zorvek
