/*
 * Tests keyword search over a screenshots folder, from OCR words to the results window. The
 * KeywordSearchRun fixture enters fake files with shot(), and run() gives run_search_phase a
 * decoder and a reader that find a file's text by bitmap width; tests then check the outcome, the
 * files decoded and the index loaded back. Runs within one test share that index, so a later run
 * sees what an earlier one stored. The window tests work on a plain SearchResultsState, which the
 * key and mouse functions change while returning a ResultsAction.
 */
#include "library/search_dialog.hpp"

#include <gtest/gtest.h>

#include <map>

#include "search_fakes.hpp"
#include "test_files.hpp"

namespace zorvek {
namespace {

namespace fs = std::filesystem;

// Sets just the three fields that joining depends on; the rest of the OcrWord keeps its defaults.
OcrWord word(const char* text, uint64_t line, uint64_t index) {
    OcrWord w;
    w.text = text;
    w.line = line;
    w.index = index;
    return w;
}

TEST(KeywordSearchText, WordsJoinByLineThenIndex) {
    EXPECT_EQ(join_ocr_words({}), "");
    // The words arrive out of order, so the result shows that line and index decide, not position
    // in the list. The stray spaces in " bar" and "FOO " are trimmed before joining.
    EXPECT_EQ(join_ocr_words({word("world", 0, 1), word(" bar", 2, 0), word("Hello", 0, 0), word("FOO ", 1, 0)}),
              "Hello world\nFOO\nbar");
    // A first word that trims to nothing adds no line break before the next line.
    EXPECT_EQ(join_ocr_words({word(" ", 0, 0), word("x", 1, 0), word("y", 1, 1)}), "x y");
}

TEST(KeywordSearchText, QueryIsTrimmedOfUnicodeWhiteSpace) {
    // U+3000, the ideographic space, is trimmed like an ASCII one, while the double space inside
    // the query stays: collapsing it is left to matching.
    EXPECT_EQ(trim_search_query(u"  Two  Words\u3000\t"), "Two  Words");
    EXPECT_EQ(trim_search_query(u" \u00A0 "), "");
    // An unpaired surrogate has no UTF-8 form, so it comes out as U+FFFD, the bytes EF BF BD. The
    // expected literal is split before "b" because b is a hex digit and would otherwise be taken
    // into the \xBD escape.
    const char16_t lone[] = {u'a', char16_t(0xD800), u'b', 0};
    EXPECT_EQ(trim_search_query(lone), "a\xEF\xBF\xBD" "b");
}

// ---- the run over a fake folder, decoder and OCR ----------------------------------------

class KeywordSearchRun : public ::testing::Test {
protected:
    // Uses dir to initialise s, so dir has to stay declared before s: members are constructed in
    // declaration order, whatever the initialiser list says.
    KeywordSearchRun() : s(dir.path() / "Zorvek" / "search_index.json") {}

    // Each file decodes to a bitmap whose width names it; the OCR reads that name's text.
    void shot(const std::string& name, int64_t modified, std::string text) {
        s.files.put(folder / name, 100, modified);
        // Ids start at 1, because 0 is what the map lookup in the decoder yields for a path that
        // was never entered with shot(). The size grows with each call, so an id is not handed out
        // twice.
        const uint32_t id = uint32_t(texts.size()) + 1;
        ids[path_to_utf8(folder / name)] = id;
        texts[id] = std::move(text);
    }

