/*
 * Runs a keyword search over the text read from screenshots and holds the logic of the window that
 * shows the hits. run_search_phase brings the index in line with the folder, has a limited batch
 * of pending images read, then loads the index again and matches against it.
 * make_search_results_state turns the outcome into window state, which the mouse and key functions
 * change while a ResultsAction tells their caller what to do next. Hit testing recomputes the
 * layout from that state and the window size, so no rectangles are stored. The rest makes preview
 * pictures and wording.
 */
#include "library/search_dialog.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <utility>

#include "base/text.hpp"
#include "base/unicode_case.hpp"

namespace zorvek {

namespace fs = std::filesystem;

// Keeps two runs from reading the same pending images at once. run_search_phase takes it before
// search_index_lock; code that took the two in the opposite order could deadlock with it.
std::mutex keyword_search_lock;

namespace {
std::mutex search_query_slot_lock;
// At most one query waits here, and none means that nothing waits. Touch it only under
// search_query_slot_lock.
std::optional<std::string> search_query_slot;
}  // namespace

// A query put while another still waits replaces it, so only the latest is handed out.
void put_search_query(std::string query) {
    std::lock_guard lock(search_query_slot_lock);
    search_query_slot = std::move(query);
}

// Reading and emptying happen under one lock, so a query is handed out once. The exchange matters
// because an optional that was merely moved from would still count as holding a value.
std::optional<std::string> take_search_query() {
    std::lock_guard lock(search_query_slot_lock);
    return std::exchange(search_query_slot, std::nullopt);
}

// ---- the run ---------------------------------------------------------------------------

std::string join_ocr_words(const std::vector<OcrWord>& words) {
    // Pointers are sorted instead of the words, which leaves the caller's list as it was and
    // copies no text.
    std::vector<const OcrWord*> order;
    order.reserve(words.size());
    for (const OcrWord& w : words) order.push_back(&w);
    std::stable_sort(order.begin(), order.end(), [](const OcrWord* a, const OcrWord* b) {
        return a->line != b->line ? a->line < b->line : a->index < b->index;
    });
    std::string text;
    if (order.empty()) return text;
    uint64_t line = order[0]->line;
    text += trim_unicode_white_space(order[0]->text);
    for (std::size_t i = 1; i < order.size(); ++i) {
        const OcrWord& w = *order[i];
        if (w.line == line) {
            text += ' ';
        } else {
            // No line break is written while the text is still empty, so a first line whose only
            // word is blank leaves no empty line at the top.
            if (!text.empty()) text += '\n';
            line = w.line;
        }
        text += trim_unicode_white_space(w.text);
    }
    return text;
}

std::vector<fs::path> pending_backfill_paths(const SearchIndex& index, std::size_t limit) {
    std::vector<fs::path> paths;
    for (const SearchEntry& e : index.entries)
        if (e.ocr_state == OcrState::Pending) paths.push_back(path_from_utf8(e.image_path));
    // Sorting comes before the cut, so the batch is the first paths in path order whatever order
    // the entries have. Images that become Ready or Failed are no longer Pending, so later runs
    // move on to the next ones.
    sort_in_path_order(paths);
    if (paths.size() > limit) paths.resize(limit);
    return paths;
}

// q must already be normalized like the entries' text. It is looked up as a plain substring, so it
// also matches inside words, and an empty q would match every Ready entry.
std::vector<SearchHit> match_search_entries(const SearchIndex& index, std::string_view q) {
    std::vector<SearchHit> hits;
    for (const SearchEntry& e : index.entries)
        if (e.ocr_state == OcrState::Ready && e.normalized_text.find(q) != std::string::npos)
            hits.push_back({e.image_path, e.file_name, e.modified_unix_ms});
    // Newest first, then by file name; hits equal in both keep the order of the index.
    std::stable_sort(hits.begin(), hits.end(), [](const SearchHit& a, const SearchHit& b) {
        if (a.modified_unix_ms != b.modified_unix_ms) return a.modified_unix_ms > b.modified_unix_ms;
        return a.file_name < b.file_name;
    });
    return hits;
}

namespace {

// Stores read text into the index under search_index_lock; the error text on failure.
std::optional<std::string> store_read_text(const fs::path& path, std::string raw_text, const SearchContext& context) {
    // update_search_entry takes search_index_lock itself and the lock is not re-entrant, so the
    // caller must not hold it.
    return update_search_entry(path, context, [&](SearchEntry& entry) {
        // Must come before the move on the next line, which empties raw_text. White space is
        // folded here, so the words "Foo" and "Bar" on two lines become "foo bar" and can be found
        // by a query that spans the line break.
        entry.normalized_text = normalize_search_text(raw_text);
        entry.raw_text = std::move(raw_text);
        entry.ocr_state = OcrState::Ready;
        entry.ocr_source = SEARCH_BACKFILL_SOURCE;
        entry.indexed_unix_ms = context.now_unix_ms();
        entry.last_error.reset();
    });
}

// Reads one pending screenshot and stores its text, or marks it Failed.
// No lock but keyword_search_lock is held while the image is decoded and read.
void backfill_one(const fs::path& path, const SearchContext& context, const SearchImageDecoder& decode,
                  const SearchTextReader& read_text) {
    // After the block below, exactly one of these two is set: the text when both steps worked,
    // otherwise the reason for the failure.
    std::optional<std::string> failure;
    std::optional<std::string> raw_text;
    {
        std::variant<Bitmap, std::string> decoded = decode(path);
        if (const std::string* error = std::get_if<std::string>(&decoded)) {
            failure = "Failed to decode " + path_text(path) + ": " + *error;
        } else {
            std::variant<OcrResult, std::string> read = read_text(std::get<Bitmap>(decoded));
            if (const std::string* error = std::get_if<std::string>(&read)) failure = *error;
            else raw_text = join_ocr_words(std::get<OcrResult>(read).words);
        }
    }  // the image and the recognised text are released before the index is touched
    // A failed store sets failure as well, so the entry is then marked Failed just as after a
    // failed decode or read.
    if (raw_text) failure = store_read_text(path, std::move(*raw_text), context);
    if (failure) mark_search_entry_failed(path, *failure, context);  // its own failure is dropped
}

}  // namespace

// Works in two passes over the index. The first finds and reads pending images and keeps its own
// errors quiet; the second works on a fresh load and yields either the outcome or a warning.
SearchRunResult run_search_phase(const std::string& query, const std::string& screenshots_dir,
                                 const SearchContext& context, const SearchImageDecoder& decode,
                                 const SearchTextReader& read_text) {
    SearchRunResult result;
    const std::string q = normalize_search_text(query);
    // The test is on the normalized query, so one made only of white space stops here, before any
    // lock is taken or file read.
    if (q.empty()) {
        result.warning = EMPTY_QUERY_WARNING;
        return result;
    }
    const fs::path folder = path_from_utf8(screenshots_dir);
    {
        std::lock_guard keyword(keyword_search_lock);
        std::vector<fs::path> pending;
        {
            // This block ends before the backfill starts. Storing each result takes
            // search_index_lock again, which would deadlock if it were still held, and other users
            // of the index need not wait while images are read.
            std::lock_guard index_lock(search_index_lock);
            IndexForUpdate loaded = load_search_index_for_update(context);
            if (loaded.index) {
                const UpkeepResult scanned = scan_screenshots_folder(*loaded.index, folder, context);
                bool ok = !scanned.error;
                // The scan is saved before the backfill because each result is stored through its
                // own load of the index, not through this copy.
                if (ok && scanned.changed) ok = !save_search_index(*loaded.index, context.index_path);
                // A failure here only means no backfill; the final pass reports it.
                // Nor is anything read from a folder that cannot be reached: each
                // read would only fail (over an offline share, after a time-out).
                if (ok && !scanned.folder_unreachable)
                    pending = pending_backfill_paths(*loaded.index, SEARCH_BACKFILL_LIMIT);
            }
        }
        for (const fs::path& path : pending) backfill_one(path, context, decode, read_text);
    }

    std::lock_guard index_lock(search_index_lock);
    // The copy from the first pass is stale by now: the backfill has stored its results, and
    // others may have changed the index while the lock was free.
    IndexForUpdate loaded = load_search_index_for_update(context);
    if (!loaded.index) {
        result.warning = loaded.error;
        return result;
    }
    SearchIndex& index = *loaded.index;
    const UpkeepResult scanned = scan_screenshots_folder(index, folder, context);
    if (scanned.error) {
        result.warning = scanned.error;
        return result;
    }
    if (scanned.changed) {
        if (auto error = save_search_index(index, context.index_path)) {
            result.warning = error;
            return result;
        }
    }
    SearchOutcome outcome;
    // Shown to the user, so it is only trimmed and keeps its letter case, while matching uses q.
    outcome.query = std::string(trim_unicode_white_space(query));
    outcome.screenshots_dir = screenshots_dir;
    outcome.index_path = path_text(context.index_path);
    outcome.hits = match_search_entries(index, q);
    outcome.total_count = index.entries.size();
    for (const SearchEntry& e : index.entries) {
        outcome.ready_count += e.ocr_state == OcrState::Ready;
        outcome.pending_count += e.ocr_state == OcrState::Pending;
        outcome.failed_count += e.ocr_state == OcrState::Failed;
    }
    result.outcome = std::move(outcome);
    // Taking the notice uses it up, so it is taken only on success; a run that ends with a warning
    // leaves it for a later one.
    result.notice = take_search_index_set_aside_notice();
    return result;
}

std::string trim_search_query(std::u16string_view text) {
    // The result is copied into a string within the same expression, while the converted text
    // still exists.
    return std::string(trim_unicode_white_space(utf16_to_utf8_lossy(text)));
}

// Builds the plain text form of the outcome below the failure message, with CRLF between lines and
// none after the last.
std::string search_summary_text(const std::string& failure, const SearchOutcome& o) {
    const uint64_t n = o.hits.size();
    std::vector<std::string> lines = {
        "Keyword: " + o.query,
        "Matches: " + std::to_string(n),
        "Indexed in cache: " + std::to_string(o.ready_count) + " / " + std::to_string(o.total_count),
        "Pending OCR: " + std::to_string(o.pending_count),
    };
    if (o.failed_count > 0) lines.push_back("OCR failures cached: " + std::to_string(o.failed_count));
    if (o.total_count > 0 && n > 0) {
        lines.push_back("");
        lines.push_back("Top matches:");
        // Lists at most eight names and counts the others: ten matches give eight names and "-
        // ...and 2 more".
        for (std::size_t i = 0; i < o.hits.size() && i < 8; ++i) lines.push_back("- " + o.hits[i].file_name);
        if (n > 8) lines.push_back("- ...and " + std::to_string(n - 8) + " more");
    }
    if (o.total_count == 0) {
        lines.push_back("");
        lines.push_back("No screenshots were found in the configured Zorvek folder.");
    }
    lines.push_back("");
    lines.push_back("Screenshots folder: " + o.screenshots_dir);
    lines.push_back("Cache file: " + o.index_path);
    std::string text = failure + "\r\n\r\n";
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i) text += "\r\n";
        text += lines[i];
    }
    return text;
}

