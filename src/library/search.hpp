// The search index (search_index.json): its records, its exact file form and
// strict reader, and its upkeep against the image files of the screenshots
// folder (scan, upsert, refresh after a save, failed reads).
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorvek {

class SaveWriter;

enum class OcrState : std::uint8_t { Pending = 0, Ready = 1, Failed = 2 };

const char* ocr_state_name(OcrState state);

struct SearchEntry {
    std::string image_path;
    std::string file_name;
    std::uint64_t file_size = 0;
    std::int64_t modified_unix_ms = 0;
    OcrState ocr_state = OcrState::Pending;
    std::optional<std::string> raw_text;
    std::string normalized_text;
    std::optional<std::string> ocr_source;
    std::optional<std::int64_t> indexed_unix_ms;
    std::optional<std::string> last_error;

    bool operator==(const SearchEntry&) const = default;
};

struct SearchIndex {
    std::uint32_t version = 1;
    std::string screenshots_dir;
    std::optional<std::int64_t> last_scan_unix_ms;
    std::vector<SearchEntry> entries;

    bool operator==(const SearchIndex&) const = default;
};

// ---- the file form -----------------------------------------------------------------

// The exact written text: two blanks per level, LF line breaks, no line break
// after the final brace, every field in order, absent optionals as null.
std::string search_index_to_json(const SearchIndex& index);

struct ParsedSearchIndex {
    std::optional<SearchIndex> index;
    std::string error;  // the fault and where it was found (line and column), when there is no index
};

// The strict reader: exactly one value, no byte-order mark, records as
// objects (any member order, unknown members skipped, no duplicates) or as
// arrays in field order, null only for the optional fields, integers only.
ParsedSearchIndex parse_search_index(std::string_view bytes);

// %APPDATA%\Zorvek\search_index.json; "." stands for a missing APPDATA.
std::filesystem::path search_index_path(const std::optional<std::string>& appdata);

struct LoadedSearchIndex {
    std::optional<SearchIndex> index;
    std::string error;         // "Failed to read search index ..." or "Failed to parse search index ..."
    bool unparsable = false;   // the file was read but its bytes break the reader's rules
};

// The empty index when there is no file (or its metadata cannot be read).
// Never writes. While a save of the index waits to land, its contents are
// read instead of the file's.
LoadedSearchIndex load_search_index(const std::filesystem::path& path);
LoadedSearchIndex load_search_index(const std::filesystem::path& path, const SaveWriter& writer);

// Writes the whole index through a temporary file beside it, creating the
// folder first. The error text on failure; the file on disk is then untouched.
// When another program's open handle keeps the file from being replaced, the
// save writer takes the contents and tries again until they land: no error.
std::optional<std::string> save_search_index(const SearchIndex& index, const std::filesystem::path& path);
std::optional<std::string> save_search_index(const SearchIndex& index, const std::filesystem::path& path,
                                             SaveWriter& writer);

// ---- texts and orders ------------------------------------------------------------

// A path as text: parts that are not valid Unicode become U+FFFD.
std::string path_text(const std::filesystem::path& path);

// The identity of a path: its text with every "/" made "\", lower-cased by
// the full Unicode mapping.
std::string search_path_key(const std::filesystem::path& path);
// The same for a path already turned into text (an entry's image_path).
std::string search_path_key_of_text(std::string_view path_text);

// Split at runs of Unicode white space, lower-cased, joined by one blank.
std::string normalize_search_text(std::string_view text);

// png, jpg, jpeg, bmp, gif, tif, tiff or webp, in any letter case.
bool has_search_image_extension(const std::filesystem::path& path);

// Component by component, each by its UTF-8 bytes.
bool path_order_less(const std::filesystem::path& a, const std::filesystem::path& b);
// A stable sort in that order.
void sort_in_path_order(std::vector<std::filesystem::path>& paths);

// Newest first; equal times by file name bytes; stable.
void sort_search_entries(std::vector<SearchEntry>& entries);

// Windows file times (100 ns since 1601) as Unix milliseconds, 0 before 1970.
std::int64_t file_time_to_unix_ms(std::uint64_t file_time);

// ---- the file system the upkeep sees -----------------------------------------------

struct FileMetadata {
    bool is_directory = false;
    bool is_regular_file = false;
    std::uint64_t size = 0;
    std::int64_t modified_unix_ms = 0;
};

struct MetadataResult {
    std::optional<FileMetadata> metadata;
    std::string error;       // the system's text when there is no metadata
    bool not_found = false;  // the path names nothing (any more)
};

struct ListedItem {
    enum class Kind { File, Folder, Link, Other };
    std::filesystem::path path;  // the folder joined with the item's name
    Kind kind = Kind::Other;
};

struct FolderListing {
    std::vector<ListedItem> items;
    std::optional<std::string> open_error;  // the listing could not be opened
    std::optional<std::string> item_error;  // the listing failed part way
};

class SearchFileSystem {
public:
    virtual ~SearchFileSystem() = default;
    // Size and last-write time; links are followed.
    virtual MetadataResult metadata(const std::filesystem::path& path) = 0;
    // The folder's items, not entering subfolders.
    virtual FolderListing list_folder(const std::filesystem::path& folder) = 0;
};

// Through std::filesystem; file times are those the platform's library reports.
SearchFileSystem& portable_search_file_system();

// What the upkeep works with: the files, the clock and the index file.
struct SearchContext {
    SearchFileSystem& files;
    std::function<std::int64_t()> now_unix_ms;
    std::filesystem::path index_path;
};

// The current system time in Unix milliseconds, 0 before 1970.
std::int64_t system_now_unix_ms();

// ---- upkeep ----------------------------------------------------------------------

struct UpkeepResult {
    bool changed = false;
    std::optional<std::string> error;  // the operation stopped; callers drop the index
    bool folder_unreachable = false;   // a scan found no folder to list (entries kept)
};

SearchEntry new_search_entry(const std::filesystem::path& path, std::uint64_t file_size, std::int64_t modified_unix_ms);

// Takes the path, size and time; a new size or time sends the entry back to
// Pending with its text cleared. True when anything changed.
bool refresh_entry_metadata(SearchEntry& entry, const std::filesystem::path& path, std::uint64_t file_size,
                            std::int64_t modified_unix_ms);

// Reconciles the entries with the image files of the folder. An unreachable
// folder leaves the entries as they are, and a file that vanished after the
// listing is passed over.
UpkeepResult scan_screenshots_folder(SearchIndex& index, const std::filesystem::path& folder,
                                     const SearchContext& context);

// Brings one file (of any kind) into the index.
UpkeepResult upsert_search_entry(SearchIndex& index, const std::filesystem::path& path, const SearchContext& context);

// The first entry whose path key is the path's; null when there is none.
SearchEntry* find_search_entry(SearchIndex& index, const std::filesystem::path& path);

// Held for every load-modify-save of the index file; not re-entrant.
extern std::mutex search_index_lock;

struct IndexForUpdate {
    std::optional<SearchIndex> index;
    std::string error;
};

// Loads the index under search_index_lock (the caller holds it) for a change
// that will be saved. A file whose bytes cannot be parsed is moved aside to
// "<file>.bad" and the empty index is taken instead, so search keeps working;
// the move is remembered for take_search_index_set_aside_notice.
IndexForUpdate load_search_index_for_update(const SearchContext& context);

// The text telling that an unreadable index was kept aside, once: the first
// call after such a move returns it, later ones return none.
std::optional<std::string> take_search_index_set_aside_notice();

// Load, upsert, save when changed; takes search_index_lock itself.
std::optional<std::string> refresh_search_entry(const std::filesystem::path& path, const SearchContext& context);

// Load, upsert, let `change` edit the file's entry, save (always); takes
// search_index_lock itself. "Search index entry not found for ..." when the
// upsert left no entry for the path.
std::optional<std::string> update_search_entry(const std::filesystem::path& path, const SearchContext& context,
                                               const std::function<void(SearchEntry&)>& change);

// Load, upsert, mark the entry Failed with the message, save; takes the lock itself.
std::optional<std::string> mark_search_entry_failed(const std::filesystem::path& path, const std::string& message,
                                                    const SearchContext& context);

}  // namespace zorvek
