// The keyword search without its windows: the search run (backfill of
// pending screenshots by OCR, the final scan, matching and counts), the
// results window's state, geometry, hit tests and input, and the texts the
// dialog, the results window and the summary box show.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/bitmap.hpp"
#include "geometry.hpp"
#include "ocr/ocr_result.hpp"
#include "capture/save.hpp"
#include "library/search.hpp"

namespace zorvek {

inline constexpr std::size_t SEARCH_BACKFILL_LIMIT = 8;
inline constexpr const char* SEARCH_BACKFILL_SOURCE = "ppocrv5-search-backfill-v1";
inline constexpr const char* EMPTY_QUERY_WARNING = "Type a word or phrase to search for.";

// Held for the backfill of one run (its first scan and the OCR of at most
// SEARCH_BACKFILL_LIMIT screenshots); always taken before search_index_lock.
extern std::mutex keyword_search_lock;

// Written by the search dialog when the user submits, taken by the run.
void put_search_query(std::string query);
std::optional<std::string> take_search_query();

struct SearchHit {
    std::string image_path;
    std::string file_name;
    std::int64_t modified_unix_ms = 0;
    bool operator==(const SearchHit&) const = default;
};

// What one run found, for the results window or the summary box.
struct SearchOutcome {
    std::string query;  // as submitted: trimmed, not normalised
    std::string screenshots_dir;
    std::string index_path;
    std::vector<SearchHit> hits;  // display order
    std::uint64_t total_count = 0, ready_count = 0, pending_count = 0, failed_count = 0;
};

// The image reader and text reader of the backfill.
using SearchImageDecoder = std::function<std::variant<Bitmap, std::string>(const std::filesystem::path&)>;
using SearchTextReader = std::function<std::variant<OcrResult, std::string>(const Bitmap&)>;

// The recognised words as one text: in line order, a blank between the words
// of a line and a line feed between lines, each word trimmed.
std::string join_ocr_words(const std::vector<OcrWord>& words);

// The paths of the Pending entries, in path order, at most `limit`.
std::vector<std::filesystem::path> pending_backfill_paths(const SearchIndex& index, std::size_t limit);

// The Ready entries whose normal form holds the normalised query, newest
// first, equal times by file name bytes, otherwise in index order.
std::vector<SearchHit> match_search_entries(const SearchIndex& index, std::string_view normalized_query);

struct SearchRunResult {
    std::optional<SearchOutcome> outcome;
    std::optional<std::string> warning;  // shown instead of results
    std::optional<std::string> notice;   // shown once before the results (an index kept aside)
};

// Everything between the dialog and the results window: the normal form
// check, the backfill, the final scan, matching and counts.
SearchRunResult run_search_phase(const std::string& query, const std::string& screenshots_dir,
                                 const SearchContext& context, const SearchImageDecoder& decode,
                                 const SearchTextReader& read_text);

// The edit field's text: unpaired surrogates made U+FFFD, Unicode white space
// trimmed from both ends.
std::string trim_search_query(std::u16string_view text);

// The information box shown when the results window cannot open.
std::string search_summary_text(const std::string& failure, const SearchOutcome& outcome);

// ---- the results window's state and input ------------------------------------------------

enum class ResultsHit : std::uint8_t { None = 0, PrevPage = 1, NextPage = 2, OpenSelected = 3, Close = 4, Card = 5 };

struct ResultsTarget {
    ResultsHit kind = ResultsHit::None;
    std::uint64_t index = 0;  // the result, for Card
    bool operator==(const ResultsTarget&) const = default;
};

// BGRA, 4 bytes per pixel, rows top-down.
struct ResultPreview {
    std::vector<std::uint8_t> pixels;
    std::uint32_t width = 0, height = 0;
};

struct ResultItem {
    SearchHit hit;
    std::optional<ResultPreview> preview;
    bool preview_tried = false;
};

struct SearchResultsState {
    std::optional<std::uint64_t> selected;
    ResultsHit hover_kind = ResultsHit::None;
    std::uint64_t hover_index = 0;
    std::string query;
    std::vector<ResultItem> items;
    std::uint64_t total_count = 0, ready_count = 0, pending_count = 0, failed_count = 0;
    std::uint64_t page = 0;
    bool tracking_leave = false;
};

SearchResultsState make_search_results_state(const SearchOutcome& outcome);

inline constexpr std::uint64_t RESULTS_PER_PAGE = 3;

struct ResultCard {
    IRect card, preview_box, date_line, name_area;
    std::uint64_t index = 0;
};

struct SearchResultsLayout {
    std::vector<ResultCard> cards;
    IRect header_panel, results_panel, selection_panel, status_line, empty_box, info_box, open_button, close_button;
    bool pager = false;
    IRect prev_button, next_button;
};

SearchResultsLayout layout_search_results(std::uint64_t count, std::uint64_t page, std::int32_t width,
                                          std::int32_t height);

ResultsTarget hit_test_search_results(const SearchResultsState& state, std::int32_t width, std::int32_t height,
                                      std::int32_t x, std::int32_t y);

// Reads one image into a preview; none when it cannot be read.
using ResultPreviewLoader = std::function<std::optional<ResultPreview>(const std::string& image_path)>;

// Loads the previews of the current page not tried yet.
void load_result_previews(SearchResultsState& state, const ResultPreviewLoader& load);

// Moves the selection by -1 or +1; the page follows it.
void step_search_selection(SearchResultsState& state, int step, const ResultPreviewLoader& load);

// What the window does after an input.
struct ResultsAction {
    bool repaint = false;
    bool close = false;
    std::optional<std::uint64_t> open;  // the result to open in the default viewer
    bool track_leave = false;           // ask for a mouse-leave notification
    bool hand_cursor = false;
};

ResultsAction results_mouse_move(SearchResultsState& state, std::int32_t width, std::int32_t height, std::int32_t x,
                                 std::int32_t y);
ResultsAction results_mouse_leave(SearchResultsState& state);
ResultsAction results_click(SearchResultsState& state, std::int32_t width, std::int32_t height, std::int32_t x,
                            std::int32_t y, const ResultPreviewLoader& load);

enum class ResultsKey { Enter, Escape, Left, Right };
ResultsAction results_key(SearchResultsState& state, ResultsKey key, const ResultPreviewLoader& load);

// ---- previews and texts ------------------------------------------------------------------

// The preview of an image of w x h: scaled to fit 320 x 320, each side at least 1.
IPoint result_preview_size(std::uint32_t width, std::uint32_t height);

// Reduces (or enlarges) BGRA pixels by averaging the source area under each
// target pixel.
ResultPreview area_average_preview(const Bitmap& image, std::uint32_t width, std::uint32_t height);

// The first m - 1 characters and "…" when the text has more than m.
std::string truncate_with_ellipsis(std::string_view text, std::size_t max_chars);

// min(max(7 c + 24, 46), 220) for a chip text of c characters.
std::int32_t results_chip_width(std::string_view text);

struct ResultsChip {
    enum class Style { Query, Matches, Count };
    std::string text;
    Style style = Style::Count;
};
std::vector<ResultsChip> results_chips(const SearchResultsState& state);

std::string results_status_text(const SearchResultsState& state);
std::string results_empty_title(const SearchResultsState& state);
std::string results_empty_body(const SearchResultsState& state);

// Paths over 84 characters keep their first 42 and last 41 around "…".
std::string shorten_result_path(std::string_view path);

// The upper-case extension of a file name, or "IMG" without one.
std::string result_extension_label(std::string_view file_name);

// "%b %d, %H:%M" of a local time, or "Unknown time".
std::string result_date_text(const std::optional<LocalTime>& time);

}  // namespace zorvek
