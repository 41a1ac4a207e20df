// Measures run_ocr on image files: detection and recognition times, time inside ONNX
// Runtime's Run calls (summed over the threads that read lines), the engine build, and
// memory before and after unload.
//
// usage: ocr_bench [--det-model FILE] [--readers N] [--quiet] [--words] [--rules-off LIST] [--run-cache DIR] IMAGE...
//   --words also prints every word with its box, for comparing builds.
//   --readers sets how many threads read lines at once (1: one by one).
//   --rules-off switches off rules that edit the recogniser's reading (names, comma-separated,
//        or "all"), for measuring what each mends and breaks.
//   --run-cache keeps the boxes detected and the recogniser's scores in DIR by their input, so
//        that reading the same images again (with other rules) runs no model.
//        ocr_bench --text IMAGE          one run_ocr as a user's single read: prints the lines
//        ocr_bench --score KNOWN TEXT    how many of KNOWN's words TEXT holds (each counted once)
//        ocr_bench --list-rules          the names of the rules --rules-off takes
#ifdef _WIN32
#include <windows.h>
#include <psapi.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "crnn_net.hpp"
#include "image_files.hpp"
#include "ocr_service.hpp"
#include "ort_api.hpp"
#include "reading_rules.hpp"

using namespace zorvek;
using Clock = std::chrono::steady_clock;

namespace {

struct Memory {
    double current_mb = 0;
    double peak_mb = 0;
    double file_mb = -1;     // of current_mb, pages mapped from files (Linux)
    double private_mb = -1;  // committed private memory (Windows)
};

Memory memory_now() {
    Memory m;
#ifdef _WIN32
    PROCESS_MEMORY_COUNTERS_EX pmc{};
    if (GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&pmc), sizeof pmc)) {
        m.current_mb = double(pmc.WorkingSetSize) / 1048576.0;
        m.peak_mb = double(pmc.PeakWorkingSetSize) / 1048576.0;
        m.private_mb = double(pmc.PrivateUsage) / 1048576.0;
    }
#else
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        double kb = 0;
        if (key == "VmRSS:" && status >> kb) m.current_mb = kb / 1024.0;
        else if (key == "VmHWM:" && status >> kb) m.peak_mb = kb / 1024.0;
        else if (key == "RssFile:" && status >> kb) m.file_mb = kb / 1024.0;
    }
#endif
    return m;
}

void reset_peak() {
#ifndef _WIN32
    std::ofstream("/proc/self/clear_refs") << "5";
#endif
}

std::map<std::string, int> word_counts(const std::string& path) {
    std::ifstream in(path);
    std::map<std::string, int> counts;
    std::string w;
    while (in >> w) ++counts[w];
    return counts;
}

// Known words found: each word of the known text counts once for every time it was read.
int score(const std::string& known_path, const std::string& text_path) {
    const auto known = word_counts(known_path), read = word_counts(text_path);
    int total = 0, found = 0;
    for (const auto& [w, n] : known) {
        total += n;
        auto it = read.find(w);
        if (it != read.end()) found += std::min(n, it->second);
    }
    std::printf("%d %d\n", found, total);
    return 0;
}

std::map<uint64_t, std::string> lines_of(const OcrResult& r) {
    std::map<uint64_t, std::string> lines;
    for (const OcrWord& w : r.words) {
        std::string& l = lines[w.line];
        if (!l.empty()) l += ' ';
        l += w.text;
    }
    return lines;
}

double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// 64-bit FNV-1a over bytes, continued from `h`.
uint64_t fnv(const void* data, size_t n, uint64_t h = 1469598103934665603ull) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

std::string hex_key(uint64_t h) {
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", (unsigned long long)h);
    return buf;
}

