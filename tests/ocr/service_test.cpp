/*
 * Checks the OCR service's rules with no real model. Bitmaps go into `OcrService::run`, which
 * builds its engine through the function the test hands in and returns either an `OcrResult` or an
 * error string. An engine without sessions is enough for the tests of input and lifetime, while
 * `ScriptedStages` stands in for detection and recognition where the two passes matter. The last
 * tests follow a reply from the editor's worker to a poster and check who frees it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <thread>

#include "editor_ocr_worker.hpp"
#include "ocr_service.hpp"

using namespace zorvek;
using namespace std::chrono_literals;

namespace {

// The height is cut to whole pixels and both upright sides get it: 20 gives corners at y 10 and y
// 30.
DetectedBox box_of_height(float h) {
    uint32_t hh = uint32_t(h);
    return DetectedBox{{{10, 10}, {200, 10}, {200, 10 + hh}, {10, 10 + hh}}, 0.9f};
}

// Four bytes per pixel, all 255. The product is taken in `size_t`, and a side of 0 leaves the
// buffer empty.
Bitmap white(uint32_t w, uint32_t h) {
    Bitmap b;
    b.width = w;
    b.height = h;
    b.pixels.assign(size_t(w) * h * 4, 255);
    return b;
}

struct FakeClock {
    std::chrono::steady_clock::time_point now = std::chrono::steady_clock::time_point{} + 1000s;
    // The returned function holds a pointer to this object, so the clock must outlive the service
    // and stay where it is. A test moves time by assigning `now`.
    OcrService::Clock fn() { return [this] { return now; }; }
};

// An engine without sessions: builds instantly; every run ends in "Session not initialized".
EngineBuild empty_engine() { return OcrEngine{}; }

}  // namespace

TEST(TwoPassRule, MedianHeight) {
    // An even count takes the upper of the two middle heights: 3, 9, 20, 30 gives 20, not 14.5.
    // Order of input does not matter, and boxes all of height 0 give no median, just as an empty
    // list does.
    const struct { std::vector<float> heights; std::optional<float> median; } cases[] = {
        {{3, 9, 20, 30}, 20.0f}, {{12}, 12.0f}, {{5, 1, 3}, 3.0f}, {{}, std::nullopt}, {{0, 0}, std::nullopt}};
    for (const auto& c : cases) {
        std::vector<DetectedBox> boxes;
        for (float h : c.heights) boxes.push_back(box_of_height(h));
        EXPECT_EQ(median_box_height(boxes), c.median);
    }
    std::vector<DetectedBox> short_box{DetectedBox{{{1, 1}, {5, 5}}, 0.5f}};  // fewer than four points
    // This tests that the optional is empty, which is not the same as a median of 0.
    EXPECT_FALSE(median_box_height(short_box));
}

TEST(TwoPassRule, UpscaleDecisionsAndSizes) {
    // Without a median the factor is 3200 over the longer side, at most 2: 1920 gives 1.67, while
    // 1000 would give 3.2 and gets 2. With one, the text is brought to 24 px: 24 / 10 = 2.4, so
    // 1280 becomes 3072. The 2560 and 3000 wide rows stay at 1. Sides round to the nearest pixel
    // (480 * 24 / 14 = 822.9 gives 823) and are never below 1.
    const struct { std::optional<float> median; uint32_t w, h; float factor; uint32_t nw, nh; } cases[] = {
        {std::nullopt, 1920, 1080, 3200.0f / 1920, 3200, 1800},
        {std::nullopt, 1000, 800, 2.0f, 2000, 1600},
        {std::nullopt, 3000, 200, 1.0f, 3000, 200},
        {12.0f, 2560, 1440, 1.0f, 2560, 1440},
        {10.0f, 1280, 720, 2.4f, 3072, 1728},
        {9.6f, 800, 600, 2.5f, 2000, 1500},
        {14.0f, 640, 480, 24.0f / 14, 1097, 823},
        {std::nullopt, 0, 0, 2.0f, 1, 1},
    };
    for (const auto& c : cases) {
        const float o = upscale_factor(c.median, c.w, c.h);
        EXPECT_FLOAT_EQ(o, c.factor) << c.w << "x" << c.h;
        EXPECT_EQ(upscaled_side(c.w, o), c.nw) << c.w << "x" << c.h;
        EXPECT_EQ(upscaled_side(c.h, o), c.nh) << c.w << "x" << c.h;
    }
    EXPECT_GE(15.0f, OCR_SMALL_TEXT_PX);  // a median of exactly 15 keeps the pass-1 boxes
}

namespace {
// Detection answers from a script, one list of boxes per call; recognition reads "w" in
// every box and notes what it was given.
struct ScriptedStages : OcrStages {
    std::vector<std::vector<DetectedBox>> answers;
    // Index of the next answer. It stops at the end of the script, so the number of calls is told
    // by `detected_sizes`.
    size_t detections = 0;
    std::vector<std::pair<uint32_t, uint32_t>> detected_sizes;  // padded images given to detection
    std::vector<std::pair<uint32_t, uint32_t>> read_sizes;      // padded images given to recognition
    std::vector<std::vector<DetectedBox>> read_boxes;

    EngineResult<std::vector<DetectedBox>> detect(const OcrEngine&, const RgbImage& padded,
                                                  const DetectionScale& scale) override {
        // The scale must have been worked out from the padded image, not from the bare one.
        EXPECT_EQ(scale.src_width, padded.width);
        detected_sizes.emplace_back(padded.width, padded.height);
        // A call past the script finds no boxes. Its size has been noted already, so the extra
        // pass still shows when the sizes are compared.
        return detections < answers.size() ? answers[detections++] : std::vector<DetectedBox>{};
    }
    EngineResult<std::vector<BoxResult>> recognize(const OcrEngine&, const RgbImage& padded,
                                                   std::vector<DetectedBox> boxes, unsigned) override {
        read_sizes.emplace_back(padded.width, padded.height);
        read_boxes.push_back(boxes);
        std::vector<BoxResult> out;
        for (const DetectedBox& b : boxes) {
            BoxResult r;
            // Boxes arrive in padded coordinates and results leave without the border, so x 30
            // becomes 20.
            for (const Point& p : b.points) r.points.push_back({unpad(p.x), unpad(p.y)});
            r.box_score = b.score;
            r.text = "w";
            r.text_score = 0.9f;
            out.push_back(std::move(r));
        }
        return out;
    }
};

DetectedBox padded_box(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
    return DetectedBox{{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, 0.9f};
}
}  // namespace

TEST(TwoPassRule, RunDetectsOnceOrTwiceAndReadsTheRightBoxes) {
    using Size = std::pair<uint32_t, uint32_t>;
    // Sizes include a border of 10 px on each side: 400 x 200 is seen as 420 x 220. Two entries in
    // `detected` mean a second pass, here at 1280 * 2.4 + 20 = 3092.
    const struct {
        const char* name;
        uint32_t w, h;
        std::vector<std::vector<DetectedBox>> answers;
        std::vector<Size> detected, read;
        std::vector<DetectedBox> read_boxes;  // of the one recognition, when there is one
        // In reading order, with right and bottom one past the last pixel. In the first case x 5
        // lies inside the border, saturates to 0 and is padded again to 10, so that word starts at
        // 0. In the last, (538 - 10) / 2.4 = 220 gives a right edge of 221.
        std::vector<IRect> words;
    } cases[] = {
        {"median 20 keeps the first boxes, shifted back by the border (saturating)", 400, 200,
         {{padded_box(30, 40, 230, 60), padded_box(5, 150, 105, 170), padded_box(300, 100, 390, 125)}},
         {{420, 220}}, {{420, 220}},
         {padded_box(30, 40, 230, 60), padded_box(10, 150, 105, 170), padded_box(300, 100, 390, 125)},
         {{20, 30, 221, 51}, {290, 90, 381, 116}, {0, 140, 96, 161}}},
        {"median exactly 15 keeps the first boxes", 640, 480, {{padded_box(20, 20, 220, 35)}}, {{660, 500}},
         {{660, 500}}, {padded_box(20, 20, 220, 35)}, {{10, 10, 211, 26}}},
        {"every height 0 on a wide image: the first boxes are read at scale 1", 3000, 200,
         {{padded_box(4, 4, 4, 4), padded_box(8, 9, 8, 9)}},
         {{3020, 220}}, {{3020, 220}},
         {padded_box(10, 10, 10, 10), padded_box(10, 10, 10, 10)}, {}},
        {"no box on a wide image: an empty result", 3000, 200, {{}}, {{3020, 220}}, {}, {}, {}},
        {"median 10 on 1280 x 720: detected again 2.4 times larger, boxes scaled back", 1280, 720,
         {{padded_box(20, 20, 220, 30)}, {padded_box(58, 82, 538, 106)}},
         {{1300, 740}, {3092, 1748}}, {{3092, 1748}}, {padded_box(58, 82, 538, 106)},
         {{20, 29, 221, 41}}},  // 72 / 2.4f is just below 30
    };
    for (const auto& c : cases) {
        ScriptedStages stages;
        stages.answers = c.answers;
        OcrService service(empty_engine);
        // The service is given a pointer, so `stages` is declared before it and destroyed after
        // it.
        service.set_stages(&stages);
        OcrOutcome out = service.run(white(c.w, c.h));
        // The message is built only on failure, so `std::get` is not reached while a result is
        // held.
        ASSERT_TRUE(std::holds_alternative<OcrResult>(out)) << c.name << ": " << std::get<std::string>(out);
        const OcrResult& r = std::get<OcrResult>(out);
        EXPECT_EQ(stages.detected_sizes, c.detected) << c.name;
        EXPECT_EQ(stages.read_sizes, c.read) << c.name;
        // With nothing to read, the comparison of `read_sizes` has shown that recognition did not
        // run, and `read_boxes[0]` would not exist.
        if (!c.read.empty()) {
            ASSERT_EQ(stages.read_boxes.size(), 1u) << c.name;
            ASSERT_EQ(stages.read_boxes[0].size(), c.read_boxes.size()) << c.name;
            for (size_t i = 0; i < c.read_boxes.size(); ++i)
                EXPECT_EQ(stages.read_boxes[0][i].points, c.read_boxes[i].points) << c.name << " box " << i;
        }
        ASSERT_EQ(r.words.size(), c.words.size()) << c.name;
        for (size_t i = 0; i < c.words.size(); ++i)
            EXPECT_EQ((IRect{r.words[i].left, r.words[i].top, r.words[i].right, r.words[i].bottom}), c.words[i])
                << c.name << " word " << i;
    }
}

TEST(OcrServiceInput, BadBitmapsGiveErrorsWithoutTouchingTheEngine) {
    int builds = 0;
    OcrService service([&] { ++builds; return empty_engine(); });
    Bitmap short_buffer = white(10, 10);
    // One byte less than 10 x 10 pixels need.
    short_buffer.pixels.resize(10 * 10 * 4 - 1);
    Bitmap huge;
    huge.width = 100000;
    huge.height = 100000;  // claims 40 GB with an empty buffer
    // Its buffer has the full 80000 bytes, so the length of the side is what gets it refused.
    Bitmap wide = white(20000, 1);
    const struct { const char* name; const Bitmap* bmp; const char* prefix; } cases[] = {
        {"short buffer", &short_buffer, "Failed to convert bitmap into RGB image"},
        {"huge claim", &huge, "Failed to convert bitmap into RGB image"},
        {"side too long", &wide, "Image too large"},
    };
    for (const auto& c : cases) {
        OcrOutcome out = service.run(*c.bmp);
        ASSERT_TRUE(std::holds_alternative<std::string>(out)) << c.name;
        // Searching back from position 0 can match there alone, which makes this a test for the
        // prefix.
        EXPECT_EQ(std::get<std::string>(out).rfind(c.prefix, 0), 0u) << c.name << ": " << std::get<std::string>(out);
    }
    // Input is checked before the engine is built, so a bad bitmap does not cost a build.
    EXPECT_EQ(builds, 0);
    EXPECT_FALSE(service.engine_loaded());
}

TEST(OcrServiceLifetime, FailedBuildIsRetriedAndLeavesNoEngine) {
    int builds = 0;
    OcrService service([&]() -> EngineBuild {
        if (++builds == 1) return std::string("crnn_net metadata not initialized");
        return empty_engine();
    });
    OcrOutcome first = service.run(white(8, 8));
    EXPECT_EQ(std::get<std::string>(first), "Failed to initialize PP-OCRv5 engine: crnn_net metadata not initialized");
    EXPECT_FALSE(service.engine_loaded());
    // The failure is not remembered: this run calls the builder again, and this time it succeeds.
    OcrOutcome second = service.run(white(8, 8));
    EXPECT_EQ(builds, 2);
    EXPECT_TRUE(service.engine_loaded());
    // Zero-size input is an empty result, not an error, once the engine exists.
    OcrOutcome empty = service.run(white(0, 0));
    ASSERT_TRUE(std::holds_alternative<OcrResult>(empty));
    // A detection failure is the error's display text; the engine stays loaded.
    EXPECT_EQ(std::get<std::string>(second), "Session not initialized");
    EXPECT_TRUE(service.engine_loaded());
}

TEST(OcrServiceLifetime, IdleUnloadAfterWhole120Seconds) {
    FakeClock clock;
    OcrService service(empty_engine, clock.fn());
    // The run ends in an error for want of a session, yet the engine stays loaded and the idle
    // time counts from here.
    service.run(white(4, 4));
    ASSERT_TRUE(service.engine_loaded());
    // The row that unloads must come last, as no row loads the engine again. It also shows that
    // the refused checks before it did not count as use.
    const struct { std::chrono::milliseconds idle; bool editor, snip, unloaded; } cases[] = {
        {119900ms, false, false, false},
        {120000ms, true, false, false},
        {120000ms, false, true, false},
        {120000ms, false, false, true},
    };
    const auto used = clock.now;
    for (const auto& c : cases) {
        // Each time is measured from the last run, not added to the row before.
        clock.now = used + c.idle;
        service.unload_idle(c.editor, c.snip);
        EXPECT_EQ(service.engine_loaded(), !c.unloaded) << c.idle.count() << " ms";
    }
    // The next run builds a new engine.
    service.run(white(4, 4));
    EXPECT_TRUE(service.engine_loaded());
}

TEST(OcrServiceLifetime, ConcurrentRunWaitsForTheBuild) {
    std::mutex m;
    std::condition_variable cv;
    bool release = false;
    std::atomic<int> builds{0};
    std::atomic<bool> building{false};
    OcrService service([&]() -> EngineBuild {
        ++builds;
        building = true;
        std::unique_lock lock(m);
        // The limit keeps a failing test from hanging: if the idle check below did block on this
        // build, it would be let go after 10 s.
        cv.wait_for(lock, 10s, [&] { return release; });
        return empty_engine();
    });
    std::thread first([&] { service.run(white(4, 4)); });
    while (!building) std::this_thread::yield();
    std::atomic<bool> second_done{false};
    std::thread second([&] {
        service.run(white(4, 4));
        second_done = true;
    });
    // The idle check never blocks on a run in progress.
    service.unload_idle(false, false);
    // Time for the second run to finish if it did not wait for the build.
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(second_done);
    {
        // Set under the mutex, so the builder cannot miss it between testing `release` and going
        // to sleep.
        std::lock_guard lock(m);
        release = true;
    }
    cv.notify_all();
    first.join();
    second.join();
    // The second run used the engine the first one built.
    EXPECT_EQ(builds, 1);
    EXPECT_TRUE(second_done);
}

namespace {
// Returning true takes ownership of the reply, and the test must then free it. Returning false
// leaves it with the worker.
struct RecordingPoster : OcrReplyPoster {
    bool accept = true;
    std::vector<EditorOcrReply*> taken;
    int refused = 0;
    bool post(EditorOcrReply* reply) override {
        if (!accept) {
            ++refused;
            return false;
        }
        taken.push_back(reply);
        return true;
    }
};
}  // namespace

TEST(EditorOcrWorker, RepliesCarryTheRequestIdAndOnlyTheCurrentOneIsUsed) {
    RecordingPoster poster;
    auto image = std::make_shared<const Bitmap>(white(4, 4));
    auto ok = [](const Bitmap&) { return OcrOutcome(OcrResult{}); };
    auto fail = [](const Bitmap&) { return OcrOutcome(std::string("Failed to initialize PP-OCRv5 engine: x")); };
    // The worker is called directly on this thread, so `taken` holds the replies in call order: id
    // 5, then id 4.
    editor_ocr_worker(image, 5, poster, ok);
    editor_ocr_worker(image, 4, poster, fail);  // arrives last but is stale
    ASSERT_EQ(poster.taken.size(), 2u);
    EXPECT_EQ(image.use_count(), 1);  // the workers dropped their references
    EXPECT_TRUE(editor_should_use_reply(*poster.taken[0], 5, false));
    EXPECT_FALSE(editor_should_use_reply(*poster.taken[1], 5, false));
    EXPECT_FALSE(editor_should_use_reply(*poster.taken[0], 5, true));  // editor closing
    EXPECT_TRUE(std::holds_alternative<OcrResult>(poster.taken[0]->result));
    EXPECT_EQ(std::get<std::string>(poster.taken[1]->result), "Failed to initialize PP-OCRv5 engine: x");
    // Freed last, since the checks above read through these pointers.
    for (EditorOcrReply* r : poster.taken) free_editor_ocr_reply(r);
}

TEST(EditorOcrWorker, RefusedPostFreesTheReply) {
    // Natively, LeakSanitizer fails this binary if the refused reply is not freed.
    RecordingPoster poster;
    poster.accept = false;
    OcrResult big;
    big.words.assign(100, OcrWord{"word", 0, 0, 1, 1, 0, 0});
    editor_ocr_worker(std::make_shared<const Bitmap>(white(2, 2)), 9, poster,
                      [&](const Bitmap&) { return OcrOutcome(big); });
    EXPECT_EQ(poster.refused, 1);
    // A copy, as `free_ocr_words` empties the vector it is given.
    std::vector<OcrWord> words = big.words;
    free_ocr_words(words);
    EXPECT_TRUE(words.empty());
}