// ---- the results window ----------------------------------------------------------------

SearchResultsState make_search_results_state(const SearchOutcome& outcome) {
    SearchResultsState state;
    state.query = outcome.query;
    // Previews start out untried; load_result_previews fetches them for the page that is showing.
    for (const SearchHit& hit : outcome.hits) state.items.push_back({hit, std::nullopt, false});
    if (!state.items.empty()) state.selected = 0;
    state.total_count = outcome.total_count;
    state.ready_count = outcome.ready_count;
    state.pending_count = outcome.pending_count;
    state.failed_count = outcome.failed_count;
    return state;
}

// Places the cards and controls for one page in a W by H client area. With n = 3, page 0, W = 800
// and H = 600 the usable width A is 732, cards are 196 wide, the row takes 624, and the cards
// start at x = 88, 302 and 516.
SearchResultsLayout layout_search_results(uint64_t n, uint64_t page, int32_t W, int32_t H) {
    SearchResultsLayout l;
    const uint64_t start = RESULTS_PER_PAGE * page;
    const uint64_t end = std::min(start + RESULTS_PER_PAGE, n);
    // For a page past the last hit, end lies below start; the check gives no cards instead of a
    // wrapped unsigned difference.
    const int32_t count = end >= start ? int32_t(end - start) : 0;
    // At least 1, because the width below is divided by k even when there are no cards.
    const int32_t k = std::max(count, 1);
    const bool pager = n >= 4;
    // The wider margin of 76 keeps the card row clear of the page buttons, which end 70 from
    // either edge.
    const int32_t L = pager ? 76 : 34;
    const int32_t A = std::max(W - (pager ? 152 : 68), 0);
    const int32_t q = (A - 18 * (k - 1)) / k;
    // Cards never get narrower than 176, so in a narrow window the row may be wider than A; x0
    // then stays at the left margin.
    const int32_t cw = std::min(std::max(q, 176), 196);
    const int32_t iw = std::min(std::max(q, 176), 180);
    // 354 is the 202 above the cards plus 152 below them. At H = 600 the cards are 246 high and
    // end at 448; at H = 700 they stop at 250 and the spare 96 is split, so y0 becomes 250.
    const int32_t extra = std::max(H - 354, 0);
    const int32_t ch = std::min(extra, 250);
    const int32_t y0 = (extra - ch) / 2 + 202;
    const int32_t rw = count > 0 ? count * (cw + 18) - 18 : 0;
    const int32_t x0 = L + std::max(A - rw, 0) / 2;
    const int32_t s = iw - 30;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t x = x0 + i * (cw + 18);
        ResultCard c;
        c.card = {x, y0, x + cw, y0 + ch};
        const int32_t left = x + (cw - s) / 2;
        c.preview_box = {left, y0 + 16, left + s, y0 + 16 + s};
        c.date_line = {x + 16, y0 + iw, x + cw - 16, y0 + iw + 22};
        c.name_area = {x + 16, y0 + iw + 26, x + cw - 16, y0 + ch - 16};
        // The position among all hits, not on the page, so it can serve directly as the selection.
        c.index = start + uint64_t(i);
        l.cards.push_back(c);
    }
    l.header_panel = {24, 24, W - 24, 146};
    l.results_panel = {24, 164, W - 24, H - 136};
    l.selection_panel = {24, H - 118, W - 24, H - 24};
    l.status_line = {36, 168, W - 36, 192};
    l.empty_box = {42, 204, W - 42, H - 154};
    l.info_box = {42, H - 102, W - 270, H - 40};
    l.open_button = {W - 256, H - 92, W - 136, H - 56};
    l.close_button = {W - 124, H - 92, W - 24, H - 56};
    l.pager = n > 3;
    const int32_t cy = y0 + ch / 2;
    l.prev_button = {30, cy - 20, 70, cy + 20};
    l.next_button = {W - 70, cy - 20, W - 30, cy + 20};
    return l;
}