    // Runs one whole search over the fake folder. Both callbacks capture the fixture, so a test
    // steers them through decode_errors, delete_when_decoded and texts, and reads back the
    // attempts from decoded.
    SearchRunResult run(const std::string& query) {
        const SearchImageDecoder decode = [this](const fs::path& p) -> std::variant<Bitmap, std::string> {
            // The index lock must be free while an image is decoded or read.
            EXPECT_TRUE(search_index_lock.try_lock()) << "search_index_lock held while decoding";
            search_index_lock.unlock();
            // Recorded before the error check, so decoded lists attempts, failed ones included, in
            // the order they were made.
            decoded.push_back(path_to_utf8(p.filename()));
            // Removing the file before an error is returned imitates a screenshot that disappears
            // between the listing of the folder and the reading of its files.
            if (delete_when_decoded.count(path_to_utf8(p.filename()))) s.files.remove(p);
            if (auto e = decode_errors.find(path_to_utf8(p.filename())); e != decode_errors.end()) return e->second;
            Bitmap b;
            b.width = ids[path_to_utf8(p)];
            return b;
        };
        const SearchTextReader read = [this](const Bitmap& b) -> std::variant<OcrResult, std::string> {
            const std::string& text = texts[b.width];
            // A text that starts with "!" stands for a failed read: the remainder is returned as
            // the error string instead of words.
            if (text.rfind("!", 0) == 0) return text.substr(1);
            OcrResult r;
            uint64_t line = 0, index = 0;
            std::string current;
            // The added newline flushes the last word. For "the FOO\nbar of it" the words come out
            // as the (0,0), FOO (0,1), bar (1,0), of (1,1), it (1,2). Repeated spaces add no empty
            // word and leave the index alone, and an empty text gives no words.
            for (char c : text + "\n") {
                if (c == ' ' || c == '\n') {
                    if (!current.empty()) r.words.push_back(word(current.c_str(), line, index++));
                    current.clear();
                    if (c == '\n') ++line, index = 0;
                } else {
                    current += c;
                }
            }
            return r;
        };
        return run_search_phase(query, path_to_utf8(folder), s.context, decode, read);
    }

    // Loads the index from its file again, so tests see what was saved and not what a run held in
    // memory. The result is dereferenced unchecked: call it once a run has stored an index.
    SearchIndex stored() { return *load_search_index(s.context.index_path).index; }
    // Returns a reference into the index passed in, so callers keep that index in a local
    // variable; with stored() passed directly, the entry would dangle once the full expression
    // ends.
    const SearchEntry& stored_entry(const SearchIndex& index, const std::string& name) {
        for (const SearchEntry& e : index.entries)
            if (e.file_name == name) return e;
        // Throwing fails the test with the missing name, as there is no entry to refer to.
        throw std::runtime_error("no entry " + name);
    }
    static std::vector<std::string> hit_names(const SearchOutcome& o) {
        std::vector<std::string> names;
        for (const SearchHit& h : o.hits) names.push_back(h.file_name);
        return names;
    }