// The recogniser's scores kept on disk by the hash of the model input. Of each step only what
// the greedy decoder reads is kept: the three best classes and the space class; the others
// read back as 0, below all of them.
class DiskRuns final : public RecognitionRuns {
public:
    explicit DiskRuns(std::string dir) : dir_(std::move(dir)) {}
    bool find(const FloatBuffer& input, std::vector<float>& scores, size_t& steps, size_t& classes) override {
        std::ifstream in(path(input), std::ios::binary);
        uint32_t head[2] = {0, 0};
        if (!in.read(reinterpret_cast<char*>(head), sizeof head) || head[1] < 2) return false;
        steps = head[0], classes = head[1];
        std::vector<Kept> rows(steps * KEPT);
        if (!in.read(reinterpret_cast<char*>(rows.data()), std::streamsize(rows.size() * sizeof(Kept)))) return false;
        scores.assign(steps * classes, 0.0f);
        for (size_t t = 0; t < steps; ++t)
            for (size_t k = 0; k < KEPT; ++k) {
                const Kept& e = rows[t * KEPT + k];
                if (e.cls < classes) scores[t * classes + e.cls] = e.score;
            }
        return true;
    }
    void keep(const FloatBuffer& input, const float* scores, size_t steps, size_t classes) override {
        std::vector<Kept> rows(steps * KEPT);
        for (size_t t = 0; t < steps; ++t) {
            const float* row = scores + t * classes;
            Kept* out = &rows[t * KEPT];
            for (size_t k = 0; k < KEPT - 1; ++k) out[k] = {uint32_t(classes), 0.0f};
            for (uint32_t c = 0; c < classes; ++c) {
                // Insert among the best three, earlier classes first among equals.
                for (size_t k = 0; k < KEPT - 1; ++k) {
                    if (out[k].cls < classes && !(row[c] > out[k].score)) continue;
                    for (size_t m = KEPT - 2; m > k; --m) out[m] = out[m - 1];
                    out[k] = {c, row[c]};
                    break;
                }
            }
            out[KEPT - 1] = {uint32_t(classes - 1), row[classes - 1]};  // the space class, last
        }
        const std::string file = path(input), tmp = file + ".tmp" + std::to_string(std::hash<std::string>{}(file) ^ size_t(&rows));
        {
            std::ofstream o(tmp, std::ios::binary);
            const uint32_t head[2] = {uint32_t(steps), uint32_t(classes)};
            o.write(reinterpret_cast<const char*>(head), sizeof head);
            o.write(reinterpret_cast<const char*>(rows.data()), std::streamsize(rows.size() * sizeof(Kept)));
        }
        std::rename(tmp.c_str(), file.c_str());
    }

private:
    struct Kept {
        uint32_t cls;
        float score;
    };
    static constexpr size_t KEPT = 4;
    std::string path(const FloatBuffer& input) const {
        return dir_ + "/rec-" + hex_key(fnv(input.data(), input.size() * sizeof(float), input.size())) + ".bin";
    }
    std::string dir_;
};

// The boxes detected in a padded image, kept on disk by its pixels and scale.
std::string detection_key(const RgbImage& padded, const DetectionScale& scale) {
    uint64_t h = fnv(padded.pixels.data(), padded.pixels.size());
    const uint32_t dims[6] = {padded.width, padded.height, scale.src_width, scale.src_height, scale.dst_width,
                              scale.dst_height};
    h = fnv(dims, sizeof dims, h);
    return hex_key(h);
}

bool read_boxes(const std::string& file, std::vector<DetectedBox>& boxes) {
    std::ifstream in(file);
    size_t n = 0;
    if (!(in >> n)) return false;
    boxes.assign(n, {});
    for (DetectedBox& b : boxes) {
        size_t k = 0;
        if (!(in >> b.score >> k)) return false;
        b.points.resize(k);
        for (Point& p : b.points)
            if (!(in >> p.x >> p.y)) return false;
    }
    return true;
}

void write_boxes(const std::string& file, const std::vector<DetectedBox>& boxes) {
    const std::string tmp = file + ".tmp" + std::to_string(size_t(&boxes));
    {
        std::ofstream o(tmp);
        o.precision(9);
        o << boxes.size() << "\n";
        for (const DetectedBox& b : boxes) {
            o << b.score << " " << b.points.size();
            for (const Point& p : b.points) o << " " << p.x << " " << p.y;
            o << "\n";
        }
    }
    std::rename(tmp.c_str(), file.c_str());
}

