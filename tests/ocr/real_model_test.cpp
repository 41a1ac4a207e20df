// Reads rendered text with the real models: the embedded set, and the same
// recogniser behind the alternative detection model when its file is present.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>

#include "image_files.hpp"
#include "ocr_service.hpp"

using namespace zorvek;

namespace {

// A file that cannot be opened yields an empty vector, not an error, since the stream iterators
// then start at the end. Callers depend on this: an empty buffer stands for a missing model file,
// which leads to a skip for the alternative detector and to a failed assertion elsewhere.
std::vector<char> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Joins the words with single spaces in result order, so "a" and "b" give "a b". A search in this
// text can therefore tell two separate words from one run-together word.
std::string words_of(const OcrResult& r) {
    std::string s;
    for (const OcrWord& w : r.words) s += (s.empty() ? "" : " ") + w.text;
    return s;
}

// Sets all four bytes of each pixel to the same value, the fourth included. The width is widened
// to size_t before multiplying, so the byte count is not computed in 32 bits. A zero width or
// height gives an empty pixel buffer.
Bitmap filled(uint32_t w, uint32_t h, uint8_t grey) {
    Bitmap b;
    b.width = w;
    b.height = h;
    b.pixels.assign(size_t(w) * h * 4, grey);
    return b;
}

// One engine per detection model for the whole suite; building is the slow part.
struct Engines {
    // Owns the bytes that the alternative model set points into. It is declared before the
    // services because members are destroyed in reverse order, so the buffer outlives both of
    // them.
    std::vector<char> alt_det;
    std::unique_ptr<OcrService> embedded;
    // Stays null when the model file is absent; tests check for that through service() and skip.
    std::unique_ptr<OcrService> alternative;
};
// A global because the alternative engine's builder captures nothing and reaches the model bytes
// through this pointer. It must be set before that builder can run and stay valid while the
// services exist.
Engines* g_engines = nullptr;

class RealModels : public ::testing::TestWithParam<const char*> {
public:
    static void SetUpTestSuite() {
        g_engines = new Engines;
        g_engines->embedded = std::make_unique<OcrService>(build_ocr_engine);
        g_engines->alt_det = read_file(ZORVEK_OCR_ALT_DET_MODEL);
        if (!g_engines->alt_det.empty()) {
            g_engines->alternative = std::make_unique<OcrService>([] {
                OcrModelSet m = embedded_ocr_models();
                // Replaces the detection model alone; the other models remain the embedded ones,
                // so differences between the two parameters come from detection. The set receives
                // a pointer and a size into alt_det, so that vector must not be resized after
                // this.
                m.det = {g_engines->alt_det.data(), g_engines->alt_det.size()};
                return build_ocr_engine_from(m);
            });
        }
    }
    static void TearDownTestSuite() {
        delete g_engines;
        g_engines = nullptr;
    }

protected:
    // Can return null for the alternative parameter, so each test checks it before calling read(),
    // which dereferences the result unconditionally.
    OcrService* service() {
        // Wrapping the parameter in a string compares the text; two const char* values would
        // compare by address.
        if (std::string(GetParam()) == "embedded") return g_engines->embedded.get();
        return g_engines->alternative.get();
    }
    // A failed run is recorded as a non-fatal failure and an empty result is returned, so the
    // calling test continues. Callers need their own size or emptiness assertions before they rely
    // on the contents.
    OcrResult read(const Bitmap& bmp) {
        OcrOutcome out = service()->run(bmp);
        if (auto* e = std::get_if<std::string>(&out)) ADD_FAILURE() << "OCR failed: " << *e;
        auto* r = std::get_if<OcrResult>(&out);
        return r ? *r : OcrResult{};
    }
};

}  // namespace

TEST_P(RealModels, ReadsCleanEnglishText) {
    if (!service()) GTEST_SKIP() << "detection model file not present: " << ZORVEK_OCR_ALT_DET_MODEL;
    for (const char* name : {"clean_12px", "clean_16px", "clean_24px", "clean_40px", "small_11px"}) {
        auto bmp = read_image_file(std::string(ZORVEK_OCR_FIXTURES) + "/" + name + ".png");
        ASSERT_TRUE(bmp) << name;
        OcrResult r = read(*bmp);
        const std::string text = words_of(r);
        const std::vector<std::string> expected =
            std::string(name) == "small_11px"
                ? std::vector<std::string>{"Project", "status", "meeting", "Friday", "review", "budget"}
                : std::vector<std::string>{"quick", "brown", "fox", "jumps", "over", "lazy", "dog", "river"};
        // A substring search, so punctuation attached to a word does not matter, nor does the
        // order in which the words are found.
        for (const std::string& w : expected) EXPECT_NE(text.find(w), std::string::npos) << name << " read: " << text;
        ASSERT_FALSE(r.chars.empty()) << name;
        for (const OcrChar& c : r.chars) {
            ASSERT_LT(c.left, c.right);
            ASSERT_LT(c.top, c.bottom);
            ASSERT_GE(c.left, 0);
            // The right edge may exceed the image width by one pixel; the left edge has no such
            // allowance.
            ASSERT_LE(c.right, int32_t(bmp->width) + 1);
        }
        // Two well-separated rendered lines come back as two lines (small text may merge
        // when detection draws a line's box over its neighbour).
        if (std::string(name) == "clean_24px" || std::string(name) == "clean_40px") {
            EXPECT_EQ(r.words.back().line, 1u) << name << " read: " << text;
        }
    }
}