namespace {

// Right and bottom edges are outside, so rectangles that touch never both claim a point.
bool inside(const IRect& r, int32_t x, int32_t y) { return r.left <= x && x < r.right && r.top <= y && y < r.bottom; }

bool has_next_page(const SearchResultsState& s) {
    // n > 0 is tested first because n - 1 would wrap on an empty list.
    const uint64_t n = s.items.size();
    return n > 0 && (n - 1) / RESULTS_PER_PAGE >= s.page + 1;
}

// Leaves act.open unset when nothing is selected or the selection lies past the items, so the
// caller opens nothing.
void open_selected(const SearchResultsState& s, ResultsAction& act) {
    if (s.selected && *s.selected < s.items.size()) act.open = *s.selected;
}

}  // namespace

// The layout gives rectangles for controls that may not apply, so each is paired with its
// condition: a selection for Open, an earlier or later page for the page buttons.
ResultsTarget hit_test_search_results(const SearchResultsState& s, int32_t W, int32_t H, int32_t x, int32_t y) {
    const uint64_t n = s.items.size();
    const SearchResultsLayout l = layout_search_results(n, s.page, W, H);
    if (inside(l.close_button, x, y)) return {ResultsHit::Close};
    if (s.selected && inside(l.open_button, x, y)) return {ResultsHit::OpenSelected};
    if (s.page > 0 && l.pager && inside(l.prev_button, x, y)) return {ResultsHit::PrevPage};
    if (l.pager && has_next_page(s) && inside(l.next_button, x, y)) return {ResultsHit::NextPage};
    // Cards come last, so where a wide row runs under a page button in a narrow window, the button
    // wins.
    for (const ResultCard& c : l.cards)
        if (inside(c.card, x, y)) return {ResultsHit::Card, c.index};
    return {};
}

