/*
 * Checks the search index from its JSON text up to a folder scan. The first tests give text and
 * real temporary files to the reader, writer and saver; the next call the text, path and time
 * helpers as plain functions. The SearchScan tests run scans and upserts over an in-memory folder
 * with a settable clock, changing files between calls and comparing what the index kept. A refresh
 * joins both halves: it loads the index from disk, upserts one file and saves on a change. The
 * set-aside notice lives outside the context, so a test empties it before relying on it.
 */
#include "library/search.hpp"

#include <gtest/gtest.h>

#include <atomic>

#include "base/file_io.hpp"
#include "base/save_writer.hpp"

#include "search_fakes.hpp"
#include "test_files.hpp"

namespace zorvek {
namespace {

namespace fs = std::filesystem;

// The files here are compared as whole texts, so a change to the writer's layout, even in spacing,
// needs matching fixtures.
const fs::path FIXTURES = fs::path(ZORVEK_TEST_FIXTURES) / "search_index";

// Must stay in step with written.json, entry order included. The three entries cover the three
// states, and the fields left unset on the pending and failed ones exercise the writer's form for
// absent values.
SearchIndex fixture_index() {
    SearchIndex index;
    index.screenshots_dir = "C:\\Users\\Zo\xC3\xAB\\Pictures\\Zorvek";
    index.last_scan_unix_ms = 1700000000123;
    SearchEntry ready;
    ready.image_path = "C:\\Users\\Zo\xC3\xAB\\Pictures\\Zorvek\\\xCE\xA3\xCF\x87\xCE\xAD\xCE\xB4\xCE\xB9\xCE\xBF "
                       "\xE6\x97\xA5\xE6\x9C\xAC.png";
    ready.file_name = "\xCE\xA3\xCF\x87\xCE\xAD\xCE\xB4\xCE\xB9\xCE\xBF \xE6\x97\xA5\xE6\x9C\xAC.png";
    // The largest u64, which neither a signed 64-bit integer nor a double holds exactly, so a
    // detour through either would show in the text.
    ready.file_size = UINT64_MAX;
    ready.modified_unix_ms = 1700000000000;
    ready.ocr_state = OcrState::Ready;
    // Mixes characters that JSON must escape with ones it may leave alone: quote, backslash and
    // control characters against slash, DEL and a two-byte UTF-8 letter.
    ready.raw_text = std::string("Quote \" backslash \\ slash / controls \b\f\n\r\t \x01\x1f DEL\x7f \xC3\xA9");
    ready.normalized_text = "quote \" backslash \\ slash / controls \x01\x1f del\x7f \xC3\xA9";
    ready.ocr_source = "ppocrv5-search-backfill-v1";
    ready.indexed_unix_ms = 1700000000100;
    SearchEntry pending;
    pending.image_path = "C:\\Shots\\old.bmp";
    pending.file_name = "old.bmp";
    // One day before 1970. The index stores negative times as they are, although the file time
    // conversion tested further down gives 0 for such dates.
    pending.modified_unix_ms = -86400000;
    SearchEntry failed;
    failed.image_path = "C:\\Shots\\broken.webp";
    failed.file_name = "broken.webp";
    failed.file_size = 42;
    failed.modified_unix_ms = 5;
    failed.ocr_state = OcrState::Failed;
    failed.indexed_unix_ms = 9;
    failed.last_error = "Failed to decode C:\\Shots\\broken.webp: No decoder";
    index.entries = {ready, pending, failed};
    return index;
}

// Writer and reader are both held against the same stored bytes. A plain round trip would miss a
// mistake that the two share, such as a misspelt key.
TEST(SearchIndexFile, WritesTheFixtureByteForByteAndReadsItBack) {
    const SearchIndex index = fixture_index();
    const std::string expected = read_text(FIXTURES / "written.json");
    EXPECT_EQ(search_index_to_json(index), expected);
    const ParsedSearchIndex parsed = parse_search_index(expected);
    ASSERT_TRUE(parsed.index) << parsed.error;
    EXPECT_EQ(*parsed.index, index);

    SearchIndex empty;
    // A number other than the 1 that a scan stores, to show that writing alone does not reset the
    // version.
    empty.version = 7;
    EXPECT_EQ(search_index_to_json(empty), read_text(FIXTURES / "empty.json"));
}

TEST(SearchIndexFile, ReaderAcceptsBothRecordFormsAndFillsDefaults) {
    // Array form of the index, cut after its required fields.
    ParsedSearchIndex p = parse_search_index(R"([1, "D:\\shots"])");
    // Array elements fill the fields by position: version, then folder. The last scan time and the
    // entries may be left off the end and take their defaults.
    ASSERT_TRUE(p.index) << p.error;
    EXPECT_EQ(p.index->screenshots_dir, "D:\\shots");
    EXPECT_FALSE(p.index->last_scan_unix_ms);
    EXPECT_TRUE(p.index->entries.empty());

    // Object form with members out of order, an unknown member holding an
    // object, a minimal entry, an array-form entry and the three state forms.
    p = parse_search_index(R"( { "entries": [
        {"modified_unix_ms": -3, "file_size": 0, "image_path": "a.png", "file_name": "a.png",
         "extra": {"deep": [1, {"x": null}]}, "extra": 2},
        ["b.png", "b.png", 18446744073709551615, 9223372036854775807, {"Ready": null}, "Hi", "hi", null, 4, null],
        ["c.png", "c.png", 1, -9223372036854775808, "Failed"]
      ], "version": 4294967295, "screenshots_dir": "", "last_scan_unix_ms": null }
    )");
    ASSERT_TRUE(p.index) << p.error;
    EXPECT_EQ(p.index->version, 4294967295u);
    ASSERT_EQ(p.index->entries.size(), 3u);
    // The entry's unknown member appears twice with different types. Only known fields are checked
    // for duplicates, so both are skipped and the entry still loads.
    const SearchEntry& a = p.index->entries[0];
    EXPECT_EQ(a.modified_unix_ms, -3);
    EXPECT_EQ(a.ocr_state, OcrState::Pending);
    EXPECT_EQ(a.normalized_text, "");
    // One check for four optionals: the expression is true as soon as one of them holds a value.
    EXPECT_FALSE(a.raw_text || a.ocr_source || a.indexed_unix_ms || a.last_error);
    EXPECT_EQ(p.index->entries[1].ocr_state, OcrState::Ready);
    // The array-form entries carry the outermost values of their types: the largest u64 as a size
    // here, and the smallest i64 as a time in the entry after it.
    EXPECT_EQ(p.index->entries[1].file_size, UINT64_MAX);
    EXPECT_EQ(p.index->entries[1].raw_text, "Hi");
    EXPECT_EQ(p.index->entries[1].indexed_unix_ms, 4);
    EXPECT_EQ(p.index->entries[2].ocr_state, OcrState::Failed);
    EXPECT_EQ(p.index->entries[2].modified_unix_ms, INT64_MIN);

