// Search index figures for an index of 10,000 screenshots:
//   load and save of search_index.json beside a bare parse and dump of the
//   same bytes by the JSON library (in memory, and with the file);
//   the final scan and match of a search over a real folder of 10,000 files,
//   beside the folder listing alone.
//   search_bench [RUNS] [FOLDER]   FOLDER defaults to a temporary one
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/file_io.hpp"
#include "library/search.hpp"
#include "library/search_dialog.hpp"
#include "base/text.hpp"
#ifdef _WIN32
#include "library/search_win.hpp"
#endif

namespace {

namespace fs = std::filesystem;
using namespace zorvek;
using Clock = std::chrono::steady_clock;

constexpr int ENTRIES = 10'000;

double median_ms(int runs, const std::function<void()>& body) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        body();
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void line(const char* what, double ms, const char* bare_what, double bare_ms) {
    std::printf("%-34s %8.2f ms   %-30s %8.2f ms   ratio %.2f\n", what, ms, bare_what, bare_ms, ms / bare_ms);
}

SearchFileSystem& files() {
#ifdef _WIN32
    return win32_search_file_system();
#else
    return portable_search_file_system();
#endif
}

// Screenshot names and the kind of text OCR reads from desktop screenshots.
std::string ocr_like_text(std::mt19937& rng) {
    static const char* const WORDS[] = {"Invoice", "total", "Settings", "File", "Edit", "View", "error:", "build",
                                        "passed", "meeting", "Tuesday", "10:45", "https://example.org/a/b", "Zorvek",
                                        "Σχέδιο", "naïve", "データ", "Download", "cancel", "OK", "report.pdf", "1,024"};
    std::string text;
    const int lines = 3 + int(rng() % 6);
    for (int l = 0; l < lines; ++l) {
        if (l) text += '\n';
        const int words = 2 + int(rng() % 7);
        for (int w = 0; w < words; ++w) {
            if (w) text += ' ';
            text += WORDS[rng() % std::size(WORDS)];
        }
    }
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    const fs::path root = argc > 2 ? fs::path(argv[2]) : fs::temp_directory_path() / "zorvek-search-bench";
    const fs::path folder = root / "Screenshots";
    const fs::path index_path = root / "Zorvek" / "search_index.json";
    std::error_code ec;
    fs::remove_all(root, ec);
    fs::create_directories(folder);

    // The folder: 10,000 small image files with their entries, three in four read.
    std::mt19937 rng(7);
    SearchContext context{files(), system_now_unix_ms, index_path};
    SearchIndex index;
    for (int i = 0; i < ENTRIES; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "Zorvek_2024-%02d-%02d_%02d-%02d-%02d_%03d_%d.png", 1 + i % 12, 1 + i % 28,
                      i % 24, i % 60, (i * 7) % 60, i % 1000, i);
        const fs::path path = folder / name;
        if (replace_file_contents(path, "x")) {
            std::fprintf(stderr, "cannot write %s\n", path_to_utf8(path).c_str());
            return 1;
        }
    }
    if (auto e = scan_screenshots_folder(index, folder, context).error) {
        std::fprintf(stderr, "%s\n", e->c_str());
        return 1;
    }
    for (std::size_t i = 0; i < index.entries.size(); ++i) {
        SearchEntry& e = index.entries[i];
        if (i % 4 == 3) continue;
        e.raw_text = ocr_like_text(rng);
        e.normalized_text = normalize_search_text(*e.raw_text);
        e.ocr_state = OcrState::Ready;
        e.ocr_source = SEARCH_BACKFILL_SOURCE;
        e.indexed_unix_ms = 1'700'000'000'000 + int64_t(i);
    }
    if (auto e = save_search_index(index, index_path)) {
        std::fprintf(stderr, "%s\n", e->c_str());
        return 1;
    }
    const std::string bytes = read_whole_file(index_path).bytes;
    std::printf("index: %d entries, %.1f MB; %d runs, medians\n", ENTRIES, double(bytes.size()) / 1e6, runs);

    // In memory: our reader and writer beside the library's parse and dump.
    const nlohmann::json dom = nlohmann::json::parse(bytes);
    std::size_t sink = 0;
    const double parse_ms = median_ms(runs, [&] { sink += parse_search_index(bytes).index->entries.size(); });
    const double bare_parse_ms = median_ms(runs, [&] { sink += nlohmann::json::parse(bytes).size(); });
    const double write_ms = median_ms(runs, [&] { sink += search_index_to_json(index).size(); });
    const double bare_dump_ms = median_ms(runs, [&] { sink += dom.dump(2).size(); });
    line("parse_search_index", parse_ms, "json::parse", bare_parse_ms);
    line("search_index_to_json", write_ms, "json::dump(2)", bare_dump_ms);

    // With the file: load and save as the program does them.
    const fs::path bare_path = root / "bare.json";
    const double load_ms = median_ms(runs, [&] { sink += load_search_index(index_path).index->entries.size(); });
    const double bare_load_ms =
        median_ms(runs, [&] { sink += nlohmann::json::parse(read_whole_file(index_path).bytes).size(); });
    const double save_ms = median_ms(runs, [&] { sink += save_search_index(index, index_path).has_value(); });
    const double bare_save_ms = median_ms(runs, [&] { sink += replace_file_contents(bare_path, dom.dump(2)).has_value(); });
    line("load_search_index", load_ms, "read + json::parse", bare_load_ms);
    line("save_search_index", save_ms, "json::dump(2) + write", bare_save_ms);

    // The final pass of a search: scan the folder, match, count; and the same with the load.
    auto scan_and_match = [&](SearchIndex& loaded) {
        const UpkeepResult scanned = scan_screenshots_folder(loaded, folder, context);
        if (scanned.error || scanned.changed) std::fprintf(stderr, "the scan should find nothing new\n");
        const std::vector<SearchHit> hits = match_search_entries(loaded, normalize_search_text("Invoice total"));
        std::size_t ready = 0;
        for (const SearchEntry& e : loaded.entries) ready += e.ocr_state == OcrState::Ready;
        sink += hits.size() + ready;
    };
    SearchIndex loaded = *load_search_index(index_path).index;
    const double scan_ms = median_ms(runs, [&] { scan_and_match(loaded); });
    const double pass_ms = median_ms(runs, [&] {
        SearchIndex fresh = *load_search_index(index_path).index;
        scan_and_match(fresh);
    });
    const double listing_ms = median_ms(runs, [&] { sink += files().list_folder(folder).items.size(); });
    const double stat_ms = median_ms(runs, [&] {
        for (const ListedItem& item : files().list_folder(folder).items) sink += files().metadata(item.path).metadata->size;
    });
    line("final scan and match", scan_ms, "folder listing", listing_ms);
    line("final scan and match", scan_ms, "listing + metadata per file", stat_ms);
    line("load, final scan and match", pass_ms, "listing + metadata per file", stat_ms);
    std::printf("goals: load and save at most 1.5x the bare figures; final scan and match under 100 ms\n");

    fs::remove_all(root, ec);
    return sink == 0;  // keeps the work from being optimised away
}
