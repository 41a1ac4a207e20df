// An in-memory screenshots folder for the search tests: files with sizes and
// times, and every failure the upkeep must survive.
#pragma once
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "library/search.hpp"
#include "base/text.hpp"

namespace zorvek {

// Answers from the maps and sets below instead of a disk. Paths are looked up by their exact UTF-8
// text, so a test must ask in the spelling it used for putting the file; folding case or slashes
// is left to the code under test.
class FakeSearchFiles final : public SearchFileSystem {
public:
    struct File {
        std::uint64_t size = 0;
        std::int64_t modified_unix_ms = 0;
        ListedItem::Kind kind = ListedItem::Kind::File;
        bool link_to_file = true;  // for links: whether they lead to a regular file
    };

    // Folder -> its items by name.
    std::map<std::string, std::map<std::string, File>> folders;
    std::set<std::string> unreachable;       // folders whose metadata fails
    std::set<std::string> vanished;          // files listed, gone when their metadata is asked
    std::map<std::string, std::string> metadata_errors;  // file -> the system's text
    std::optional<std::string> open_error, item_error;
    int metadata_calls = 0;

    void put(const std::filesystem::path& file, std::uint64_t size, std::int64_t modified) {
        // The new File has the default kind, so putting over a link or folder turns it into a
        // plain file. Tests that need those kinds write into folders directly.
        folders[key(file.parent_path())][path_to_utf8(file.filename())] = File{size, modified};
    }
    void remove(const std::filesystem::path& file) {
        // The folder itself stays in the map, so an emptied folder still counts as reachable.
        folders[key(file.parent_path())].erase(path_to_utf8(file.filename()));
    }

    MetadataResult metadata(const std::filesystem::path& path) override {
        ++metadata_calls;
        MetadataResult r;
        const std::string k = key(path);
        // The order decides when a path is in several sets: unreachable, then its own error text,
        // then folder, then vanished or file. The two early failures do not set not_found, which
        // tells them apart from a missing file.
        if (unreachable.count(k)) {
            r.error = "The network path was not found.";
            return r;
        }
        if (auto e = metadata_errors.find(k); e != metadata_errors.end()) {
            r.error = e->second;
            return r;
        }
        if (folders.count(k)) {
            r.metadata = FileMetadata{true, false, 0, 0};
            return r;
        }
        if (!vanished.count(k)) {
            const auto folder = folders.find(key(path.parent_path()));
            if (folder != folders.end()) {
                const auto file = folder->second.find(path_to_utf8(path.filename()));
                if (file != folder->second.end()) {
                    // A link without link_to_file still has metadata, just not that of a regular
                    // file.
                    const bool regular = file->second.kind == ListedItem::Kind::File ||
                                         (file->second.kind == ListedItem::Kind::Link && file->second.link_to_file);
                    r.metadata = FileMetadata{file->second.kind == ListedItem::Kind::Folder, regular,
                                              file->second.size, file->second.modified_unix_ms};
                    return r;
                }
            }
        }
        r.not_found = true;
        r.error = "The system cannot find the file specified.";
        return r;
    }

    FolderListing list_folder(const std::filesystem::path& folder) override {
        FolderListing listing;
        if (open_error) {
            listing.open_error = open_error;
            return listing;
        }
        for (const auto& [name, file] : folders[key(folder)]) listing.items.push_back({folder / name, file.kind});
        // Set beside the items already gathered, like an enumeration that breaks off part way.
        if (item_error) listing.item_error = item_error;
        return listing;
    }

private:
    static std::string key(const std::filesystem::path& p) { return path_to_utf8(p); }
};

// A context over the fake files with a clock the test sets.
struct FakeSearchSetup {
    // The clock reads now through this, so a test moves time by assigning to now, and the setup
    // must stay where it was built. files and now are declared before context because context is
    // built from them.
    explicit FakeSearchSetup(std::filesystem::path index_path)
        : context{files, [this] { return now; }, std::move(index_path)} {}
    FakeSearchFiles files;
    std::int64_t now = 1'700'000'000'000;
    SearchContext context;
};

}  // namespace zorvek