    // Saving the minimal entry writes all ten keys.
    const std::string written = search_index_to_json(*p.index);
    for (const char* key : {"\"raw_text\": null", "\"ocr_source\": null", "\"indexed_unix_ms\": null",
                            "\"last_error\": null", "\"ocr_state\": \"Pending\"", "\"normalized_text\": \"\""})
        EXPECT_NE(written.find(key), std::string::npos) << key;
}

TEST(SearchIndexFile, ReaderRejectsWhatBreaksItsRules) {
    // Left open after the entries bracket; with_entry adds one entry and the closing brackets, so
    // a fault in the text comes from the entry alone.
    const std::string entry_head = R"({"version": 1, "screenshots_dir": "", "entries": [)";
    auto with_entry = [&](const std::string& e) { return entry_head + e + "]}"; };
    // The four required members without braces, so that a case can append one more member and have
    // that one be the fault.
    const std::string ok_entry = R"("image_path": "a", "file_name": "a", "file_size": 1, "modified_unix_ms": 2)";
    struct Case {
        std::string text;
        std::string fault;  // a part of the error text
    };
    // Numbers sit one step past a limit: 4294967296 for u32 and 9223372036854775808 for i64.
    // 18446744073709551616 fits no 64-bit integer, so it is reported as a floating point value
    // instead of an out of range one. Columns count from 1: in the case with a trailing x, the
    // object ends at column 37, a space follows, and the x is column 39.
    const Case cases[] = {
        {"", "unexpected end of input"},
        {" \n\t\r ", "unexpected end of input"},
        {"\xEF\xBB\xBF{\"version\": 1, \"screenshots_dir\": \"\"}", "byte order mark"},
        {R"({"version": 1, "screenshots_dir": ""} x)", "line 1, column 39"},
        {R"({"version": 1, "screenshots_dir": ""}{})", "syntax error"},
        {R"({"version": 1})", "missing field `screenshots_dir`"},
        {"{\"version\": 1,\n\"version\": 2, \"screenshots_dir\": \"\"}", "duplicate field `version` at line 2, column"},
        {R"([1])", "invalid length 1, expected struct SearchIndex with 4 elements"},
        {R"([1, "", null, [], 5])", "trailing element"},
        {R"("index")", "expected struct SearchIndex"},
        {R"({"version": 1, "screenshots_dir": "", "entries": null})", "invalid type: null"},
        {R"({"version": 1, "screenshots_dir": "", "entries": [5]})", "expected struct SearchEntry"},
        {R"({"version": 1.0, "screenshots_dir": ""})", "floating point"},
        {R"({"version": 1e0, "screenshots_dir": ""})", "floating point"},
        {R"({"version": -1, "screenshots_dir": ""})", "expected u32"},
        {R"({"version": 4294967296, "screenshots_dir": ""})", "expected u32"},
        {R"({"version": 1, "screenshots_dir": null})", "invalid type: null"},
        {R"({"version": 1, "screenshots_dir": "", "last_scan_unix_ms": 9223372036854775808})", "expected i64"},
        {with_entry(R"({"image_path": "a", "file_name": "a", "file_size": 1})"), "missing field `modified_unix_ms`"},
        {with_entry(R"({"image_path": "a", "file_name": "a", "file_size": -1, "modified_unix_ms": 2})"),
         "expected u64"},
        {with_entry(R"({"image_path": "a", "file_name": "a", "file_size": 18446744073709551616, "modified_unix_ms": 2})"),
         "floating point"},
        {with_entry("{" + ok_entry + R"(, "file_name": "b"})"), "duplicate field `file_name`"},
        {with_entry("{" + ok_entry + R"(, "normalized_text": null})"), "invalid type: null"},
        {with_entry("{" + ok_entry + R"(, "ocr_state": "ready"})"), "expected one of `Pending`, `Ready`, `Failed`"},
        {with_entry("{" + ok_entry + R"(, "ocr_state": {"Ready": 1}})"), "invalid type: integer `1`"},
        {with_entry("{" + ok_entry + R"(, "ocr_state": {"Ready": null, "Failed": null}})"), "single member"},
        {with_entry("{" + ok_entry + R"(, "ocr_state": {}})"), "empty map"},
        {with_entry("{" + ok_entry + R"(, "ocr_state": 1})"), "expected enum OcrState"},
        {with_entry(R"(["a", "a", 1])"), "invalid length 3, expected struct SearchEntry with 10 elements"},
        {with_entry(R"(["a", "a", 1, 2, "Pending", null, "", null, null, null, 0])"), "trailing element"},
        {"{\"version\": 1, \"screenshots_dir\": \"\xFF\"}", "UTF-8"},
    };
    for (const Case& c : cases) {
        const ParsedSearchIndex p = parse_search_index(c.text);
        // A fault must leave no index at all, not one filled up to the point of the error.
        EXPECT_FALSE(p.index) << c.text;
        EXPECT_NE(p.error.find(c.fault), std::string::npos) << c.text << "\n  gave: " << p.error;
    }
    // The position is the last byte read when the fault showed: here the closing quote of the second key.
    EXPECT_EQ(parse_search_index("{\"version\": 1,\n\"version\": 2}").error,
              "duplicate field `version` at line 2, column 9");
}