void load_result_previews(SearchResultsState& s, const ResultPreviewLoader& load) {
    const uint64_t n = s.items.size();
    const uint64_t start = RESULTS_PER_PAGE * s.page;
    for (uint64_t i = start; i < std::min(start + RESULTS_PER_PAGE, n); ++i) {
        ResultItem& item = s.items[i];
        if (item.preview_tried) continue;
        item.preview = load(item.hit.image_path);
        // Set whatever the loader returned, so an image without a preview is not loaded again on
        // each page change or click.
        item.preview_tried = true;
    }
}

void step_search_selection(SearchResultsState& s, int step, const ResultPreviewLoader& load) {
    const int64_t n = int64_t(s.items.size());
    if (n == 0) {
        s.selected.reset();
        return;
    }
    // Signed arithmetic lets a step of -1 from the first item clamp to 0 instead of wrapping; at
    // either end the selection stays put. The page then follows the selection.
    const int64_t index = std::clamp(int64_t(s.selected.value_or(0)) + step, int64_t{0}, n - 1);
    s.selected = uint64_t(index);
    s.page = uint64_t(index) / RESULTS_PER_PAGE;
    load_result_previews(s, load);
}

ResultsAction results_mouse_move(SearchResultsState& s, int32_t W, int32_t H, int32_t x, int32_t y) {
    ResultsAction act;
    // Asks the caller for leave tracking once per visit; results_mouse_leave clears the flag so
    // that the next entry asks again.
    if (!s.tracking_leave) {
        act.track_leave = true;
        s.tracking_leave = true;
    }
    const ResultsTarget hit = hit_test_search_results(s, W, H, x, y);
    // The index counts only for cards, so moving within one target causes no repaint while moving
    // from card to card does.
    if (hit.kind != s.hover_kind || (hit.kind == ResultsHit::Card && hit.index != s.hover_index)) {
        s.hover_kind = hit.kind;
        s.hover_index = hit.index;
        act.repaint = true;
    }
    act.hand_cursor = hit.kind != ResultsHit::None;
    return act;
}