// The engine's stages, timed.
class TimedStages final : public OcrStages {
public:
    std::string cache_dir;  // where detected boxes are kept, or empty
    double detect_ms = 0, recognize_ms = 0;
    double detect_peak_mb = 0, recognize_peak_mb = 0;  // highest resident memory in each stage
    double detect_start_mb = 0, recognize_start_mb = 0;  // resident memory as each stage starts
    size_t lines = 0;
    EngineResult<std::vector<DetectedBox>> detect(const OcrEngine& engine, const RgbImage& padded,
                                                  const DetectionScale& scale) override {
        reset_peak();
        if (detect_start_mb == 0) detect_start_mb = memory_now().current_mb;
        const auto t = Clock::now();
        const std::string kept = cache_dir.empty() ? "" : cache_dir + "/det-" + detection_key(padded, scale) + ".txt";
        std::vector<DetectedBox> boxes;
        if (!kept.empty() && read_boxes(kept, boxes)) {
            detect_ms += ms_since(t);
            return boxes;
        }
        auto r = engine_stages().detect(engine, padded, scale);
        if (!kept.empty() && r) write_boxes(kept, r.value());
        detect_ms += ms_since(t);
        detect_peak_mb = std::max(detect_peak_mb, memory_now().peak_mb);
        return r;
    }
    EngineResult<std::vector<BoxResult>> recognize(const OcrEngine& engine, const RgbImage& padded,
                                                   std::vector<DetectedBox> boxes, unsigned readers) override {
        reset_peak();
        if (recognize_start_mb == 0) recognize_start_mb = memory_now().current_mb;
        const auto t = Clock::now();
        lines += boxes.size();
        auto r = engine_stages().recognize(engine, padded, std::move(boxes), readers);
        recognize_ms += ms_since(t);
        recognize_peak_mb = std::max(recognize_peak_mb, memory_now().peak_mb);
        return r;
    }
};

}  // namespace