// Walks one path through its states in turn: missing, saved, saved over a leftover temporary file,
// unparsable, and finally a folder. The steps build on each other, so their order matters.
TEST(SearchIndexFile, LoadingNeverWritesAndSavingReplacesTheWholeFile) {
    TempDir dir;
    const fs::path path = search_index_path(path_to_utf8(dir.path()));
    EXPECT_EQ(path, dir.path() / "Zorvek" / "search_index.json");
    // Without a base folder the path falls back to the current directory.
    EXPECT_EQ(search_index_path(std::nullopt), fs::path(".") / "Zorvek" / "search_index.json");

    LoadedSearchIndex loaded = load_search_index(path);
    ASSERT_TRUE(loaded.index);
    // A missing file is no error: it loads as a default index, and loading does not even create
    // the folder for it.
    EXPECT_EQ(*loaded.index, SearchIndex{});
    EXPECT_FALSE(fs::exists(path.parent_path()));

    // The save returns an error text or nothing, so false means success. It also creates the
    // missing Zorvek folder on the way.
    ASSERT_FALSE(save_search_index(fixture_index(), path));
    EXPECT_EQ(read_text(path), read_text(FIXTURES / "written.json"));
    EXPECT_FALSE(fs::exists(path.string() + ".tmp"));
    // A temporary file left by an interrupted save does not stop the next one.
    write_text(path.string() + ".tmp", "half");
    ASSERT_FALSE(save_search_index(SearchIndex{}, path));
    EXPECT_EQ(read_text(path), search_index_to_json(SearchIndex{}));
    EXPECT_FALSE(fs::exists(path.string() + ".tmp"));

    write_text(path, "{\"version\": 1}");
    loaded = load_search_index(path);
    EXPECT_FALSE(loaded.index);
    // This flag marks text that was read but could not be understood. It is what lets a caller put
    // the file aside; loading by itself leaves the bytes untouched.
    EXPECT_TRUE(loaded.unparsable);
    // rfind with start 0 can match only at the beginning, so this tests a prefix and leaves the
    // rest of the parser's message open.
    EXPECT_EQ(loaded.error.rfind("Failed to parse search index " + path_to_utf8(path) + ": missing field", 0), 0u)
        << loaded.error;
    EXPECT_EQ(read_text(path), "{\"version\": 1}");

    // A folder where the file should be: its bytes cannot be read.
    fs::remove(path);
    fs::create_directories(path);
    loaded = load_search_index(path);
    // Bytes that could not be read say nothing about the content, so the index must not be
    // reported as unparsable.
    EXPECT_FALSE(loaded.unparsable);
    EXPECT_EQ(loaded.error.rfind("Failed to read search index ", 0), 0u) << loaded.error;

    // A file where the folder should be.
    const fs::path blocked = dir.path() / "file" / "Zorvek" / "search_index.json";
    // The regular file takes the name that the save needs for a parent folder, so creating the
    // folders fails before any index is written.
    write_text(dir.path() / "file", "x");
    const auto error = save_search_index(SearchIndex{}, blocked);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->rfind("Failed to create search cache folder: ", 0), 0u) << *error;
}