ResultsAction results_mouse_leave(SearchResultsState& s) {
    s.hover_kind = ResultsHit::None;
    s.tracking_leave = false;
    ResultsAction act;
    act.repaint = true;
    return act;
}

ResultsAction results_click(SearchResultsState& s, int32_t W, int32_t H, int32_t x, int32_t y,
                            const ResultPreviewLoader& load) {
    ResultsAction act;
    act.repaint = true;
    const uint64_t n = s.items.size();
    const ResultsTarget hit = hit_test_search_results(s, W, H, x, y);
    switch (hit.kind) {
        case ResultsHit::PrevPage:
            if (n == 0) {
                s.page = 0;
                s.selected.reset();
            } else {
                // Cannot wrap below zero, because the hit test reports PrevPage only when page is
                // above 0.
                s.page -= 1;
                s.selected = RESULTS_PER_PAGE * s.page;
            }
            load_result_previews(s, load);
            break;
        case ResultsHit::NextPage:
            if (has_next_page(s)) {
                s.page += 1;
                // Turning the page selects its first item, so Open never refers to a hit on a page
                // that is out of sight.
                s.selected = RESULTS_PER_PAGE * s.page;
                load_result_previews(s, load);
            }
            break;
        case ResultsHit::OpenSelected: open_selected(s, act); break;
        case ResultsHit::Close: act.close = true; break;
        case ResultsHit::Card:
            if (n > 0) {
                s.selected = std::min(hit.index, n - 1);
                s.page = *s.selected / RESULTS_PER_PAGE;
                load_result_previews(s, load);
                // A single click on a card both selects and opens it.
                act.open = hit.index;
            } else {
                s.selected.reset();
            }
            break;
        case ResultsHit::None: break;
    }
    return act;
}

