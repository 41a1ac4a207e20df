// Measures run_ocr on image files: detection and recognition times, time inside ONNX
// Runtime's Run calls (summed over the threads that read lines), the engine build, and
// memory before and after unload.
//
// usage: ocr_bench [--det-model FILE] [--readers N] [--quiet] [--words] IMAGE...
//   --words also prints every word with its box, for comparing builds.
//   --readers sets how many threads read lines at once (1: one by one).
//        ocr_bench --text IMAGE          one run_ocr as a user's single read: prints the lines
//        ocr_bench --score KNOWN TEXT    how many of KNOWN's words TEXT holds (each counted once)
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
#include <string>
#include <vector>

#include "image_files.hpp"
#include "ocr_service.hpp"
#include "ort_api.hpp"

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

// The engine's stages, timed.
class TimedStages final : public OcrStages {
public:
    double detect_ms = 0, recognize_ms = 0;
    double detect_peak_mb = 0, recognize_peak_mb = 0;  // highest resident memory in each stage
    double detect_start_mb = 0, recognize_start_mb = 0;  // resident memory as each stage starts
    size_t lines = 0;
    EngineResult<std::vector<DetectedBox>> detect(const OcrEngine& engine, const RgbImage& padded,
                                                  const DetectionScale& scale) override {
        reset_peak();
        if (detect_start_mb == 0) detect_start_mb = memory_now().current_mb;
        const auto t = Clock::now();
        auto r = engine_stages().detect(engine, padded, scale);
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
    unsigned readers = OCR_LINE_READERS;
    std::vector<std::string> files;
    if (argc == 4 && !std::strcmp(argv[1], "--score")) return score(argv[2], argv[3]);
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