int main(int argc, char** argv) {
    std::string det_path;
    bool quiet = false, words = false;
    std::string cache_dir;
    unsigned readers = OCR_LINE_READERS;
    std::vector<std::string> files;
    if (argc == 4 && !std::strcmp(argv[1], "--score")) return score(argv[2], argv[3]);
    if (argc == 2 && !std::strcmp(argv[1], "--list-rules")) {
        for (size_t i = 0; i < READING_RULE_COUNT; ++i)
            std::printf("%s\n", std::string(reading_rule_name(ReadingRule(i))).c_str());
        return 0;
    }
    if (argc == 3 && !std::strcmp(argv[1], "--text")) {
        auto bmp = read_image_file(argv[2]);
        if (!bmp) return 2;
        OcrOutcome out = run_ocr(*bmp);
        if (auto* e = std::get_if<std::string>(&out)) {
            std::fprintf(stderr, "%s\n", e->c_str());
            return 1;
        }
        for (auto& [n, text] : lines_of(std::get<OcrResult>(out))) std::printf("%s\n", text.c_str());
        return 0;
    }
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--det-model") && i + 1 < argc) det_path = argv[++i];
        else if (!std::strcmp(argv[i], "--quiet")) quiet = true;
        else if (!std::strcmp(argv[i], "--words")) words = true;
        else if (!std::strcmp(argv[i], "--readers") && i + 1 < argc) readers = unsigned(std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--run-cache") && i + 1 < argc) cache_dir = argv[++i];
        else if (!std::strcmp(argv[i], "--rules-off") && i + 1 < argc) {
            const std::string unknown = set_reading_rules_off(argv[++i]);
            if (!unknown.empty()) {
                std::fprintf(stderr, "unknown rule %s\n", unknown.c_str());
                return 2;
            }
        }
        else files.push_back(argv[i]);
    }
    if (files.empty()) {
        std::fprintf(stderr, "usage: ocr_bench [--det-model FILE] [--readers N] [--quiet] [--words] IMAGE...\n");
        return 2;
    }
    OcrModelSet models = embedded_ocr_models();
    std::vector<char> det_bytes;
    if (!det_path.empty()) {
        std::ifstream in(det_path, std::ios::binary);
        det_bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (det_bytes.empty()) {
            std::fprintf(stderr, "cannot read %s\n", det_path.c_str());
            return 2;
        }
        models.det = {det_bytes.data(), det_bytes.size()};
    }
    std::printf("detection model: %s\n", det_path.empty() ? "embedded" : det_path.c_str());

    // Load the runtime library first so the idle figure is the program with ONNX Runtime mapped.
    ort_env();
    const Memory idle = memory_now();
    double build_ms = 0;
    int builds = 0;
    Clock::duration clock_offset{};
    OcrService service(
        [&]() {
            auto t = Clock::now();
            auto e = build_ocr_engine_from(models);
            build_ms = ms_since(t);
            ++builds;
            return e;
        },
        [&]() { return Clock::now() + clock_offset; });

    service.set_line_readers(readers);
    TimedStages stages;
    stages.cache_dir = cache_dir;
    std::unique_ptr<DiskRuns> runs;
    if (!cache_dir.empty()) {
        runs = std::make_unique<DiskRuns>(cache_dir);
        set_recognition_runs(runs.get());
    }
    service.set_stages(&stages);
    double sum_total = 0, sum_ort = 0, sum_detect = 0, sum_recognize = 0;
    double max_peak = 0;
    int failures = 0;
    for (const std::string& file : files) {
        std::string err;
        auto bmp = read_image_file(file, &err);
        if (!bmp) {
            std::printf("%s: %s\n", file.c_str(), err.c_str());
            ++failures;
            continue;
        }
        reset_peak();
        double peak_before = memory_now().peak_mb;
        stages.detect_ms = stages.recognize_ms = 0;
        stages.detect_peak_mb = stages.recognize_peak_mb = 0;
        stages.detect_start_mb = stages.recognize_start_mb = 0;
        stages.lines = 0;
        const int builds_before = builds;
        const uint64_t ort0 = ort_run_nanos();
        auto t = Clock::now();
        OcrOutcome out = service.run(*bmp);
        double total = ms_since(t);
        if (builds != builds_before) total -= build_ms;  // the first run's build is reported on its own
        const double ort = double(ort_run_nanos() - ort0) / 1e6;
        const Memory m = memory_now();
        // The stages reset the peak as they start: the run's peak is the highest seen.
        const double peak = std::max({peak_before, m.peak_mb, stages.detect_peak_mb, stages.recognize_peak_mb});
        max_peak = std::max(max_peak, peak);
        std::string name = file.substr(file.find_last_of("/\\") + 1);
        if (auto* e = std::get_if<std::string>(&out)) {
            std::printf("%s %ux%u: error: %s\n", name.c_str(), bmp->width, bmp->height, e->c_str());
            ++failures;
            continue;
        }
        const OcrResult& r = std::get<OcrResult>(out);
        const std::map<uint64_t, std::string> lines = lines_of(r);
        std::printf("%s %ux%u: run_ocr %.1f ms (detection %.1f ms, recognition of %zu boxes %.1f ms), inside Run %.1f ms "
                    "(all threads), peak %.0f MB (detection %.0f MB from %.0f, recognition %.0f MB from %.0f), %zu lines, %zu words\n",
                    name.c_str(), bmp->width, bmp->height, total, stages.detect_ms, stages.lines, stages.recognize_ms,
                    ort, peak, stages.detect_peak_mb, stages.detect_start_mb, stages.recognize_peak_mb,
                    stages.recognize_start_mb, lines.size(), r.words.size());
        if (!quiet)
            for (auto& [n, text] : lines) std::printf("  | %s\n", text.c_str());
        if (words)
            for (const OcrWord& w : r.words)
                std::printf("  word %llu.%llu [%d %d %d %d] %s\n", (unsigned long long)w.line,
                            (unsigned long long)w.index, w.left, w.top, w.right, w.bottom, w.text.c_str());
        sum_total += total;
        sum_ort += ort;
        sum_detect += stages.detect_ms;
        sum_recognize += stages.recognize_ms;
    }
    const Memory loaded = memory_now();
    clock_offset = std::chrono::seconds(OCR_IDLE_UNLOAD_SECS);
    service.unload_idle(false, false);
    const Memory after = memory_now();
    if (after.file_mb >= 0)
        std::printf("memory mapped from files: idle %.0f MB, after unload %.0f MB\n", idle.file_mb, after.file_mb);
    if (after.private_mb > 0)  // Wine does not count it
        std::printf("private memory: idle %.0f MB, loaded %.0f MB, after unload %.0f MB\n", idle.private_mb,
                    loaded.private_mb, after.private_mb);
    std::printf("summary: %zu images, run_ocr %.1f ms (detection %.1f ms, recognition %.1f ms), inside Run %.1f ms, "
                "engine build %.0f ms, "
                "memory idle %.0f MB, loaded %.0f MB, peak %.0f MB, after unload %.0f MB (engine %s)\n",
                files.size(), sum_total, sum_detect, sum_recognize, sum_ort, build_ms, idle.current_mb,
                loaded.current_mb, max_peak, after.current_mb, service.engine_loaded() ? "still loaded" : "unloaded");
    return failures ? 1 : 0;
}