ResultsAction results_key(SearchResultsState& s, ResultsKey key, const ResultPreviewLoader& load) {
    ResultsAction act;
    switch (key) {
        case ResultsKey::Enter: open_selected(s, act); break;
        case ResultsKey::Escape: act.close = true; break;
        case ResultsKey::Left:
        case ResultsKey::Right:
            // Left and Right cross page borders, since the step is taken over all hits.
            step_search_selection(s, key == ResultsKey::Left ? -1 : 1, load);
            act.repaint = true;
            break;
    }
    return act;
}

// ---- previews and texts ------------------------------------------------------------------

namespace {
uint32_t rounded_side(double v) {
    // Written as a negated comparison because every comparison with NaN is false.
    if (!(v >= 1.0)) return 1;  // NaN and anything below one pixel
    // Converting a double beyond the target's range is undefined, so large values are capped
    // before the cast.
    if (v >= double(std::numeric_limits<uint32_t>::max())) return std::numeric_limits<uint32_t>::max();
    return uint32_t(std::round(v));
}
}  // namespace

// Fits the image into a 320 by 320 box with its proportions kept: 1920 x 1080 becomes 320 x 180.
// Smaller images are enlarged, so 100 x 50 becomes 320 x 160. Neither side falls below 1, even for
// 10000 x 1 or a zero size.
IPoint result_preview_size(uint32_t w, uint32_t h) {
    double r = 320.0 / double(w);
    const double rh = 320.0 / double(h);
    r = std::isnan(r) ? rh : std::min(r, rh);
    const uint32_t pw = rounded_side(double(w) * r), ph = rounded_side(double(h) * r);
    return {int32_t(std::min<uint32_t>(pw, INT32_MAX)), int32_t(std::min<uint32_t>(ph, INT32_MAX))};
}

namespace {

// For each target position, the source positions it covers and how much of each.
struct AreaTaps {
    std::vector<uint32_t> first, count;
    std::vector<double> weights;  // count[i] weights from offset[i]
    std::vector<std::size_t> offset;
};

// Maps each target position t to the source span from t * scale to (t + 1) * scale and weighs each
// source position by its overlap. With in = 5 and out = 2 the spans are 0 to 2.5 and 2.5 to 5,
// giving weights 0.4, 0.4, 0.2 for positions 0 to 2 and 0.2, 0.4, 0.4 for positions 2 to 4. Both
// arguments must be above zero.
AreaTaps area_taps(uint32_t in, uint32_t out) {
    AreaTaps taps;
    const double scale = double(in) / double(out);
    for (uint32_t t = 0; t < out; ++t) {
        const double a = t * scale, b = (t + 1) * scale;
        uint32_t first = uint32_t(std::floor(a));
        // The last position the span really enters: an end of exactly 2.0 stops at position 1. The
        // bounds keep rounding from going past the source or before first.
        uint32_t last = std::min(in - 1, uint32_t(std::max(std::ceil(b) - 1.0, double(first))));
        taps.first.push_back(first);
        taps.offset.push_back(taps.weights.size());
        double total = 0;
        for (uint32_t s = first; s <= last; ++s) {
            const double w = std::min(b, double(s + 1)) - std::max(a, double(s));
            taps.weights.push_back(std::max(w, 0.0));
            total += std::max(w, 0.0);
        }
        const std::size_t n = last - first + 1;
        // Each target's weights are scaled to sum to 1, so an evenly coloured area keeps its
        // colour.
        for (std::size_t k = 0; k < n; ++k) taps.weights[taps.offset.back() + k] /= total > 0 ? total : 1.0;
        taps.count.push_back(uint32_t(n));
    }
    return taps;
}

}  // namespace