// Stands in for a program that holds the index open: while held is true, the replace function
// given to the writer refuses, and afterwards it does the real replacement.
TEST(SearchIndexFile, ASaveAnotherProgramBlocksIsReadBackAtOnceAndLandsWhenItLetsGo) {
    TempDir dir;
    const fs::path path = dir.path() / "search_index.json";
    ASSERT_EQ(save_search_index(SearchIndex{}, path), std::nullopt);
    // Atomic because the writer may retry on another thread while the test clears it. It is
    // declared before the writer, so it outlives the function that refers to it.
    std::atomic<bool> held{true};
    SaveWriter writer([&](const fs::path& p, std::string_view bytes) -> std::optional<ReplaceFailure> {
        if (held) return ReplaceFailure{"Access is denied.", true};
        return replace_file_contents(p, bytes);
    });

    EXPECT_EQ(save_search_index(fixture_index(), path, writer), std::nullopt) << "a blocked save is no failure";
    EXPECT_EQ(read_text(path), search_index_to_json(SearchIndex{})) << "the file stays whole while it is held";
    // Loading through the same writer returns the waiting save, not the older file on disk.
    // Otherwise a change made in the meantime would start from stale entries and lose the blocked
    // ones.
    const LoadedSearchIndex loaded = load_search_index(path, writer);
    ASSERT_TRUE(loaded.index) << loaded.error;
    EXPECT_EQ(*loaded.index, fixture_index()) << "the next load-modify-save starts from the waiting save";

    held = false;
    // Waits up to ten seconds for the pending save to land; a fixed sleep would be slower or less
    // certain.
    ASSERT_TRUE(writer.wait_idle(std::chrono::seconds(10)));
    EXPECT_EQ(read_text(path), search_index_to_json(fixture_index()));
    // concat changes the path it is called on, so it works on a copy here.
    EXPECT_FALSE(fs::exists(fs::path(path).concat(".tmp")));
}

TEST(SearchIndexFile, UnparsableIndexIsKeptAsBadAndSearchStartsAfresh) {
    TempDir dir;
    // The screenshots come from the fake folder while the index file is a real one in the
    // temporary folder.
    FakeSearchSetup s(dir.path() / "search_index.json");
    const fs::path shot = fs::path("C:/Shots") / "a.png";
    s.files.put(shot, 10, 20);
    write_text(s.context.index_path, "{ broken");

    // Drops a notice that an earlier test in the same process may have left, so the one taken
    // below belongs to this refresh.
    take_search_index_set_aside_notice();
    // The refresh cannot parse the index, moves it to the .bad name, begins with an empty one,
    // adds the shot and saves. It reports no error, because search can go on.
    ASSERT_FALSE(refresh_search_entry(shot, s.context));
    EXPECT_EQ(read_text(s.context.index_path.string() + ".bad"), "{ broken");
    const LoadedSearchIndex loaded = load_search_index(s.context.index_path);
    ASSERT_TRUE(loaded.index);
    ASSERT_EQ(loaded.index->entries.size(), 1u);
    EXPECT_EQ(loaded.index->entries[0].file_name, "a.png");

    const auto notice = take_search_index_set_aside_notice();
    ASSERT_TRUE(notice);
    EXPECT_NE(notice->find("search_index.json.bad"), std::string::npos) << *notice;
    // Taking the notice clears it, so a user is told once.
    EXPECT_FALSE(take_search_index_set_aside_notice());

    // A second unreadable index does not replace the first one kept.
    write_text(s.context.index_path, "[]");
    // An empty array is valid JSON but lacks the required fields, so it is set aside too. As .bad
    // is already taken, the name gets a number.
    ASSERT_FALSE(refresh_search_entry(shot, s.context));
    EXPECT_EQ(read_text(s.context.index_path.string() + ".bad"), "{ broken");
    EXPECT_EQ(read_text(s.context.index_path.string() + ".bad.1"), "[]");
    EXPECT_NE(take_search_index_set_aside_notice()->find("search_index.json.bad.1"), std::string::npos);
}

// Two paths with the same key count as the same file, so the key lower-cases beyond ASCII and
// turns slashes into backslashes.
TEST(SearchTexts, PathKeysLowerCaseTheWholeOfUnicode) {
    // Capital sigma has two lower-case forms. It becomes the final form, bytes CF 82, when a cased
    // letter comes before it and none follows; otherwise it becomes CF 83. In the fifth row the p
    // after the apostrophe and dot counts as following, so the ordinary form is used.
    const std::pair<const char*, const char*> cases[] = {
        {"C:/Shots/A.PNG", "c:\\shots\\a.png"},
        {"C:\\\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3\\x.png", "c:\\\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82\\x.png"},  // final sigma
        {"\xCE\xA3\xCE\x91", "\xCF\x83\xCE\xB1"},  // ΣΑ: nothing cased before it
        {"A'\xCE\xA3", "a'\xCF\x82"},                // the apostrophe before it is passed over
        {"A\xCE\xA3'.png", "a\xCF\x83'.png"},        // so are the apostrophe and dot after it
        {"\xC4\xB0stanbul", "i\xCC\x87stanbul"},                          // İ becomes two characters
        {"\xC3\x84RGER \xD0\x96", "\xC3\xA4rger \xD0\xB6"},              // ÄRGER Ж
        {"\xF0\x90\x90\x80", "\xF0\x90\x90\xA8"},                         // Deseret, outside the BMP
    };
    for (const auto& [path, key] : cases) EXPECT_EQ(search_path_key_of_text(path), key) << path;
    EXPECT_EQ(search_path_key(fs::path("C:/Shots/A.PNG")), "c:\\shots\\a.png");
}

