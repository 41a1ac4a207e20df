/*
 * Turns a bitmap into recognised characters and words, and keeps one engine loaded between runs
 * while it is in use. OcrService::run checks the size, copies the pixels to RGB and builds the
 * engine if none is loaded; run_with_engine then does one or two detection passes, recognition and
 * layout. engine_mutex_ covers the engine for the whole build and run, while last_used_mutex_
 * covers the time of last use and is taken second. unload_idle drops an engine that has been idle
 * long enough, and the next run builds a new one.
 */
#include "ocr_service.hpp"

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <new>
#include <system_error>
#include <thread>

#include "base/imageops.hpp"
#include "ocr_layout.hpp"
#include "base/text.hpp"

namespace zorvek {
namespace {

const char* const CONVERT_ERROR = "Failed to convert bitmap into RGB image";
const char* const INIT_ERROR = "Failed to initialize PP-OCRv5 engine: ";
const char* const MEMORY_ERROR = "Not enough memory to read text from this image";


// Creates one session from model bytes and reads its input names.
std::optional<OcrEngineError> make_session(const ModelBytes& model, int intra_op_threads, SessionPtr& session,
                                           std::vector<std::string>& input_names) {
    const OrtApi* api = ort_api();
    OrtEnv* env = ort_env();
    if (!api || !env) return ort_error(nullptr);
    OrtSessionOptions* raw = nullptr;
    if (OrtStatus* st = api->CreateSessionOptions(&raw)) return ort_error(st);
    // The raw options get an owner at once, so the early returns below release them.
    auto options = configure_ocr_session(SessionOptionsPtr(raw), intra_op_threads);
    if (!options) return options.error();
    OrtSession* s = nullptr;
    if (OrtStatus* st = api->CreateSessionFromArray(env, model.data, model.size, options.value().get(), &s))
        return ort_error(st);
    // Ownership passes to the engine before the names are read; if that fails, release_ocr_engine
    // still frees the session.
    session.reset(s);
    auto names = session_input_names(s);
    if (!names) return names.error();
    input_names = std::move(names.value());
    return std::nullopt;
}

// The bitmap's first `count` pixels as packed red, green, blue (the caller checked they exist).
std::vector<uint8_t> first_pixels_as_rgb(const Bitmap& bitmap, size_t count) {
    std::vector<uint8_t> rgb(count * 3);
    const uint8_t* s = bitmap.pixels.data();
    uint8_t* d = rgb.data();
    // Source pixels are four bytes with blue first, so bytes 0 and 2 change places and the fourth
    // byte is dropped.
    for (size_t i = 0; i < count; ++i, s += 4, d += 3) {
        d[0] = s[2];
        d[1] = s[1];
        d[2] = s[0];
    }
    return rgb;
}

// Makes the float cast defined for each input: the negated test sends NaN to 0 along with
// negatives. The upper limit is 2^32 once rounded to float, so whatever reaches the cast fits.
uint32_t saturating_u32(float v) {
    if (!(v > 0.0f)) return 0;
    if (v >= 4294967295.0f) return std::numeric_limits<uint32_t>::max();
    return static_cast<uint32_t>(v);
}

}  // namespace

EngineResult<SessionOptionsPtr> configure_ocr_session(SessionOptionsPtr options, int intra_op_threads) {
    const OrtApi* api = ort_api();
    if (!api) return ort_error(nullptr);
    OrtSessionOptions* o = options.get();
    // Each later call is made only while st is null, so st ends up holding the first failure and
    // no status is overwritten and leaked.
    OrtStatus* st = api->SetSessionGraphOptimizationLevel(o, ORT_ENABLE_ALL);
    if (!st) st = api->SetIntraOpNumThreads(o, intra_op_threads);
    if (!st) st = api->SetInterOpNumThreads(o, 1);
    // Without spinning, pool threads sleep while they wait for work instead of using up processor
    // time.
    if (!st) st = api->AddSessionConfigEntry(o, "session.intra_op.allow_spinning", "0");
    if (!st) st = api->AddSessionConfigEntry(o, "session.inter_op.allow_spinning", "0");
    if (!st) st = api->AddSessionConfigEntry(o, "session.set_denormal_as_zero", "1");
    if (st) return ort_error(st);  // the options are released with `options`
    return options;
}

// Works on a partly built engine too, so both a failed build and an unload can use it. The emptied
// object cannot read text any more, so its holder has to drop it as well.
void release_ocr_engine(OcrEngine& engine) {
    engine.db_net.session.reset();
    engine.db_net.parts.clear();
    engine.db_net.input_names.clear();
    engine.orientation_net.session.reset();
    engine.orientation_net.input_names.clear();
    engine.crnn_net.session.reset();
    engine.crnn_net.dictionary.clear();
    engine.crnn_net.input_names.clear();
}

EngineBuild build_ocr_engine_from(const OcrModelSet& models) {
    OcrEngine engine;
    // Error returns in this function go through here, so sessions that did get built are freed
    // before the reason is handed back.
    auto fail = [&](std::string reason) -> EngineBuild {
        release_ocr_engine(engine);
        return reason;
    };
    try {
        // The sessions are built at the same time: most of a build is the runtime's graph
        // work on one model, so the engine is ready after the slowest of them.
        struct Build {
            // These pointers lead into models and engine, so neither may move or go away until the
            // threads are joined.
            const ModelBytes* model;
            int threads;
            SessionPtr* session;
            std::vector<std::string>* names;
            std::optional<OcrEngineError> error;
            bool out_of_memory = false;
        };
        std::vector<Build> builds;
        // The single model wins when both forms are given.
        if (models.det.data || models.det_parts.empty()) {
            builds.push_back({&models.det, OCR_DETECTION_THREADS, &engine.db_net.session, &engine.db_net.input_names, {}});
        } else {
            // The parts are sized before pointers to them are taken; growing the vector later
            // would move them and leave the builds writing to freed memory.
            engine.db_net.parts.resize(models.det_parts.size());
            for (size_t k = 0; k < models.det_parts.size(); ++k)
                builds.push_back({&models.det_parts[k], OCR_DETECTION_THREADS, &engine.db_net.parts[k].session,
                                  &engine.db_net.parts[k].input_names, {}});
        }
        builds.push_back({&models.cls, OCR_DETECTION_THREADS, &engine.orientation_net.session,
                          &engine.orientation_net.input_names, {}});
        // Lines are read by several threads at once (recognize_boxes), each run on its own thread.
        builds.push_back({&models.rec, 1, &engine.crnn_net.session, &engine.crnn_net.input_names, {}});
        // An exception that leaves a thread function ends the process, so running out of memory is
        // recorded as a flag and reported after the join.
        auto run_build = [](Build& b) noexcept {
            try {
                b.error = make_session(*b.model, b.threads, *b.session, *b.names);
            } catch (const std::bad_alloc&) {
                b.out_of_memory = true;
            }
        };
        std::vector<std::thread> helpers;
        // The last build, recognition, runs on the calling thread. Five detection parts plus
        // orientation and recognition make seven builds and six helper threads.
        for (size_t k = 0; k + 1 < builds.size(); ++k) {
            try {
                helpers.emplace_back(run_build, std::ref(builds[k]));
            } catch (const std::system_error&) {
                run_build(builds[k]);  // no thread to be had: build it here
            }
        }
        run_build(builds.back());
        // Join before looking at the errors: a return while a helper still runs would destroy the
        // builds and the engine it writes to.
        for (std::thread& t : helpers) t.join();
        // With several failures, the one earliest in the list is reported, whichever happened
        // first in time.
        for (const Build& b : builds) {
            if (b.out_of_memory) return fail("out of memory");
            if (b.error) return fail(b.error->display());
        }
        // The parts are described after the joins because their sessions have to exist by then.
        for (DetectorPart& part : engine.db_net.parts)
            if (auto error = describe_detector_part(part)) return fail(error->display());

        const OrtApi* api = ort_api();
        OrtAllocator* alloc = nullptr;
        if (OrtStatus* st = api->GetAllocatorWithDefaultOptions(&alloc)) return fail(ort_error(st).display());
        OrtModelMetadata* meta = nullptr;
        if (OrtStatus* st = api->SessionGetModelMetadata(engine.crnn_net.session.get(), &meta)) {
            api->ReleaseStatus(st);
            return fail("crnn_net metadata not initialized");
        }
        if (!meta) return fail("crnn_net metadata not initialized");
        char* value = nullptr;
        // The text comes from alloc and has to be freed through it, so it is copied into a string
        // first. A missing key is no error status but leaves value null, hence the two separate
        // checks.
        OrtStatus* st = api->ModelMetadataLookupCustomMetadataMap(meta, alloc, "character", &value);
        if (st) {
            api->ReleaseStatus(st);
            api->ReleaseModelMetadata(meta);
            return fail("crnn_net character not initialized[0]");
        }
        if (!value) {
            api->ReleaseModelMetadata(meta);
            return fail("crnn_net character not initialized[1]");
        }
        std::string text(value);
        if (OrtStatus* freed = api->AllocatorFree(alloc, value)) api->ReleaseStatus(freed);
        api->ReleaseModelMetadata(meta);
        // Invalid UTF-8 is refused here, before the text is split into dictionary entries.
        if (!is_valid_utf8(text)) return fail("crnn_net character not initialized[0]");
        engine.crnn_net.dictionary = dictionary_from_metadata(std::move(text));
    } catch (const std::bad_alloc&) {
        return fail("out of memory");
    }
    return engine;
}

EngineBuild build_ocr_engine() { return build_ocr_engine_from(embedded_ocr_models()); }

// Takes the shorter of the two edges that meet at corner 0 as the height, so a box whose corners
// start a quarter turn round gives the same answer. Corners (0,0), (100,0), (100,20), (0,20) have
// edges of 100 and 20, so the height is 20. Boxes with fewer than four corners or no height are
// left out.
std::optional<float> median_box_height(const std::vector<DetectedBox>& boxes) {
    std::vector<float> heights;
    for (const DetectedBox& b : boxes) {
        if (b.points.size() < 4) continue;
        auto len = [](Point a, Point c) {
            float dx = float(c.x) - float(a.x), dy = float(c.y) - float(a.y);
            return std::sqrt(dx * dx + dy * dy);
        };
        float h = std::min(len(b.points[0], b.points[1]), len(b.points[0], b.points[3]));
        if (h > 0.0f) heights.push_back(h);
    }
    if (heights.empty()) return std::nullopt;
    std::sort(heights.begin(), heights.end());
    // For heights 10, 12, 20 and 30 the index is 2 and the result 20.
    return heights[heights.size() / 2];
}

// Aims at the target text height, within 1.5 to 2.5, then caps the factor by the longest side. A
// median of 12 wants 24 / 12 = 2: a side of 1000 allows 3.2, so 2 stands; a side of 2000 allows
// 1.6, so 1.6 is used; a side of 2600 allows about 1.23, which is below the minimum, so the answer
// is 1.
float upscale_factor(std::optional<float> median, uint32_t width, uint32_t height) {
    const float wanted = median ? std::min(2.5f, std::max(1.5f, OCR_TARGET_TEXT_PX / *median)) : OCR_DEFAULT_UPSCALE;
    // At least 1, so an empty image does not divide by zero.
    const uint32_t longer = std::max(std::max(width, height), 1u);
    float o = std::min(OCR_MAX_UPSCALED_SIDE / static_cast<float>(longer), wanted);
    return o < OCR_MIN_UPSCALE ? 1.0f : o;
}

// A side of 333 at 1.5 is 499.5 and becomes 500; a tiny side that rounds to 0 is kept at 1 so the
// enlarged image has pixels.
uint32_t upscaled_side(uint32_t side, float factor) {
    return std::max(1u, saturating_u32(std::round(static_cast<float>(side) * factor)));
}

namespace {
class EngineStages final : public OcrStages {
public:
    EngineResult<std::vector<DetectedBox>> detect(const OcrEngine& engine, const RgbImage& padded,
                                                  const DetectionScale& scale) override {
        return detect_text_boxes(engine.db_net, padded, scale);
    }
    EngineResult<std::vector<BoxResult>> recognize(const OcrEngine& engine, const RgbImage& padded,
                                                   std::vector<DetectedBox> boxes, unsigned readers) override {
        return recognize_boxes(engine, padded, std::move(boxes), readers);
    }
};
}  // namespace

// Built on first use, which lets the stages_ initialiser in the header call it whatever the order
// of static construction.
OcrStages& engine_stages() {
    static EngineStages stages;
    return stages;
}

OcrService::OcrService(Builder builder, Clock clock) : builder_(std::move(builder)), clock_(std::move(clock)) {}

// Taking the lock makes destruction wait for a run that still holds the engine.
OcrService::~OcrService() {
    std::lock_guard lock(engine_mutex_);
    if (engine_) release_ocr_engine(*engine_);
}

void OcrService::touch_last_used() {
    std::lock_guard lock(last_used_mutex_);
    last_used_ = clock_();
}

// Waits for a run in progress, since run holds the same mutex from build to finish.
bool OcrService::engine_loaded() {
    std::lock_guard lock(engine_mutex_);
    return engine_.has_value();
}

OcrOutcome OcrService::run(const Bitmap& bitmap) {
    const uint64_t w = bitmap.width, h = bitmap.height;
    // 64-bit sizes cannot overflow for u32 sides; the buffer must hold every pixel.
    if (bitmap.pixels.size() / 4 < w * h) return std::string(CONVERT_ERROR);
    // Both limits count: 6000 x 6000 is exactly the pixel limit and passes, while 20000 x 100 has
    // few pixels but fails on its side.
    if (w > OCR_MAX_SIDE || h > OCR_MAX_SIDE || w * h > OCR_MAX_PIXELS)
        return "Image too large to read text from: " + std::to_string(w) + " x " + std::to_string(h) + " pixels";
    // The copy is made before the engine lock is taken, so converting does not hold up another
    // run.
    RgbImage rgb;
    try {
        rgb.width = bitmap.width;
        rgb.height = bitmap.height;
        rgb.pixels = first_pixels_as_rgb(bitmap, size_t(w * h));
    } catch (const std::bad_alloc&) {
        return std::string(MEMORY_ERROR);
    }

    std::unique_lock lock(engine_mutex_);
    // A failed build is not stored, so the next run tries again.
    if (!engine_) {
        EngineBuild built = builder_();
        if (auto* reason = std::get_if<std::string>(&built)) return INIT_ERROR + *reason;
        engine_.emplace(std::move(std::get<OcrEngine>(built)));
    }
    OcrOutcome outcome;
    try {
        outcome = run_with_engine(*engine_, bitmap, std::move(rgb));
    } catch (const std::bad_alloc&) {
        outcome = std::string(MEMORY_ERROR);
    }
    // Stamped at the end, for failed runs as well, so a long run does not count as idle time. The
    // engine lock is still held, which keeps the lock order.
    touch_last_used();
    return outcome;
}

// Detects once at the image's own scale and uses the box heights to decide on a second pass. If
// the text is small or nothing was found, the image is enlarged, detected again and read from
// there; otherwise the first boxes are read. Either way the corners given to recognize are in
// padded pixels, and the view given to layout has no border.
OcrOutcome OcrService::run_with_engine(const OcrEngine& engine, const Bitmap& bitmap, RgbImage rgb) {
    if (rgb.width == 0 || rgb.height == 0) return OcrResult{};
    const unsigned readers = line_readers_;
    const RgbImage padded = pad_image(rgb);
    auto detected = stages_->detect(engine, padded, make_detection_scale(padded.width, padded.height));
    if (!detected) return std::string(detected.error().display());
    std::vector<DetectedBox> boxes = std::move(detected.value());
    for (DetectedBox& b : boxes)
        for (Point& p : b.points) p = {unpad(p.x), unpad(p.y)};

    const std::optional<float> median = median_box_height(boxes);
    float factor = 1.0f;
    // No median also leads here, because text too small to be detected may be found once enlarged.
    // The factor can still come out as 1 for a large image, and then the first boxes are used.
    if (!median || *median < OCR_SMALL_TEXT_PX) factor = upscale_factor(median, bitmap.width, bitmap.height);
    if (factor > 1.0f) {
        // The first boxes belong to the smaller image; the second detection finds its own.
        boxes.clear();
        RgbImage big;
        big.width = upscaled_side(rgb.width, factor);
        big.height = upscaled_side(rgb.height, factor);
        big.pixels = resize_image(rgb.pixels.data(), rgb.width, rgb.height, 3, big.width, big.height,
                                  ResizeFilter::CatmullRom);
        // The small copy is not needed after the resize, so its memory is freed before the second
        // detection asks for more.
        rgb = {};
        const RgbImage big_padded = pad_image(big);
        auto big_boxes = stages_->detect(engine, big_padded, make_detection_scale(big_padded.width, big_padded.height));
        if (!big_boxes) return std::string(big_boxes.error().display());
        auto results = stages_->recognize(engine, big_padded, std::move(big_boxes.value()), readers);
        if (!results) return std::string(results.error().display());
        PixelView view{big.pixels.data(), big.pixels.size(), big.width, big.height, 3};
        // Passing the factor brings the boxes back to the caller's pixels: x = 300 at factor 2
        // becomes 150.
        return layout_ocr_result(results.value(), view, factor);
    }
    // Reached when nothing was found and the image is too large to enlarge; that is an empty
    // result, not an error.
    if (boxes.empty()) return OcrResult{};
    // Puts back the border offset taken off above, since recognize expects corners in pixels of
    // the padded image.
    for (DetectedBox& b : boxes)
        for (Point& p : b.points) p = {p.x + OCR_PAD_PX, p.y + OCR_PAD_PX};
    auto results = stages_->recognize(engine, padded, std::move(boxes), readers);
    if (!results) return std::string(results.error().display());
    PixelView view{rgb.pixels.data(), rgb.pixels.size(), rgb.width, rgb.height, 3};
    return layout_ocr_result(results.value(), view, 1.0f);
}

// Drops the engine after enough idle time, unless the editor or a snip is active. It tries the
// lock without waiting, so the caller is not held up by a run, and a busy engine is simply left
// for a later call.
void OcrService::unload_idle(bool editor_open, bool snip_active) {
    if (editor_open || snip_active) return;
    std::unique_lock lock(engine_mutex_, std::try_to_lock);
    if (!lock.owns_lock() || !engine_) return;
    int64_t idle_secs;
    {
        std::lock_guard last(last_used_mutex_);
        const auto now = clock_();
        // An engine with no recorded use starts its idle time now instead of being unloaded at
        // once.
        if (!last_used_) last_used_ = now;
        idle_secs = std::chrono::duration_cast<std::chrono::seconds>(now - *last_used_).count();
    }
    // The cast cuts to whole seconds, so 119.9 seconds counts as 119 and keeps the engine, while
    // 120 unloads it.
    if (idle_secs >= OCR_IDLE_UNLOAD_SECS) {
        release_ocr_engine(*engine_);
        engine_.reset();
#ifdef __GLIBC__
        // glibc keeps freed arenas mapped; hand the sessions' memory back now.
        malloc_trim(0);
#endif
    }
}

OcrService& ocr_service() {
    // Never destroyed: the process may end at any moment, and sessions must not
    // outlive the runtime during static destruction.
    static OcrService* service = new OcrService();
    return *service;
}

namespace {
// Atomic, so the runner can be swapped while another thread starts a run.
std::atomic<OcrRunner> ocr_runner{nullptr};
}  // namespace

void set_ocr_runner(OcrRunner runner) { ocr_runner.store(runner); }

OcrOutcome run_ocr(const Bitmap& bitmap) {
    // The pointer is loaded once and then called; loading it twice could find it null after the
    // test.
    if (const OcrRunner runner = ocr_runner.load()) return runner(bitmap);
    return ocr_service().run(bitmap);
}

void unload_idle_ocr_engine(bool editor_open, bool snip_active) { ocr_service().unload_idle(editor_open, snip_active); }

}  // namespace zorvek