TEST_P(RealModels, ImagesWithoutTextGiveEmptyResults) {
    if (!service()) GTEST_SKIP();
    Bitmap shapes = filled(300, 200, 250);
    // Draws a 140 by 80 rectangle, columns 80 to 219 and rows 60 to 139, darker than the
    // background. The fourth byte of each pixel keeps its 250.
    for (uint32_t y = 60; y < 140; ++y)
        for (uint32_t x = 80; x < 220; ++x)
            for (int c = 0; c < 3; ++c) shapes.pixels[(y * 300 + x) * 4 + c] = 120;
    const struct { const char* name; Bitmap bmp; } cases[] = {
        {"flat shapes", shapes}, {"all white", filled(640, 480, 255)}, {"all black", filled(64, 64, 0)},
        {"one pixel", filled(1, 1, 0)}, {"zero size", filled(0, 0, 0)}, {"one row", filled(500, 1, 0)},
    };
    for (const auto& c : cases) {
        // An error outcome is accepted here, for example for a degenerate size; the test fails
        // when a result comes back with words in it.
        OcrOutcome out = service()->run(c.bmp);
        if (auto* r = std::get_if<OcrResult>(&out)) {
            EXPECT_TRUE(r->words.empty()) << c.name << " read: " << words_of(*r);
        }
    }
}

TEST_P(RealModels, LinesReadTogetherGiveTheSameResultAsOneByOne) {
    if (!service()) GTEST_SKIP();
    auto bmp = read_image_file(std::string(ZORVEK_OCR_FIXTURES) + "/page_mixed.png");
    ASSERT_TRUE(bmp);
    service()->set_line_readers(1);
    const OcrResult one_by_one = read(*bmp);
    // The service is shared by the suite, so this setting also stays in force for tests that run
    // later on the same engine.
    service()->set_line_readers(OCR_LINE_READERS);
    const OcrResult together = read(*bmp);
    // Guards the comparisons below: two failed reads would both give empty results and compare
    // equal.
    ASSERT_GT(one_by_one.words.size(), 100u);
    EXPECT_EQ(together.words, one_by_one.words);
    EXPECT_EQ(together.chars, one_by_one.chars);
}

TEST_P(RealModels, TightlySpacedLinesStayApart) {
    if (!service()) GTEST_SKIP();
    // The alternative detector reads this page poorly (boxes across two lines, broken words).
    if (std::string(GetParam()) != "embedded") GTEST_SKIP() << "for the embedded detection model";
    // A settings pane: 14-15 px labels with 13 px descriptions 3-4 px below them, beside a
    // navigation list whose rows are offset against the content's.
    auto bmp = read_image_file(std::string(ZORVEK_OCR_FIXTURES) + "/settings_pane.png");
    ASSERT_TRUE(bmp);
    const OcrResult r = read(*bmp);
    ASSERT_GT(r.words.size(), 100u);
    std::map<uint64_t, std::pair<int32_t, int32_t>> centres;  // lowest and highest word centre of each line
    std::map<uint64_t, std::string> lines;
    for (const OcrWord& w : r.words) {
        const int32_t c = (w.top + w.bottom) / 2;
        auto [it, fresh] = centres.try_emplace(w.line, c, c);
        // Works for new and known lines alike, because a new entry starts with both ends at c.
        // Centres 100, 103 and 98 give (100, 100), (100, 103), then (98, 103): a span of 5, within
        // the limit of 6. A 14 px label and a 13 px description 3 px below it have centres about
        // 16 px apart, so a line holding both fails.
        it->second = {std::min(it->second.first, c), std::max(it->second.second, c)};
        lines[w.line] += w.text + " ";
    }
    for (const auto& [line, span] : centres)
        EXPECT_LE(span.second - span.first, 6) << "one line holds two rows: " << lines[line];
    // The words of a label and of its description never run together.
    const std::string all = words_of(r);
    // Each string is the end of one text joined to the start of the next. Since words_of puts a
    // space between words, a match means that a single word holds both.
    for (const char* joined : {"file.pngFile", "paymentGallery", "copyVersion"})
        EXPECT_EQ(all.find(joined), std::string::npos) << joined;
}