// The normal form is lower case, with runs of white space made into one space and none left at
// either end. Text of white space alone becomes empty.
TEST(SearchTexts, NormalFormSplitsAtUnicodeWhiteSpace) {
    // The split literals are needed: b and c are hex digits, so without the break they would be
    // read as part of the escape before them. In the last row the sigma after the space has no
    // cased letter next to it and takes the ordinary form.
    const std::pair<const char*, const char*> cases[] = {
        {"  Hello\xC2\xA0WORLD\t", "hello world"},
        {" \t\n\xE3\x80\x80 ", ""},
        {"", ""},
        {"FOO\nbar", "foo bar"},
        {"a\xE2\x80\xAF" "b\xE2\x80\x8B" "c", "a b\xE2\x80\x8B" "c"},  // U+202F splits; U+200B does not
        {"\xCE\x9F\xCE\xA3 \xCE\xA3", "\xCE\xBF\xCF\x82 \xCF\x83"},
    };
    for (const auto& [text, normal] : cases) EXPECT_EQ(normalize_search_text(text), normal) << text;
}

TEST(SearchTexts, ImageFilesAreKnownByTheirExtension) {
    // Case does not matter and only the last extension counts. In "..png" the name before the
    // extension is a single dot, which is enough.
    for (const char* name : {"Shot.PNG", "a.tar.gif", "x.JpEg", "y.webp", "z.tiff", "..png", "b.BMP", "c.tif"})
        EXPECT_TRUE(has_search_image_extension(name)) << name;
    // A leading dot with nothing before it starts a name, not an extension, so ".png" is no image.
    for (const char* name : {"notes.png.txt", ".png", "png", "..", "x.", "a.pngx"})
        EXPECT_FALSE(has_search_image_extension(name)) << name;
}

