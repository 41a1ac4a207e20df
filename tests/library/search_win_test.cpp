/*
 * Runs the Win32 side of the image search against real files: times and folder listings, entering
 * a saved image in the index, decoding, previews and opening in the viewer. The tests build their
 * files in a TempDir of their own and compare results and error texts exactly. Those that decode
 * declare a ComScope first, so that COM outlives their other locals. One test points the
 * process-wide APPDATA at its folder and puts it back before checking.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include "base/imagefile_win.hpp"
#include "capture/save.hpp"
#include "library/search_dialog_win.hpp"
#include "library/search_win.hpp"
#include "test_files.hpp"
#include "base/text.hpp"

namespace zorvek {
namespace {

namespace fs = std::filesystem;

struct ComScope {
    ComScope() { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
    ~ComScope() { CoUninitialize(); }
};

// All bytes, alpha included, are 200, so a test can recognise the picture by whichever byte it
// reads back. encode_png_to reports success with a falsy result.
void write_png(const fs::path& path, uint32_t w, uint32_t h) {
    std::vector<uint8_t> rgba(std::size_t(w) * h * 4, 200), bytes;
    ASSERT_FALSE(encode_png_to(w, h, rgba, bytes));
    write_text(path, std::string(bytes.begin(), bytes.end()));
}

void set_write_time(const fs::path& path, uint64_t file_time) {
    // FILE_WRITE_ATTRIBUTES is enough access for SetFileTime, and OPEN_EXISTING means the file has
    // to be written first.
    HANDLE h = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    FILETIME t{DWORD(file_time), DWORD(file_time >> 32)};
    SetFileTime(h, nullptr, nullptr, &t);
    CloseHandle(h);
}

TEST(SearchWin32Files, TimesKeepTheirMillisecondsAndMissingFilesSaySo) {
    TempDir dir;
    write_text(dir.path() / "a.png", "12345");
    // A folder with an image's extension: its kind has to come from the file system, not from the
    // name.
    fs::create_directories(dir.path() / "sub.png");
    set_write_time(dir.path() / "a.png", 133'000'000'001'234'567ull);
    SearchFileSystem& files = win32_search_file_system();

    const MetadataResult meta = files.metadata(dir.path() / "a.png");
    ASSERT_TRUE(meta.metadata) << meta.error;
    EXPECT_EQ(meta.metadata->size, 5u);
    EXPECT_TRUE(meta.metadata->is_regular_file);
    // FILETIME counts 100 ns steps from 1601: 133'000'000'001'234'567 - 116'444'736'000'000'000 =
    // 16'555'264'001'234'567, and dividing by 10'000 gives 1'655'526'400'123 ms, with the last
    // 4567 steps dropped.
    EXPECT_EQ(meta.metadata->modified_unix_ms, 1'655'526'400'123);
    EXPECT_TRUE(files.metadata(dir.path()).metadata->is_directory);

    const MetadataResult missing = files.metadata(dir.path() / "none.png");
    EXPECT_TRUE(missing.not_found);
    EXPECT_FALSE(missing.error.empty());

    const FolderListing listing = files.list_folder(dir.path());
    ASSERT_FALSE(listing.open_error || listing.item_error);
    ASSERT_EQ(listing.items.size(), 2u);
    for (const ListedItem& item : listing.items) {
        const bool folder = item.path.filename() == "sub.png";
        EXPECT_EQ(item.kind, folder ? ListedItem::Kind::Folder : ListedItem::Kind::File);
        EXPECT_EQ(item.path.parent_path(), dir.path());
    }
    EXPECT_TRUE(files.list_folder(dir.path() / "none").open_error);
}

TEST(SearchWin32Files, SavedImageEntersTheIndexNamedByAppdata) {
    TempDir dir;
    // Copied into a string because the pointer from _wgetenv may not survive the change of the
    // variable.
    const std::wstring old = _wgetenv(L"APPDATA") ? _wgetenv(L"APPDATA") : L"";
    _wputenv_s(L"APPDATA", dir.path().c_str());
    write_png(dir.path() / "shot.png", 3, 2);
    // APPDATA has to be redirected by now, since the index is expected under it; a falsy result is
    // success.
    EXPECT_FALSE(refresh_search_entry(dir.path() / "shot.png"));
    _wputenv_s(L"APPDATA", old.c_str());

    const LoadedSearchIndex loaded = load_search_index(dir.path() / "Zorvek" / "search_index.json");
    ASSERT_TRUE(loaded.index) << loaded.error;
    ASSERT_EQ(loaded.index->entries.size(), 1u);
    EXPECT_EQ(loaded.index->entries[0].image_path, path_to_utf8(dir.path() / "shot.png"));
    EXPECT_EQ(loaded.index->entries[0].ocr_state, OcrState::Pending);
}

// Wine's imaging codecs have no WebP decoder; Windows reads WebP through the
// system codec. Either way the entry carries exactly what the decoder said.
TEST(SearchWin32Decoding, UnreadableWebpIsMarkedFailedWithTheDecodersError) {
    ComScope com;
    TempDir dir;
    const fs::path webp = dir.path() / "shot.webp";
    // The length is given because the bytes contain NULs; without it the string would end after
    // the first five.
    write_text(webp, std::string("RIFF\x1a\0\0\0WEBPVP8L\x0d\0\0\0\x2f\0\0\0\x10\x07\x10\x11\x11\x88\x88\xfe\x07\0", 34));
    write_png(dir.path() / "fine.png", 4, 4);
    const DecodedImage decoded = decode_image_file(webp);
    if (decoded.bitmap) GTEST_SKIP() << "this system decodes WebP";

    SearchContext context{win32_search_file_system(), system_now_unix_ms, dir.path() / "index" / "search_index.json"};
    const SearchRunResult run = run_search_phase(
        "anything", path_to_utf8(dir.path()), context,
        [](const fs::path& p) -> std::variant<Bitmap, std::string> {
            DecodedImage d = decode_image_file(p);
            if (!d.bitmap) return d.error;
            return std::move(*d.bitmap);
        },
        [](const Bitmap&) -> std::variant<OcrResult, std::string> { return OcrResult{}; });
    ASSERT_TRUE(run.outcome) << run.warning.value_or("");
    // shot.webp fails and fine.png succeeds: the text recogniser passed in returns an empty result
    // and no error, so decoding alone separates the two.
    EXPECT_EQ(run.outcome->failed_count, 1u);
    EXPECT_EQ(run.outcome->ready_count, 1u);
    const SearchIndex index = *load_search_index(context.index_path).index;
    for (const SearchEntry& e : index.entries) {
        if (e.file_name != "shot.webp") continue;
        EXPECT_EQ(e.ocr_state, OcrState::Failed);
        // decoded.error comes from the direct call above, so the entry must keep the decoder's own
        // words after the prefix and the path.
        EXPECT_EQ(e.last_error, "Failed to decode " + path_to_utf8(webp) + ": " + decoded.error);
    }
}

TEST(SearchWin32Results, PreviewsFitTheBoxAndUnreadableFilesHaveNone) {
    ComScope com;
    TempDir dir;
    write_png(dir.path() / "wide.png", 640, 100);
    const auto preview = load_result_preview(path_to_utf8(dir.path() / "wide.png"));
    ASSERT_TRUE(preview);
    // The width is the limit here: 640 to 320 halves the image, so its 100 rows become 50 and the
    // shape is kept.
    EXPECT_EQ(preview->width, 320u);
    EXPECT_EQ(preview->height, 50u);
    EXPECT_EQ(preview->pixels.size(), 320u * 50 * 4);
    EXPECT_EQ(preview->pixels[0], 200);

    write_text(dir.path() / "broken.png", "not a png");
    EXPECT_FALSE(load_result_preview(path_to_utf8(dir.path() / "broken.png")));
    EXPECT_FALSE(load_result_preview(path_to_utf8(dir.path() / "gone.png")));
}

TEST(SearchWin32Results, OpeningFailsWithThePathAndNeverStartsAProgram) {
    TempDir dir;
    const std::string gone = path_to_utf8(dir.path() / "gone.png");
    EXPECT_EQ(open_in_default_viewer(gone), "Failed to open " + gone + " in your default image viewer.");
    // An index entry naming a program is not handed to the shell.
    const std::string program = path_to_utf8(dir.path() / "tool.exe");
    // The file exists, so the failure below cannot come from a missing path as it does for
    // gone.png.
    write_text(dir.path() / "tool.exe", "MZ");
    EXPECT_EQ(open_in_default_viewer(program), "Failed to open " + program + " in your default image viewer.");
}

}  // namespace
}  // namespace zorvek