// Shrinks or enlarges by averaging the covered area, first across and then down, which costs far
// less than weighing a full block of pixels per target. Returns an empty preview when a side is
// zero or the pixel buffer is shorter than four bytes per pixel requires.
ResultPreview area_average_preview(const Bitmap& image, uint32_t width, uint32_t height) {
    ResultPreview out;
    if (image.width == 0 || image.height == 0 || width == 0 || height == 0 ||
        image.pixels.size() / 4 < std::size_t(image.width) * image.height)
        return out;
    const AreaTaps xs = area_taps(image.width, width), ys = area_taps(image.height, height);
    // Columns first into a float buffer of height x width, then rows.
    std::vector<float> rows(std::size_t(image.height) * width * 4);
    for (uint32_t y = 0; y < image.height; ++y) {
        const uint8_t* src = image.pixels.data() + std::size_t(y) * image.width * 4;
        float* dst = rows.data() + std::size_t(y) * width * 4;
        for (uint32_t x = 0; x < width; ++x) {
            double acc[4] = {0, 0, 0, 0};
            for (uint32_t k = 0; k < xs.count[x]; ++k) {
                const double w = xs.weights[xs.offset[x] + k];
                const uint8_t* p = src + std::size_t(xs.first[x] + k) * 4;
                for (int c = 0; c < 4; ++c) acc[c] += w * p[c];
            }
            // Kept as a fraction so that rounding happens once, after the second pass.
            for (int c = 0; c < 4; ++c) dst[x * 4 + c] = float(acc[c]);
        }
    }
    out.pixels.resize(std::size_t(width) * height * 4);
    for (uint32_t y = 0; y < height; ++y) {
        uint8_t* dst = out.pixels.data() + std::size_t(y) * width * 4;
        // All four channels are averaged alike, so a row is treated as width * 4 separate values.
        for (uint32_t x = 0; x < width * 4; ++x) {
            double acc = 0;
            for (uint32_t k = 0; k < ys.count[y]; ++k)
                acc += ys.weights[ys.offset[y] + k] * rows[std::size_t(ys.first[y] + k) * width * 4 + x];
            dst[x] = uint8_t(std::clamp(std::round(acc), 0.0, 255.0));
        }
    }
    out.width = width;
    out.height = height;
    return out;
}

// The limit is in code points, so no UTF-8 sequence is cut apart, and the ellipsis counts towards
// it: a limit of 26 keeps 25 characters.
std::string truncate_with_ellipsis(std::string_view text, std::size_t max_chars) {
    const std::vector<uint32_t> cps = utf8_code_points(text);
    if (cps.size() <= max_chars) return std::string(text);
    std::string out;
    // Written as i + 1 so that a limit of 0 does not wrap; such a limit yields the ellipsis alone.
    for (std::size_t i = 0; i + 1 < max_chars; ++i) append_utf8(out, cps[i]);
    out += "\xE2\x80\xA6";
    return out;
}

