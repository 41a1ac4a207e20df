#pragma once
// The one way the program reads text from an image, and the lifetime of the
// process-wide OCR engine behind it.
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/bitmap.hpp"
#include "ocr_lite.hpp"
#include "ocr_models.hpp"
#include "ocr_result.hpp"

namespace zorvek {

constexpr float OCR_SMALL_TEXT_PX = 15.0f;
constexpr float OCR_TARGET_TEXT_PX = 24.0f;
constexpr float OCR_DEFAULT_UPSCALE = 2.0f;
constexpr float OCR_MAX_UPSCALED_SIDE = 3200.0f;
constexpr float OCR_MIN_UPSCALE = 1.3f;
constexpr int64_t OCR_IDLE_UNLOAD_SECS = 120;
// Largest image read at its own scale: detection needs about 30 bytes a pixel.
constexpr uint32_t OCR_MAX_SIDE = 16384;
constexpr uint64_t OCR_MAX_PIXELS = 36'000'000;

// An OcrResult, or the error text of a failed run.
using OcrOutcome = std::variant<OcrResult, std::string>;

// The engine, or the reason its build failed.
using EngineBuild = std::variant<OcrEngine, std::string>;

// Intra-op threads of the detection session (and the orientation session built beside it).
constexpr int OCR_DETECTION_THREADS = 2;

EngineResult<SessionOptionsPtr> configure_ocr_session(SessionOptionsPtr options, int intra_op_threads = 2);
EngineBuild build_ocr_engine_from(const OcrModelSet& models);
EngineBuild build_ocr_engine();
void release_ocr_engine(OcrEngine& engine);

// Median of the boxes' heights (upper middle for an even count); none when no height is positive.
std::optional<float> median_box_height(const std::vector<DetectedBox>& boxes);

// The second-pass factor for an image of width x height: 1 means no second pass.
// Only meaningful when the median is absent or below OCR_SMALL_TEXT_PX.
float upscale_factor(std::optional<float> median, uint32_t width, uint32_t height);

// round(side x factor), at least 1, saturating.
uint32_t upscaled_side(uint32_t side, float factor);

// The two engine stages that the passes of a run call, behind one seam so that the
// pass decisions can be checked with a stand-in.
class OcrStages {
public:
    virtual ~OcrStages() = default;
    // Boxes in pixels of `padded`.
    virtual EngineResult<std::vector<DetectedBox>> detect(const OcrEngine& engine, const RgbImage& padded,
                                                          const DetectionScale& scale) = 0;
    // One result per box, its corners without the white border.
    virtual EngineResult<std::vector<BoxResult>> recognize(const OcrEngine& engine, const RgbImage& padded,
                                                           std::vector<DetectedBox> boxes, unsigned readers) = 0;
};

// The engine's own stages.
OcrStages& engine_stages();

class OcrService {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    using Builder = std::function<EngineBuild()>;

    explicit OcrService(Builder builder = build_ocr_engine, Clock clock = std::chrono::steady_clock::now);
    ~OcrService();
    OcrService(const OcrService&) = delete;
    OcrService& operator=(const OcrService&) = delete;

    OcrOutcome run(const Bitmap& bitmap);
    void unload_idle(bool editor_open, bool snip_active);
    bool engine_loaded();
    // Threads reading lines at once (OCR_LINE_READERS unless changed; 1 reads them one by one).
    void set_line_readers(unsigned readers) { line_readers_ = readers; }
    // Stages in place of the engine's (null puts them back); set before the first run.
    void set_stages(OcrStages* stages) { stages_ = stages ? stages : &engine_stages(); }

private:
    OcrOutcome run_with_engine(const OcrEngine& engine, const Bitmap& bitmap, RgbImage rgb);
    void touch_last_used();

    Builder builder_;
    std::atomic<unsigned> line_readers_{OCR_LINE_READERS};
    OcrStages* stages_ = &engine_stages();
    Clock clock_;
    // OCR_ENGINE: held for a whole run (build included), so runs are serialised.
    std::mutex engine_mutex_;
    std::optional<OcrEngine> engine_;
    // OCR_LAST_USED: held for one read or one store; always taken after engine_mutex_.
    std::mutex last_used_mutex_;
    std::optional<std::chrono::steady_clock::time_point> last_used_;
};

// The process-wide service.
OcrService& ocr_service();
OcrOutcome run_ocr(const Bitmap& bitmap);

// Test builds of the program put a scripted reader in place of the engine
// behind run_ocr; null puts the engine back.
using OcrRunner = OcrOutcome (*)(const Bitmap& bitmap);
void set_ocr_runner(OcrRunner runner);

void unload_idle_ocr_engine(bool editor_open, bool snip_active);

}  // namespace zorvek