    TempDir dir;
    FakeSearchSetup s;
    const fs::path folder = fs::path("C:/Shots");
    // Keyed by the full UTF-8 path, unlike decode_errors and delete_when_decoded, which are keyed
    // by the bare file name.
    std::map<std::string, uint32_t> ids;
    std::map<uint32_t, std::string> texts;
    std::map<std::string, std::string> decode_errors;
    std::vector<std::string> decoded;
    std::set<std::string> delete_when_decoded;
};

TEST_F(KeywordSearchRun, ReadsEightPendingScreenshotsInPathOrderAndTheRestNextTime) {
    for (int i = 0; i < 12; ++i) {
        char name[16];
        // Names run backwards against insertion: i = 0 makes s11.png and i = 11 makes s00.png,
        // which also gets the latest time. Reading in order of insertion would therefore start at
        // s11.png and fail the check below.
        std::snprintf(name, sizeof name, "s%02d.png", 11 - i);
        shot(name, 1000 + i, "common word" + std::to_string(i));
    }
    SearchRunResult r = run("Common");
    ASSERT_TRUE(r.outcome) << r.warning.value_or("");
    EXPECT_EQ(decoded, (std::vector<std::string>{"s00.png", "s01.png", "s02.png", "s03.png", "s04.png", "s05.png",
                                                 "s06.png", "s07.png"}));
    // Hits come from the files read so far: 12 in total, 8 ready, 4 pending. The query keeps its
    // capital C in the outcome although it matches lower-case text.
    EXPECT_EQ(r.outcome->hits.size(), 8u);
    EXPECT_EQ(r.outcome->total_count, 12u);
    EXPECT_EQ(r.outcome->ready_count, 8u);
    EXPECT_EQ(r.outcome->pending_count, 4u);
    EXPECT_EQ(r.outcome->query, "Common");
    const SearchIndex after = stored();
    const SearchEntry& e = stored_entry(after, "s03.png");
    EXPECT_EQ(e.ocr_state, OcrState::Ready);
    EXPECT_EQ(e.ocr_source, SEARCH_BACKFILL_SOURCE);
    EXPECT_EQ(e.indexed_unix_ms, s.now);
    // File s03.png was made at i = 8, so its text is "common word8".
    EXPECT_EQ(e.raw_text, "common word" + std::to_string(11 - 3));

    // Emptied so that the next check sees the second run's reads alone: the eight ready files must
    // not be decoded again, yet they still count as hits.
    decoded.clear();
    r = run("common");
    ASSERT_TRUE(r.outcome);
    EXPECT_EQ(decoded, (std::vector<std::string>{"s08.png", "s09.png", "s10.png", "s11.png"}));
    EXPECT_EQ(r.outcome->hits.size(), 12u);
    EXPECT_EQ(r.outcome->pending_count, 0u);
    // Newest first.
    EXPECT_EQ(r.outcome->hits.front().file_name, "s00.png");
    EXPECT_EQ(r.outcome->hits.back().file_name, "s11.png");
}

TEST_F(KeywordSearchRun, MatchesSubstringsOfTheNormalFormAcrossLines) {
    shot("cat.png", 10, "Concatenate strings");
    shot("foo.png", 20, "the FOO\nbar of it");
    shot("blank.png", 30, "");
    shot("Bsame.png", 40, "shared");
    shot("asame.png", 40, "shared");
    shot("csame.png", 40, "shared");

    // "CAT" is found inside "Concatenate" once both are in normal form; the outcome reports the
    // query trimmed but in its original case.
    SearchRunResult r = run("  CAT  ");
    ASSERT_TRUE(r.outcome);
    EXPECT_EQ(r.outcome->query, "CAT");
    EXPECT_EQ(hit_names(*r.outcome), std::vector<std::string>{"cat.png"});
    // The run of spaces in the query and the line break in the text both count as one space, so a
    // phrase can match across two lines.
    r = run("Foo   bar");
    EXPECT_EQ(hit_names(*r.outcome), std::vector<std::string>{"foo.png"});
    r = run("shared");
    // With equal times the order falls back to byte values, where "B" (0x42) comes before "a"
    // (0x61). A comparison that ignored case would put asame.png first.
    EXPECT_EQ(hit_names(*r.outcome), (std::vector<std::string>{"Bsame.png", "asame.png", "csame.png"}));
    const SearchIndex after = stored();
    const SearchEntry& blank = stored_entry(after, "blank.png");
    // A screenshot without words counts as read, not as failed, so its empty text is stored as a
    // finished result.
    EXPECT_EQ(blank.ocr_state, OcrState::Ready);
    EXPECT_EQ(blank.raw_text, "");
    // This query is empty after trimming and ends in a warning.
    EXPECT_EQ(run("\t ").warning, "Type a word or phrase to search for.");
}

TEST_F(KeywordSearchRun, ReadFailuresAreStoredAndNotRetried) {
    shot("broken.webp", 10, "never read");
    shot("engine.png", 20, "!Failed to initialize PP-OCRv5 engine: no models");
    shot("fine.png", 30, "fine");
    decode_errors["broken.webp"] = "No decoder for this image format is installed";

    SearchRunResult r = run("fine");
    ASSERT_TRUE(r.outcome);
    EXPECT_EQ(r.outcome->failed_count, 2u);
    const SearchIndex index = stored();
    const SearchEntry& broken = stored_entry(index, "broken.webp");
    EXPECT_EQ(broken.ocr_state, OcrState::Failed);
    // A decoder error is stored with a prefix that names the path; the reader's error for
    // engine.png below is stored just as it was returned.
    EXPECT_EQ(broken.last_error, "Failed to decode " + path_to_utf8(folder / "broken.webp") +
                                     ": No decoder for this image format is installed");
    EXPECT_EQ(broken.indexed_unix_ms, s.now);
    EXPECT_EQ(stored_entry(index, "engine.png").last_error, "Failed to initialize PP-OCRv5 engine: no models");

    decoded.clear();
    run("fine");
    // Both failed entries are in the index with unchanged size and time, so neither is tried
    // again.
    EXPECT_TRUE(decoded.empty());
    // A new size or time sends it back to be read.
    s.files.put(folder / "broken.webp", 101, 10);
    decode_errors.clear();
    run("fine");
    EXPECT_EQ(decoded, std::vector<std::string>{"broken.webp"});
}

TEST_F(KeywordSearchRun, FileDeletedDuringTheBackfillLeavesTheIndex) {
    shot("a.png", 10, "a");
    shot("b.png", 20, "b");
    // The error alone would leave a Failed entry, as in the test above. Because the file is also
    // gone, its entry is dropped and the total falls to 1, while b.png is still read after it.
    decode_errors["a.png"] = "The system cannot find the file specified.";
    delete_when_decoded.insert("a.png");
    const SearchRunResult r = run("b");
    ASSERT_TRUE(r.outcome);
    EXPECT_EQ(decoded, (std::vector<std::string>{"a.png", "b.png"}));
    EXPECT_EQ(r.outcome->total_count, 1u);
    EXPECT_EQ(stored().entries.size(), 1u);
}

TEST_F(KeywordSearchRun, AnUnreachableFolderIsNotReadAndKeepsItsEntries) {
    shot("a.png", 10, "alpha");
    // This first run reads a.png while the folder is still reachable, which puts the ready entry
    // in the index that the later search must find.
    ASSERT_TRUE(run("alpha").outcome);
    // Two snips entered since, still waiting to be read.
    shot("b.png", 20, "beta");
    shot("c.png", 30, "gamma");
    ASSERT_FALSE(refresh_search_entry(folder / "b.png", s.context));
    ASSERT_FALSE(refresh_search_entry(folder / "c.png", s.context));
    decoded.clear();

    s.files.unreachable.insert(path_to_utf8(folder));
    const SearchIndex before = stored();
    ASSERT_EQ(before.entries.size(), 3u);
    const SearchRunResult r = run("alpha");
    ASSERT_TRUE(r.outcome) << r.warning.value_or("");
    EXPECT_TRUE(decoded.empty()) << "a file of an unreachable folder was read";
    // The match comes from text stored earlier, and the two waiting entries are still reported as
    // pending.
    EXPECT_EQ(hit_names(*r.outcome), std::vector<std::string>{"a.png"});
    EXPECT_EQ(r.outcome->pending_count, 2u);
    // Compares whole entries, so a changed state, error or timestamp would show up as well as a
    // missing entry.
    EXPECT_EQ(stored().entries, before.entries) << "nothing was marked or dropped";
}

TEST_F(KeywordSearchRun, FinalPassFailureIsTheWarning) {
    shot("a.png", 10, "a");
    // Here the folder cannot be opened, and unlike the unreachable folder above this ends the run
    // with a warning and no outcome.
    s.files.open_error = "Access is denied.";
    const SearchRunResult r = run("a");
    EXPECT_FALSE(r.outcome);
    EXPECT_EQ(r.warning, "Failed to read screenshots folder " + path_to_utf8(folder) + ": Access is denied.");
    EXPECT_TRUE(decoded.empty());
}

TEST_F(KeywordSearchRun, UnparsableIndexIsReportedOnceAndSearchGoesOn) {
    shot("a.png", 10, "alpha");
    fs::create_directories(s.context.index_path.parent_path());
    // This is well-formed JSON of the wrong shape, so reading it must fail on structure and not
    // merely on syntax.
    write_text(s.context.index_path, "[1, \"x\", null, [1]]");
    // Takes any notice left over from earlier in the process, so that the one seen after the run
    // belongs to this index.
    take_search_index_set_aside_notice();
    SearchRunResult r = run("alpha");
    ASSERT_TRUE(r.outcome) << r.warning.value_or("");
    EXPECT_EQ(hit_names(*r.outcome), std::vector<std::string>{"a.png"});
    ASSERT_TRUE(r.notice);
    EXPECT_NE(r.notice->find("Failed to parse search index"), std::string::npos) << *r.notice;
    // The rejected content is kept unchanged beside the index under an added ".bad", while the
    // search goes on with a new index.
    EXPECT_EQ(read_text(s.context.index_path.string() + ".bad"), "[1, \"x\", null, [1]]");
    // The first run has taken the notice and replaced the index, so a second run has nothing to
    // report.
    EXPECT_FALSE(run("alpha").notice);
}

TEST(KeywordSearchSummary, ListsCountsTopMatchesAndPlaces) {
    SearchOutcome o;
    o.query = "Invoice";
    o.screenshots_dir = "C:\\Shots";
    o.index_path = "C:\\AppData\\Zorvek\\search_index.json";
    // With zero failures the text has no line for them, and with a total of zero it says that no
    // screenshots were found.
    EXPECT_EQ(search_summary_text("Failed to open the search results window: boom", o),
              "Failed to open the search results window: boom\r\n\r\n"
              "Keyword: Invoice\r\nMatches: 0\r\nIndexed in cache: 0 / 0\r\nPending OCR: 0\r\n\r\n"
              "No screenshots were found in the configured Zorvek folder.\r\n\r\n"
              "Screenshots folder: C:\\Shots\r\nCache file: C:\\AppData\\Zorvek\\search_index.json");

    for (int i = 0; i < 20; ++i) o.hits.push_back({"p", std::string("f").append(std::to_string(i)).append(".png"), 0});
    o.total_count = 25;
    o.ready_count = 22;
    o.pending_count = 1;
    o.failed_count = 2;
    const std::string text = search_summary_text("x", o);
    EXPECT_NE(text.find("Matches: 20\r\nIndexed in cache: 22 / 25\r\nPending OCR: 1\r\nOCR failures cached: 2\r\n\r\n"
                        "Top matches:\r\n- f0.png\r\n"),
              std::string::npos);
    // Eight names are listed, f0 to f7, and the remaining 20 - 8 = 12 are given as a number.
    EXPECT_NE(text.find("- f7.png\r\n- ...and 12 more\r\n\r\nScreenshots folder: "), std::string::npos) << text;
    EXPECT_EQ(text.find("f8.png"), std::string::npos);

    // The totals stay at 25, so this is the case of screenshots without a match: neither the list
    // nor the empty-folder sentence may appear.
    o.hits.clear();
    const std::string none = search_summary_text("x", o);
    EXPECT_EQ(none.find("Top matches"), std::string::npos);
    EXPECT_EQ(none.find("No screenshots"), std::string::npos);
}

// ---- the results window ------------------------------------------------------------------

constexpr int32_t W = 778, H = 598;

// Makes n ready matches plus the given number of pending files, so the total is n + pending and no
// failures are counted.
SearchResultsState results_with(std::size_t n, uint64_t pending = 0) {
    SearchOutcome o;
    o.query = "query";
    for (std::size_t i = 0; i < n; ++i) o.hits.push_back({"/p/" + std::to_string(i) + ".png", std::to_string(i), 0});
    o.total_count = n + pending;
    o.ready_count = n;
    o.pending_count = pending;
    return make_search_results_state(o);
}

std::vector<int32_t> card_lefts(const SearchResultsLayout& l) {
    std::vector<int32_t> x;
    for (const ResultCard& c : l.cards) x.push_back(c.card.left);
    return x;
}

// Gives a point inside the rectangle, so tests can click what the layout placed without repeating
// its coordinates.
IPoint centre(const IRect& r) { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

TEST(SearchResultsLayout, PlacesCardsPagerAndPanelsForTheDefaultClient) {
    SearchResultsLayout l = layout_search_results(7, 0, W, H);
    // Cards are 196 wide with gaps of 18, and the row is centred: 3 * 196 + 2 * 18 = 624, and (778
    // - 624) / 2 = 77. Each next card starts 214 further on.
    EXPECT_EQ(card_lefts(l), (std::vector<int32_t>{77, 291, 505}));
    const ResultCard& c = l.cards[0];
    EXPECT_EQ(c.card, (IRect{77, 202, 273, 446}));
    EXPECT_EQ(c.preview_box, (IRect{100, 218, 250, 368}));
    EXPECT_EQ(c.date_line, (IRect{93, 382, 257, 404}));
    EXPECT_EQ(c.name_area, (IRect{93, 408, 257, 430}));
    EXPECT_TRUE(l.pager);
    // The 40-pixel pager buttons share the cards' vertical centre, 324.
    EXPECT_EQ(l.prev_button, (IRect{30, 304, 70, 344}));
    EXPECT_EQ(l.next_button, (IRect{708, 304, 748, 344}));
    EXPECT_EQ(l.header_panel, (IRect{24, 24, 754, 146}));
    EXPECT_EQ(l.results_panel, (IRect{24, 164, 754, 462}));
    EXPECT_EQ(l.status_line, (IRect{36, 168, 742, 192}));
    EXPECT_EQ(l.empty_box, (IRect{42, 204, 736, 444}));
    EXPECT_EQ(l.selection_panel, (IRect{24, 480, 754, 574}));
    EXPECT_EQ(l.info_box, (IRect{42, 496, 508, 558}));
    EXPECT_EQ(l.open_button, (IRect{522, 506, 642, 542}));
    EXPECT_EQ(l.close_button, (IRect{654, 506, 754, 542}));

    // Page 1 of four results holds one card, centred at (778 - 196) / 2 = 291. Two cards take 410,
    // so they start at 184.
    EXPECT_EQ(card_lefts(layout_search_results(4, 1, W, H)), std::vector<int32_t>{291});
    EXPECT_EQ(card_lefts(layout_search_results(2, 0, W, H)), (std::vector<int32_t>{184, 398}));
    EXPECT_FALSE(layout_search_results(3, 0, W, H).pager);
    EXPECT_TRUE(layout_search_results(0, 0, W, H).cards.empty());
}

TEST(SearchResultsInput, PagingAndSelectionFollowTheKeysAndTheMouse) {
    std::vector<std::string> loaded;
    const ResultPreviewLoader load = [&](const std::string& path) -> std::optional<ResultPreview> {
        loaded.push_back(path);
        return std::nullopt;
    };

    // One match: no pager, the arrows keep it, Enter opens it.
    SearchResultsState one = results_with(1);
    EXPECT_EQ(results_key(one, ResultsKey::Left, load).open, std::nullopt);
    results_key(one, ResultsKey::Right, load);
    EXPECT_EQ(one.selected, 0u);
    EXPECT_EQ(results_key(one, ResultsKey::Enter, load).open, 0u);

    // Four matches: the pager pages; the selection goes to each page's first result.
    SearchResultsState four = results_with(4);
    const SearchResultsLayout l = layout_search_results(4, 0, W, H);
    IPoint next = centre(l.next_button), prev = centre(l.prev_button);
    EXPECT_EQ(hit_test_search_results(four, W, H, prev.x, prev.y).kind, ResultsHit::None);  // page 0: no previous
    EXPECT_EQ(hit_test_search_results(four, W, H, next.x, next.y).kind, ResultsHit::NextPage);
    ResultsAction act = results_click(four, W, H, next.x, next.y, load);
    EXPECT_TRUE(act.repaint);
    EXPECT_EQ(four.page, 1u);
    // Pages hold three results, so page 1 starts at index 3.
    EXPECT_EQ(four.selected, 3u);
    EXPECT_EQ(hit_test_search_results(four, W, H, next.x, next.y).kind, ResultsHit::None);  // no page after
    results_click(four, W, H, prev.x, prev.y, load);
    EXPECT_EQ(four.page, 0u);
    EXPECT_EQ(four.selected, 0u);

    // Right from the third card of page 0 crosses to page 1; the ends hold.
    SearchResultsState seven = results_with(7);
    // The test sets the selection directly and leaves page alone; the key call must bring the page
    // into line with it.
    seven.selected = 2;
    results_key(seven, ResultsKey::Right, load);
    EXPECT_EQ(seven.selected, 3u);
    EXPECT_EQ(seven.page, 1u);
    seven.selected = 6;
    results_key(seven, ResultsKey::Right, load);
    EXPECT_EQ(seven.selected, 6u);
    EXPECT_EQ(seven.page, 2u);
    // The page is still 2 here. Left cannot move below 0, yet the page must return to 0 to show
    // the selected card.
    seven.selected = 0;
    results_key(seven, ResultsKey::Left, load);
    EXPECT_EQ(seven.selected, 0u);
    EXPECT_EQ(seven.page, 0u);
    EXPECT_TRUE(results_key(seven, ResultsKey::Escape, load).close);

    // No matches: nothing to select or open.
    SearchResultsState none = results_with(0);
    EXPECT_FALSE(none.selected);
    // Reuses the layout made for four matches: the buttons in the lower panel keep their place
    // whatever the number of results.
    const IPoint open = centre(l.open_button);
    EXPECT_EQ(hit_test_search_results(none, W, H, open.x, open.y).kind, ResultsHit::None);
    EXPECT_FALSE(results_click(none, W, H, open.x, open.y, load).open);
    EXPECT_FALSE(results_key(none, ResultsKey::Enter, load).open);
    const IPoint close = centre(l.close_button);
    EXPECT_TRUE(results_click(none, W, H, close.x, close.y, load).close);
}

TEST(SearchResultsInput, CardClickSelectsAndOpensAndPreviewsLoadOncePerPage) {
    int loads = 0;
    const ResultPreviewLoader load = [&](const std::string&) -> std::optional<ResultPreview> {
        ++loads;
        return std::nullopt;
    };
    SearchResultsState s = results_with(5);
    load_result_previews(s, load);
    // Page 0 holds three of the five results, and just those are loaded.
    EXPECT_EQ(loads, 3);
    const SearchResultsLayout l = layout_search_results(5, 0, W, H);
    const IPoint card = centre(l.cards[1].card);
    const ResultsAction act = results_click(s, W, H, card.x, card.y, load);
    EXPECT_EQ(act.open, 1u);
    EXPECT_EQ(s.selected, 1u);
    EXPECT_EQ(loads, 3);  // page 0 was tried already
    // The selection goes from 1 to 2 and then to 3, which opens page 1 and loads its two results:
    // 3 + 2 = 5.
    results_key(s, ResultsKey::Right, load);
    results_key(s, ResultsKey::Right, load);
    EXPECT_EQ(loads, 5);
    results_key(s, ResultsKey::Left, load);
    EXPECT_EQ(loads, 5);
    // The loader returned nothing each time, so it is the attempt that is remembered. Without that
    // flag, going back to page 0 would load its failed previews again.
    EXPECT_TRUE(s.items[4].preview_tried);
}

TEST(SearchResultsInput, HoverFollowsTheMouseAndLeavesWithIt) {
    SearchResultsState s = results_with(3);
    const SearchResultsLayout l = layout_search_results(3, 0, W, H);
    const IPoint card = centre(l.cards[2].card);
    ResultsAction act = results_mouse_move(s, W, H, card.x, card.y);
    // Entering a card asks for a leave notification, a repaint and the hand cursor. A further move
    // within the same card asks for neither of the first two.
    EXPECT_TRUE(act.track_leave && act.repaint && act.hand_cursor);
    EXPECT_EQ(s.hover_kind, ResultsHit::Card);
    EXPECT_EQ(s.hover_index, 2u);
    act = results_mouse_move(s, W, H, card.x + 1, card.y);
    EXPECT_FALSE(act.track_leave || act.repaint);
    // The point (5, 5) lies outside the panels, which start at 24, so the hover ends and needs a
    // repaint.
    act = results_mouse_move(s, W, H, 5, 5);
    EXPECT_TRUE(act.repaint);
    EXPECT_FALSE(act.hand_cursor);
    results_mouse_move(s, W, H, card.x, card.y);
    results_mouse_leave(s);
    EXPECT_EQ(s.hover_kind, ResultsHit::None);
    EXPECT_FALSE(s.tracking_leave);
    // Leaving cleared tracking_leave, so the next move has to request the notification again.
    EXPECT_TRUE(results_mouse_move(s, W, H, card.x, card.y).track_leave);
}

TEST(SearchResultsTexts, ChipsStatusAndEmptyStateSayWhatWasFound) {
    SearchResultsState s = results_with(1);
    s.query = "abcdefghijklmnopqrstuvwxyz0123";  // 30 characters
    std::vector<ResultsChip> chips = results_chips(s);
    ASSERT_EQ(chips.size(), 3u);
    // The chip keeps 25 of the 30 characters and adds an ellipsis (E2 80 A6 in UTF-8).
    EXPECT_EQ(chips[0].text, "\"abcdefghijklmnopqrstuvwxy\xE2\x80\xA6\"");
    EXPECT_EQ(chips[1].text, "1 match");
    EXPECT_EQ(chips[2].text, "1 indexed");
    EXPECT_EQ(results_status_text(s), "Showing 1-1 of 1 result");

    s = results_with(7, 2);
    s.failed_count = 1;
    s.page = 2;
    chips = results_chips(s);
    // The pending and failed chips appear only for counts above zero, which makes five here
    // against three above.
    ASSERT_EQ(chips.size(), 5u);
    EXPECT_EQ(chips[1].text, "7 matches");
    EXPECT_EQ(chips[3].text, "2 indexing");
    EXPECT_EQ(chips[4].text, "1 failed");
    // The third page starts at result 2 * 3 + 1 = 7, which is also the last one.
    EXPECT_EQ(results_status_text(s), "Showing 7-7 of 7 results");

    s = results_with(0, 3);
    s.query = "abcdefghijklmnopqrstuvwxyz0123";
    EXPECT_EQ(results_status_text(s), "No visible matches yet. 3 screenshots are still being indexed.");
    // The title has more room than the chip: 30 characters fit uncut, while 40 are cut to 31 and
    // an ellipsis. The status line shows the full 40.
    EXPECT_EQ(results_empty_title(s), "No matches for \"abcdefghijklmnopqrstuvwxyz0123\"");
    EXPECT_EQ(results_empty_body(s), "3 screenshots are still indexing. Try this search again in a moment.");
    s.query = std::string(40, 'q');
    EXPECT_EQ(results_empty_title(s), "No matches for \"" + std::string(31, 'q') + "\xE2\x80\xA6\"");
    // The total is still 3, so the advice is to try another keyword; only a total of zero says
    // that nothing has been saved.
    s.pending_count = 0;
    EXPECT_EQ(results_status_text(s), "No results for \"" + std::string(40, 'q') + "\"");
    EXPECT_EQ(results_empty_body(s), "Try another keyword or a broader phrase from your screenshots.");
    s.total_count = 0;
    EXPECT_EQ(results_empty_body(s), "No screenshots have been saved into the configured Zorvek folder yet.");

    // Each character adds 6 to a base of 28: 28 + 3 * 6 = 46. A hundred would need 628, so the
    // width stops at 220.
    EXPECT_EQ(results_chip_width("abc"), 46);
    EXPECT_EQ(results_chip_width("abcd"), 52);
    EXPECT_EQ(results_chip_width(std::string(100, 'x')), 220);
}

TEST(SearchResultsTexts, LabelsDatesAndLongPaths) {
    // The part after the last dot counts, in capitals. A leading dot belongs to the name, so
    // ".png" has no extension and falls back to IMG, as does the bare dot in "x.".
    const std::pair<const char*, const char*> labels[] = {
        {"shot.jpeg", "JPEG"}, {"noext", "IMG"}, {".png", "IMG"}, {"..", "IMG"}, {"a.b.Png", "PNG"}, {"x.", "IMG"}};
    for (const auto& [name, label] : labels) EXPECT_EQ(result_extension_label(name), label) << name;

    EXPECT_EQ(result_date_text(LocalTime{2024, 3, 5, 14, 7, 0, 0}), "Mar 05, 14:07");
    EXPECT_EQ(result_date_text(std::nullopt), "Unknown time");

    // One character over the limit of 84. The marks at both ends show that the cut is in the
    // middle: 42 characters, the ellipsis and 41 more make 84 again.
    std::string path(85, 'p');
    path[0] = 'A';
    path[84] = 'Z';
    const std::string shortened = shorten_result_path(path);
    EXPECT_EQ(shortened, "A" + std::string(41, 'p') + "\xE2\x80\xA6" + std::string(40, 'p') + "Z");
    EXPECT_EQ(shorten_result_path(path.substr(0, 84)), path.substr(0, 84));
}

TEST(SearchResultsPreviews, FitInto320AndAverageTheirSourceArea) {
    EXPECT_EQ(result_preview_size(640, 480), (IPoint{320, 240}));
    // Smaller images are enlarged to fit as well: 100 by 50 grows by 3.2. For 10000 by 1 the
    // height would shrink to 0.032, so it is held at 1.
    EXPECT_EQ(result_preview_size(100, 50), (IPoint{320, 160}));
    EXPECT_EQ(result_preview_size(10000, 1), (IPoint{320, 1}));

    Bitmap b;
    b.width = 2;
    b.height = 2;
    b.pixels = {0, 0, 0, 255, 100, 0, 0, 255, 0, 200, 0, 255, 0, 0, 40, 255};
    // Each channel is the mean of four pixels: 100 / 4 = 25, 200 / 4 = 50, 40 / 4 = 10, and alpha
    // stays 255.
    ResultPreview p = area_average_preview(b, 1, 1);
    EXPECT_EQ(p.pixels, (std::vector<uint8_t>{25, 50, 10, 255}));

    // Three to two: each output pixel takes one and a half source pixels.
    b.width = 3;
    b.height = 1;
    b.pixels = {0, 0, 0, 0, 90, 90, 90, 90, 180, 180, 180, 180};
    p = area_average_preview(b, 2, 1);
    // The middle pixel is split between both outputs: (0 + 0.5 * 90) / 1.5 = 30 and (0.5 * 90 +
    // 180) / 1.5 = 150.
    EXPECT_EQ(p.pixels, (std::vector<uint8_t>{30, 30, 30, 30, 150, 150, 150, 150}));

    // Enlarging repeats the source.
    b.width = 1;
    b.pixels = {1, 2, 3, 4};
    p = area_average_preview(b, 3, 2);
    EXPECT_EQ(p.pixels, (std::vector<uint8_t>{1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4}));
}

}  // namespace
}  // namespace zorvek