int32_t results_chip_width(std::string_view text) {
    const int64_t c = int64_t(utf8_code_points(text).size());
    // Seven per code point plus 24, held between 46 and 220. "1 match" gives 73. The upper limit
    // is reached at 28 characters, which is the longest query chip: 26 plus two quotation marks.
    return int32_t(std::min<int64_t>(std::max<int64_t>(7 * c + 24, 46), 220));
}

std::vector<ResultsChip> results_chips(const SearchResultsState& s) {
    using Style = ResultsChip::Style;
    const uint64_t n = s.items.size();
    std::vector<ResultsChip> chips = {
        {"\"" + truncate_with_ellipsis(s.query, 26) + "\"", Style::Query},
        {n == 1 ? std::string("1 match") : std::to_string(n) + " matches", Style::Matches},
        {std::to_string(s.ready_count) + " indexed", Style::Count},
    };
    if (s.pending_count > 0) chips.push_back({std::to_string(s.pending_count) + " indexing", Style::Count});
    if (s.failed_count > 0) chips.push_back({std::to_string(s.failed_count) + " failed", Style::Count});
    return chips;
}

std::string results_status_text(const SearchResultsState& s) {
    const uint64_t n = s.items.size();
    if (n > 0) {
        // The 3 has to agree with RESULTS_PER_PAGE. With five hits, page 1 reads "Showing 4-5 of 5
        // results".
        const uint64_t first = RESULTS_PER_PAGE * s.page + 1, last = std::min(RESULTS_PER_PAGE * s.page + 3, n);
        return "Showing " + std::to_string(first) + "-" + std::to_string(last) + " of " + std::to_string(n) +
               " result" + (n == 1 ? "" : "s");
    }
    if (s.pending_count > 0)
        return "No visible matches yet. " + std::to_string(s.pending_count) + " screenshots are still being indexed.";
    return "No results for \"" + s.query + "\"";
}

std::string results_empty_title(const SearchResultsState& s) {
    return "No matches for \"" + truncate_with_ellipsis(s.query, 32) + "\"";
}

std::string results_empty_body(const SearchResultsState& s) {
    // Pending images are mentioned first, because the missing match may be in text that has not
    // been read yet.
    if (s.pending_count > 0)
        return std::to_string(s.pending_count) +
               " screenshots are still indexing. Try this search again in a moment.";
    if (s.total_count > 0) return "Try another keyword or a broader phrase from your screenshots.";
    return "No screenshots have been saved into the configured Zorvek folder yet.";
}

std::string shorten_result_path(std::string_view path) {
    const std::vector<uint32_t> cps = utf8_code_points(path);
    // Longer paths keep 42 code points from the start and 41 from the end, which with the ellipsis
    // makes 84 again. The tail is kept because it holds the file name.
    if (cps.size() <= 84) return std::string(path);
    std::string out;
    for (std::size_t i = 0; i < 42; ++i) append_utf8(out, cps[i]);
    out += "\xE2\x80\xA6";
    for (std::size_t i = cps.size() - 41; i < cps.size(); ++i) append_utf8(out, cps[i]);
    return out;
}

std::string result_extension_label(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    // A name without a dot, with only a leading dot such as ".png", or ending in a dot gets the
    // general label.
    if (dot == std::string_view::npos || dot == 0 || name == ".." || dot + 1 == name.size()) return "IMG";
    std::string ext(name.substr(dot + 1));
    for (char& c : ext)
        if (c >= 'a' && c <= 'z') c = char(c - 32);
    return ext;
}

std::string result_date_text(const std::optional<LocalTime>& t) {
    static const char* const MONTHS[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // The month is checked because it indexes MONTHS; a time that is absent or has a month outside
    // 1 to 12 gets the fallback text. A good one reads like "Mar 05, 09:07", without the year.
    if (!t || t->month < 1 || t->month > 12) return "Unknown time";
    char text[32];
    std::snprintf(text, sizeof text, "%s %02d, %02d:%02d", MONTHS[t->month - 1], t->day, t->hour, t->minute);
    return text;
}

}  // namespace zorvek