INSTANTIATE_TEST_SUITE_P(Detection, RealModels, ::testing::Values("embedded", "alternative"),
                         [](const auto& info) { return std::string(info.param); });

TEST(RealModelBuild, MissingCharacterMetadataIsReported) {
    // The recognition model as packaged carries no "character" metadata.
    std::vector<char> bare = read_file(ZORVEK_OCR_REC_MODEL_BARE);
    ASSERT_FALSE(bare.empty()) << ZORVEK_OCR_REC_MODEL_BARE;
    OcrModelSet models = embedded_ocr_models();
    // Points into bare without owning it, and the builder below captures models by reference, so
    // both are declared before the service and outlive it.
    models.rec = {bare.data(), bare.size()};
    OcrService service([&] { return build_ocr_engine_from(models); });
    Bitmap bmp = filled(8, 8, 255);
    OcrOutcome out = service.run(bmp);
    ASSERT_TRUE(std::holds_alternative<std::string>(out));
    EXPECT_EQ(std::get<std::string>(out), "Failed to initialize PP-OCRv5 engine: crnn_net character not initialized[1]");
    // A failed build must leave the service without an engine, besides returning the message.
    EXPECT_FALSE(service.engine_loaded());
}

TEST(RealModelBuild, FoldedModelsReadAsTheOriginals) {
    // The embedded models have their affine steps folded into the convolutions; the models as
    // packaged must read the same words in the same places.
    std::vector<char> det = read_file(ZORVEK_OCR_DET_MODEL_ORIGINAL), rec = read_file(ZORVEK_OCR_REC_MODEL_ORIGINAL);
    ASSERT_FALSE(det.empty()) << ZORVEK_OCR_DET_MODEL_ORIGINAL;
    ASSERT_FALSE(rec.empty()) << ZORVEK_OCR_REC_MODEL_ORIGINAL;
    // Starts from the embedded set so that detection and recognition are the two models that
    // differ between the services.
    OcrModelSet originals = embedded_ocr_models();
    originals.det = {det.data(), det.size()};
    originals.rec = {rec.data(), rec.size()};
    OcrService folded(build_ocr_engine), original([&] { return build_ocr_engine_from(originals); });
    for (const char* name : {"page_mixed", "settings_pane"}) {
        auto bmp = read_image_file(std::string(ZORVEK_OCR_FIXTURES) + "/" + name + ".png");
        ASSERT_TRUE(bmp) << name;
        OcrOutcome a = folded.run(*bmp), b = original.run(*bmp);
        // Both outcomes are checked first because std::get throws when the variant holds the error
        // string.
        ASSERT_TRUE(std::holds_alternative<OcrResult>(a) && std::holds_alternative<OcrResult>(b)) << name;
        EXPECT_GT(std::get<OcrResult>(a).words.size(), 50u) << name;
        EXPECT_EQ(std::get<OcrResult>(a).words, std::get<OcrResult>(b).words) << name;
    }
}

TEST(RealModelBuild, UnexpectedOutputShapeIsAnEngineError) {
    // The orientation model answers [1, 2]: not the [1, T, C] recognition expects.
    auto built = build_ocr_engine();
    // The streamed message is evaluated only when the assertion fails, which is when the variant
    // does hold the string.
    ASSERT_TRUE(std::holds_alternative<OcrEngine>(built)) << std::get<std::string>(built);
    OcrEngine& engine = std::get<OcrEngine>(built);
    CrnnNet wrong;
    // Moves the session out of the engine, which is left without an orientation session from here
    // on. The input names go with it because they must match the model being run, while the
    // dictionary stays the recogniser's, so the output shape is what is wrong.
    wrong.session = std::move(engine.orientation_net.session);
    wrong.input_names = engine.orientation_net.input_names;
    wrong.dictionary = engine.crnn_net.dictionary;
    RgbImage crop{192, 48, std::vector<uint8_t>(192 * 48 * 3, 200)};
    auto line = recognize_text_line(wrong, crop);
    ASSERT_FALSE(line.ok());
    EXPECT_STREQ(line.error().display(), "Ort error");
    // Read by several threads, every failing line still ends the call with the error alone.
    OcrEngine broken;
    broken.crnn_net = std::move(wrong);
    RgbImage padded = pad_image(RgbImage{400, 200, std::vector<uint8_t>(400 * 200 * 3, 200)});
    std::vector<DetectedBox> boxes;
    // Gives nine boxes, with y from 10 to 170, each 290 px wide and 16 px high with 4 px between
    // them. That is several failing lines for the readers to share.
    for (uint32_t y = 10; y < 190; y += 20) boxes.push_back({{{10, y}, {300, y}, {300, y + 16}, {10, y + 16}}, 0.9f});
    for (unsigned readers : {1u, OCR_LINE_READERS}) {
        auto all = recognize_boxes(broken, padded, boxes, readers);
        ASSERT_FALSE(all.ok()) << readers;
        EXPECT_STREQ(all.error().display(), "Ort error");
    }
    release_ocr_engine(broken);    release_ocr_engine(engine);
}