// The input counts 100-nanosecond steps from 1601, and 116444736000000000 of them reach 1970.
// Smaller values must be caught before the unsigned subtraction, which would wrap around to a huge
// time.
TEST(SearchTexts, TimesBefore1970AreZero) {
    EXPECT_EQ(file_time_to_unix_ms(0), 0);
    EXPECT_EQ(file_time_to_unix_ms(116'444'736'000'000'000ull), 0);
    // 19999 steps past 1970 at 10000 steps a millisecond is 1.9999, cut down to 1.
    EXPECT_EQ(file_time_to_unix_ms(116'444'736'000'019'999ull), 1);
    EXPECT_EQ(file_time_to_unix_ms(133'000'000'000'000'000ull), 1'655'526'400'000);
}

// ---- upkeep over the fake folder ------------------------------------------------------

class SearchScan : public ::testing::Test {
protected:
    // dir is declared before s, so the temporary folder exists when its path is used here.
    SearchScan() : s(dir.path() / "search_index.json") {}
    // Works on the fixture's own index, so a second scan in a test starts from what the first one
    // left.
    UpkeepResult scan() { return scan_screenshots_folder(index, folder, s.context); }
    // Keeps the order of the index, which lets the tests check sorting as well as membership.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const SearchEntry& e : index.entries) out.push_back(e.file_name);
        return out;
    }
    // The reference points into index.entries, so fetch it again after a scan or upsert, which may
    // move the entries. A missing name throws and so ends the test with its name in the message.
    SearchEntry& entry(const std::string& name) {
        for (SearchEntry& e : index.entries)
            if (e.file_name == name) return e;
        throw std::runtime_error("no entry " + name);
    }
    // Fills the fields that a finished text recognition leaves behind, so a later check can tell a
    // kept entry from one that was reset.
    void mark_ready(const std::string& name) {
        SearchEntry& e = entry(name);
        e.ocr_state = OcrState::Ready;
        e.raw_text = "Text";
        e.normalized_text = "text";
        e.ocr_source = "src";
        e.indexed_unix_ms = 1;
    }

    TempDir dir;
    FakeSearchSetup s;
    const fs::path folder = fs::path("C:/Shots");
    SearchIndex index;
};

TEST_F(SearchScan, AddsImageFilesNewestFirstAndOnlyImages) {
    s.files.put(folder / "b.png", 1, 100);
    s.files.put(folder / "a.png", 1, 100);
    s.files.put(folder / "Bz.jpg", 1, 100);
    s.files.put(folder / "new.gif", 1, 300);
    s.files.put(folder / "notes.png.txt", 1, 500);
    // Written into the map directly, since put makes plain files only. The names all end in .png,
    // so just the kind or the link's target can rule them out.
    s.files.folders[path_to_utf8(folder)]["sub.png"] = {0, 0, ListedItem::Kind::Folder};
    s.files.folders[path_to_utf8(folder)]["link.png"] = {7, 200, ListedItem::Kind::Link, true};
    s.files.folders[path_to_utf8(folder)]["dead.png"] = {7, 200, ListedItem::Kind::Link, false};
    index.version = 7;

    const UpkeepResult r = scan();
    ASSERT_FALSE(r.error);
    EXPECT_TRUE(r.changed);
    // Newest first: 300, then 200, then three files tied at 100. Ties go by the bytes of the name,
    // so the capital B of Bz.jpg comes before a.png. The text file has the latest time of all and
    // is still left out.
    EXPECT_EQ(names(), (std::vector<std::string>{"new.gif", "link.png", "Bz.jpg", "a.png", "b.png"}));
    EXPECT_EQ(index.version, 1u);
    EXPECT_EQ(index.screenshots_dir, path_to_utf8(folder));
    EXPECT_EQ(index.last_scan_unix_ms, s.now);
    EXPECT_EQ(entry("a.png").image_path, path_to_utf8(folder / "a.png"));
    EXPECT_EQ(entry("a.png").ocr_state, OcrState::Pending);

    // Nothing new: no change, no new time.
    s.now += 1000;
    // The clock has moved but the stored time has not. Taking the new time would make the index
    // differ after every idle scan.
    EXPECT_FALSE(scan().changed);
    EXPECT_EQ(index.last_scan_unix_ms, s.now - 1000);
}

TEST_F(SearchScan, ChangedFilesGoBackToPendingAndRemovedOnesLeave) {
    s.files.put(folder / "same.png", 5, 100);
    s.files.put(folder / "grown.png", 5, 100);
    s.files.put(folder / "touched.png", 5, 100);
    s.files.put(folder / "failed.png", 5, 100);
    s.files.put(folder / "gone.png", 5, 100);
    ASSERT_FALSE(scan().error);
    // Marked only after the first scan, because the entries do not exist before it.
    for (const char* n : {"same.png", "grown.png", "touched.png", "gone.png"}) mark_ready(n);
    entry("failed.png").ocr_state = OcrState::Failed;
    entry("failed.png").last_error = "Failed to decode";

    // One file differs in size alone and the next in time alone; either is enough to send an entry
    // back to pending.
    s.files.put(folder / "grown.png", 6, 100);
    s.files.put(folder / "touched.png", 5, 101);
    s.files.remove(folder / "gone.png");
    const UpkeepResult r = scan();
    ASSERT_FALSE(r.error);
    EXPECT_TRUE(r.changed);
    EXPECT_EQ(names(), (std::vector<std::string>{"touched.png", "failed.png", "grown.png", "same.png"}));
    EXPECT_EQ(entry("same.png").ocr_state, OcrState::Ready);
    // A failed file is not tried again while its size and time stay the same, and its error text
    // is kept.
    EXPECT_EQ(entry("failed.png").ocr_state, OcrState::Failed);
    EXPECT_EQ(entry("failed.png").last_error, "Failed to decode");
    for (const char* n : {"grown.png", "touched.png"}) {
        const SearchEntry& e = entry(n);
        EXPECT_EQ(e.ocr_state, OcrState::Pending) << n;
        EXPECT_FALSE(e.raw_text || e.ocr_source || e.indexed_unix_ms || e.last_error) << n;
        EXPECT_EQ(e.normalized_text, "") << n;
    }
}

TEST_F(SearchScan, PathsDifferingInCaseOrSlashesKeepTheirText) {
    s.files.put(folder / "Shot.png", 5, 100);
    // Same key as the file on disk, with another case and other slashes, and with equal size and
    // time, so nothing but the spelling differs.
    SearchEntry stored = new_search_entry(fs::path("c:\\shots\\SHOT.PNG"), 5, 100);
    stored.ocr_state = OcrState::Ready;
    stored.raw_text = "kept";
    stored.normalized_text = "kept";
    index.entries = {stored};
    index.entries[0].image_path = "c:\\shots\\SHOT.PNG";

    const UpkeepResult r = scan();
    ASSERT_FALSE(r.error);
    EXPECT_TRUE(r.changed);
    ASSERT_EQ(index.entries.size(), 1u);
    // Path and name take the spelling found on disk, while the recognised text stays.
    EXPECT_EQ(index.entries[0].image_path, path_to_utf8(folder / "Shot.png"));
    EXPECT_EQ(index.entries[0].file_name, "Shot.png");
    EXPECT_EQ(index.entries[0].ocr_state, OcrState::Ready);
    EXPECT_EQ(index.entries[0].raw_text, "kept");
}

// A folder that cannot be reached must not look like an empty one, or a dropped network drive
// would wipe the recognised text of its files.
TEST_F(SearchScan, UnreachableFolderKeepsTheStoredEntries) {
    s.files.put(folder / "a.png", 5, 100);
    ASSERT_FALSE(scan().error);
    mark_ready("a.png");
    const SearchIndex before = index;

    s.files.unreachable.insert(path_to_utf8(folder));
    const UpkeepResult r = scan();
    EXPECT_FALSE(r.error);
    EXPECT_FALSE(r.changed);
    EXPECT_EQ(index, before);

    // A folder that is not there at all is no more reachable.
    const fs::path elsewhere("D:/Missing");
    // The index takes the new folder's name even so, while changed stays false and the entries
    // remain.
    EXPECT_FALSE(scan_screenshots_folder(index, elsewhere, s.context).changed);
    EXPECT_EQ(index.entries, before.entries);
    EXPECT_EQ(index.screenshots_dir, path_to_utf8(elsewhere));
}

TEST_F(SearchScan, FileThatVanishedAfterTheListingIsPassedOver) {
    s.files.put(folder / "a.png", 5, 100);
    s.files.put(folder / "b.png", 5, 100);
    ASSERT_FALSE(scan().error);
    // The file is still listed but its metadata reports not_found, as when it is deleted between
    // the two calls. That drops the entry without failing the scan; other metadata errors do stop
    // it.
    s.files.vanished.insert(path_to_utf8(folder / "a.png"));
    const UpkeepResult r = scan();
    EXPECT_FALSE(r.error);
    EXPECT_TRUE(r.changed);
    EXPECT_EQ(names(), std::vector<std::string>{"b.png"});
}

TEST_F(SearchScan, ListingAndMetadataFailuresStopTheScanWithTheirTexts) {
    s.files.put(folder / "a.png", 5, 100);
    // Hides the fixture's temporary folder of the same name for the rest of this test.
    const std::string dir = path_to_utf8(folder);
    s.files.open_error = "Access is denied.";
    EXPECT_EQ(scan().error, "Failed to read screenshots folder " + dir + ": Access is denied.");
    // Cleared before the next step because the fake checks it first and would hide the failure
    // being tested.
    s.files.open_error.reset();
    s.files.item_error = "The device is not ready.";
    // The listing holds a.png as well as the error here. The partial list is not used, since files
    // missing from it would seem deleted.
    EXPECT_EQ(scan().error, "Failed to enumerate screenshots folder " + dir + ": The device is not ready.");
    s.files.item_error.reset();
    const std::string file = path_to_utf8(folder / "a.png");
    s.files.metadata_errors[file] = "Access is denied.";
    EXPECT_EQ(scan().error, "Failed to read metadata for screenshot " + file + ": Access is denied.");
    // None of the three failed scans left a half-built result in the index.
    EXPECT_TRUE(index.entries.empty());
}

TEST_F(SearchScan, EntriesSharingAKeyAreRefreshedLastByScanFirstByUpsert) {
    s.files.put(folder / "a.png", 5, 100);
    // Both spellings reduce to the key of a.png, so the one file on disk matches two stored
    // entries.
    SearchEntry first = new_search_entry(folder / "A.png", 5, 100);
    SearchEntry second = new_search_entry(folder / "a.PNG", 5, 100);
    index.entries = {first, second};
    ASSERT_FALSE(scan().error);
    // The duplicate is neither merged nor dropped. The scan rewrites the second entry to the
    // spelling on disk and leaves the first as it was.
    ASSERT_EQ(index.entries.size(), 2u);
    EXPECT_EQ(index.entries[0].image_path, first.image_path);
    EXPECT_EQ(index.entries[1].image_path, path_to_utf8(folder / "a.png"));

    // Put back to the starting pair, so the upsert meets the same choice as the scan did; it
    // rewrites the first match.
    index.entries = {first, second};
    const UpkeepResult r = upsert_search_entry(index, folder / "a.png", s.context);
    EXPECT_TRUE(r.changed);
    EXPECT_EQ(index.entries[0].image_path, path_to_utf8(folder / "a.png"));
    EXPECT_EQ(index.entries[1].image_path, second.image_path);
}

TEST_F(SearchScan, UpsertAddsSortsAndRefreshesWithoutResorting) {
    s.files.put(folder / "old.png", 5, 100);
    s.files.put(folder / "new.png", 5, 200);
    const fs::path other = fs::path("D:/Elsewhere") / "x.jpg.txt";
    s.files.put(other, 1, 150);

    EXPECT_TRUE(upsert_search_entry(index, folder / "old.png", s.context).changed);
    EXPECT_TRUE(upsert_search_entry(index, folder / "new.png", s.context).changed);
    EXPECT_TRUE(upsert_search_entry(index, other, s.context).changed);  // any file, any folder
    // The times 200, 150 and 100 give this order, although the files were added as 100, 200, 150.
    EXPECT_EQ(names(), (std::vector<std::string>{"new.png", "x.jpg.txt", "old.png"}));
    // The folder follows the file upserted last, even when that file lies elsewhere.
    EXPECT_EQ(index.screenshots_dir, path_to_utf8(other.parent_path()));

    s.now += 5;
    EXPECT_FALSE(upsert_search_entry(index, folder / "old.png", s.context).changed);
    EXPECT_EQ(index.last_scan_unix_ms, s.now - 5);
    // Now the newest of the three, yet the order checked below stays the same: an upsert sorts
    // when it adds an entry, not when it refreshes one.
    s.files.put(folder / "old.png", 5, 900);
    EXPECT_TRUE(upsert_search_entry(index, folder / "old.png", s.context).changed);
    EXPECT_EQ(index.last_scan_unix_ms, s.now);
    EXPECT_EQ(names(), (std::vector<std::string>{"new.png", "x.jpg.txt", "old.png"}));

    const UpkeepResult missing = upsert_search_entry(index, folder / "none.png", s.context);
    // Here a missing file is an error, unlike in a scan, because the caller named this very file.
    EXPECT_EQ(missing.error, "Failed to read screenshot metadata for " + path_to_utf8(folder / "none.png") +
                                 ": The system cannot find the file specified.");
}

TEST_F(SearchScan, RefreshWritesOnlyOnChangeAndMarkingFailureAlwaysWrites) {
    const fs::path shot = folder / "a.png";
    s.files.put(shot, 5, 100);
    ASSERT_FALSE(refresh_search_entry(shot, s.context));
    const std::string first = read_text(s.context.index_path);
    EXPECT_NE(first.find("\"ocr_state\": \"Pending\""), std::string::npos);

    fs::remove(s.context.index_path);
    write_text(s.context.index_path, first);
    const auto written = fs::last_write_time(s.context.index_path);
    // Sets the file's time back an hour, so that even a rewrite with identical bytes would show as
    // a newer time.
    fs::last_write_time(s.context.index_path, written - std::chrono::hours(1));
    ASSERT_FALSE(refresh_search_entry(shot, s.context));
    EXPECT_EQ(fs::last_write_time(s.context.index_path), written - std::chrono::hours(1));

    s.now = 1'800'000'000'000;
    // Upserts the file first and then stores the state, the error text and the clock's time on its
    // entry.
    ASSERT_FALSE(mark_search_entry_failed(shot, "Failed to decode it", s.context));
    // Read back from disk, which shows that the mark was saved and not just made in memory.
    const SearchIndex after = *load_search_index(s.context.index_path).index;
    ASSERT_EQ(after.entries.size(), 1u);
    EXPECT_EQ(after.entries[0].ocr_state, OcrState::Failed);
    EXPECT_EQ(after.entries[0].last_error, "Failed to decode it");
    EXPECT_EQ(after.entries[0].indexed_unix_ms, s.now);

    // A file that no longer exists: the upsert's error, and nothing changes.
    s.files.remove(shot);
    const std::string before = read_text(s.context.index_path);
    const auto error = mark_search_entry_failed(shot, "x", s.context);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->rfind("Failed to read screenshot metadata for ", 0), 0u);
    EXPECT_EQ(read_text(s.context.index_path), before);
}

TEST(SearchFiles, PortableFileSystemListsAndTimesRealFiles) {
    TempDir dir;
    write_text(dir.path() / "a.png", "12345");
    fs::create_directories(dir.path() / "sub.png");
    // A day in the past, so a time taken from the current clock by mistake would be far off.
    const auto when = fs::file_time_type::clock::now() - std::chrono::hours(24);
    fs::last_write_time(dir.path() / "a.png", when);

    SearchFileSystem& files = portable_search_file_system();
    const FolderListing listing = files.list_folder(dir.path());
    ASSERT_FALSE(listing.open_error);
    // The listing also holds the folder named sub.png; sorting out what is an image is the scan's
    // task.
    ASSERT_EQ(listing.items.size(), 2u);
    const MetadataResult meta = files.metadata(dir.path() / "a.png");
    ASSERT_TRUE(meta.metadata) << meta.error;
    EXPECT_EQ(meta.metadata->size, 5u);
    EXPECT_TRUE(meta.metadata->is_regular_file);
    const int64_t expected = std::chrono::floor<std::chrono::milliseconds>(std::chrono::file_clock::to_sys(when))
                                 .time_since_epoch()
                                 .count();
    // File systems may store times more coarsely than the clock gives them, hence the second of
    // tolerance. Millisecond counts of this size fit a double exactly.
    EXPECT_NEAR(double(meta.metadata->modified_unix_ms), double(expected), 1000.0);
    EXPECT_TRUE(files.metadata(dir.path() / "none.png").not_found);
    EXPECT_TRUE(files.list_folder(dir.path() / "none").open_error);

    SearchIndex index;
    // The same scan as above, now with the real file system and clock in place of the fakes.
    SearchContext context{files, system_now_unix_ms, dir.path() / "index.json"};
    ASSERT_FALSE(scan_screenshots_folder(index, dir.path(), context).error);
    // Only a.png enters the index: the folder is turned away despite its image extension.
    ASSERT_EQ(index.entries.size(), 1u);
    EXPECT_EQ(index.entries[0].file_size, 5u);
}

}  // namespace
}  // namespace zorvek