TEST(RealModelBuild, DetectionInPartsAndBandsGivesTheWholeModelsMap) {
    // The embedded detector runs as parts, its high-resolution parts in bands with context
    // rows: the probability map must be the whole model's to the bit, for any band height.
    std::vector<char> det = read_file(ZORVEK_OCR_DET_MODEL_FOLDED);
    ASSERT_FALSE(det.empty()) << ZORVEK_OCR_DET_MODEL_FOLDED;
    OcrModelSet whole_set = embedded_ocr_models();
    whole_set.det = {det.data(), det.size()};
    EngineBuild parts_build = build_ocr_engine(), whole_build = build_ocr_engine_from(whole_set);
    ASSERT_TRUE(std::holds_alternative<OcrEngine>(parts_build) && std::holds_alternative<OcrEngine>(whole_build));
    OcrEngine& parts = std::get<OcrEngine>(parts_build);
    OcrEngine& whole = std::get<OcrEngine>(whole_build);
    // Together with the next check this proves that the embedded detector really runs in parts and
    // has no whole-model session; otherwise the comparison could pass without testing the split.
    ASSERT_GT(parts.db_net.parts.size(), 1u);
    ASSERT_FALSE(parts.db_net.session);
    for (const char* name : {"page_mixed", "settings_pane", "clean_12px"}) {
        auto bmp = read_image_file(std::string(ZORVEK_OCR_FIXTURES) + "/" + name + ".png");
        ASSERT_TRUE(bmp) << name;
        RgbImage rgb{bmp->width, bmp->height, {}};
        // Takes bytes 2, 1, 0 of each pixel and drops the fourth, so 10, 20, 30, 255 becomes 30,
        // 20, 10.
        for (size_t i = 0; i < size_t(bmp->width) * bmp->height; ++i)
            for (int c : {2, 1, 0}) rgb.pixels.push_back(bmp->pixels[i * 4 + c]);
        const RgbImage padded = pad_image(rgb);
        const DetectionScale scale = make_detection_scale(padded.width, padded.height);
        auto expected = detection_probability_map(whole.db_net, padded, scale);
        ASSERT_TRUE(expected.ok()) << name;
        const auto expected_boxes = boxes_from_probability_map(expected.value().data(), scale);
        // Makes sure the page has something to detect, so that matching maps are not merely blank
        // ones.
        EXPECT_FALSE(expected_boxes.empty()) << name;
        // 32 rows: bands thinner than their context; 96: the last band shorter than the others.
        for (uint32_t band : {32u, 96u, 0u}) {
            auto got = detection_probability_map(parts.db_net, padded, scale, band);
            ASSERT_TRUE(got.ok()) << name << " band " << band << ": " << got.error().detail;
            // Must stop the test on a mismatch, since the memcmp below reads the same number of
            // bytes from both maps.
            ASSERT_EQ(got.value().size(), expected.value().size());
            // Compares bits, not values: 0.0 and -0.0 would count as different here, though ==
            // treats them as equal.
            EXPECT_EQ(0, std::memcmp(got.value().data(), expected.value().data(), got.value().size() * sizeof(float)))
                << name << " band " << band;
            const auto boxes = boxes_from_probability_map(got.value().data(), scale);
            // Must be fatal, as the loop indexes both lists with the same i.
            ASSERT_EQ(boxes.size(), expected_boxes.size()) << name << " band " << band;
            for (size_t i = 0; i < boxes.size(); ++i) {
                EXPECT_EQ(boxes[i].points, expected_boxes[i].points) << name << " band " << band << " box " << i;
                // Exact float equality is intended: the boxes are computed from maps that should
                // be identical to the bit.
                EXPECT_EQ(boxes[i].score, expected_boxes[i].score) << name << " band " << band << " box " << i;
            }
        }
    }
    // The buffer is 40 * 40 * 3 = 4800 bytes, and the band of 48 is one and a half times 32.
    auto bad = detection_probability_map(parts.db_net, pad_image(RgbImage{40, 40, std::vector<uint8_t>(4800, 255)}),
                                         make_detection_scale(60, 60), 48);
    EXPECT_FALSE(bad.ok());  // a band height that is not a multiple of 32
    // The references point into the two build variants, so the engines are released while those
    // are still in scope.
    release_ocr_engine(parts);
    release_ocr_engine(whole);
}
