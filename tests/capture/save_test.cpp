/*
 * Checks PNG encoding by decoding the result again, and checks saving by looking at the names,
 * contents and errors that save_png produces. Most saving tests write into a fresh temporary
 * folder, while the failure tests pass in a file system that refuses a chosen step. The number in
 * each file name comes from SAVE_COUNTER, which all tests in the process share, so tests that
 * predict a name read the counter first and count on from there.
 */
#include "capture/save.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <random>

#include "faulty_file_system.hpp"
#include "png_reader.hpp"

namespace zorvek {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps Windows from translating line endings inside the PNG data. A file that cannot
// be opened yields an empty vector, which then fails the caller's comparison.
std::vector<std::uint8_t> read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Flat areas, a gradient, text-like noise and a random strip: what snips hold.
std::vector<std::uint8_t> screenshot_like(std::uint32_t w, std::uint32_t h, unsigned seed) {
    std::vector<std::uint8_t> px(std::size_t(w) * h * 4);
    std::mt19937 rng(seed);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            std::uint8_t* p = &px[(std::size_t(y) * w + x) * 4];
            if (y < h / 3) {
                p[0] = 240, p[1] = 240, p[2] = 240;
            } else if (y < 2 * h / 3) {
                p[0] = std::uint8_t(x), p[1] = std::uint8_t(y), p[2] = std::uint8_t(x + y);
            } else {
                p[0] = p[1] = p[2] = std::uint8_t(rng() % 7 == 0 ? 20 : 250);
            }
            // Every 97th column, starting with column 0, gets a random alpha, so even a 1 px wide
            // image tests that colour survives next to partial transparency.
            p[3] = x % 97 == 0 ? std::uint8_t(rng()) : 255;
        }
    return px;
}

class TempDir {
public:
    TempDir() {
        // The random suffix keeps runs apart, so files left by one run do not take names in
        // another.
        path_ = fs::temp_directory_path() / ("zorvek_save_" + std::to_string(std::random_device{}()));
        fs::create_directories(path_);
    }
    ~TempDir() {
        std::error_code ec;
        // The error_code overload reports a failed removal without throwing, which matters because
        // an exception leaving a destructor would end the test program.
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// Single-digit fields and 42 milliseconds make missing zero padding visible in the names: 3 must
// appear as 03 and 42 as 042.
const LocalTime FIXED{2025, 3, 7, 14, 5, 9, 42};

TEST(PngEncoder, RoundTripsExactPixelsAtEveryShape) {
    struct Case {
        std::uint32_t w, h;
    } const cases[] = {{1, 1}, {3, 2}, {2, 3}, {17, 1}, {1, 300}, {65, 700}, {333, 129}};
    for (const auto& c : cases) {
        const auto px = screenshot_like(c.w, c.h, c.w * 31 + c.h);
        std::vector<std::uint8_t> file;
        // The encoder returns an error that tests true on failure, so false means success.
        ASSERT_FALSE(encode_png_to(c.w, c.h, px, file)) << c.w << "x" << c.h;
        const auto png = testing::read_png(file);
        ASSERT_EQ(png.error, "") << c.w << "x" << c.h;
        EXPECT_EQ(png.width, c.w);
        EXPECT_EQ(png.height, c.h);
        EXPECT_EQ(png.bit_depth, 8);
        // Colour type 6 is RGBA, so together with 8 bits per channel the decoded bytes can be
        // compared with the input one for one.
        EXPECT_EQ(png.color_type, 6);
        EXPECT_EQ(png.interlace, 0);
        EXPECT_EQ(png.chunk_types.front(), "IHDR");
        for (const auto& t : png.chunk_types) EXPECT_TRUE(t == "IHDR" || t == "IDAT" || t == "IEND") << t;
        ASSERT_EQ(png.rgba.size(), px.size());
        for (std::size_t i = 0; i < px.size(); ++i)
            if (png.rgba[i] != px[i]) {
                ADD_FAILURE() << c.w << "x" << c.h << ": pixel " << i / 4 << " byte " << i % 4 << " is "
                              << int(png.rgba[i]) << ", wrote " << int(px[i]);
                // Stops at the first wrong byte, since one bad row could otherwise report
                // thousands; the next shape is still tested.
                break;
            }
    }
}

TEST(PngEncoder, RefusesImpossibleInputWithoutCrashing) {
    std::vector<std::uint8_t> out;
    // 16 bytes are exactly a 2x2 image, whereas 2x3 needs 24 and 1x3 needs 12.
    const std::vector<std::uint8_t> px(16);
    EXPECT_TRUE(encode_png_to(0, 4, {}, out));
    EXPECT_TRUE(encode_png_to(4, 0, {}, out));
    EXPECT_TRUE(encode_png_to(2, 3, px, out)) << "buffer shorter than 2x3";
    EXPECT_TRUE(encode_png_to(1, 3, px, out)) << "buffer longer than 1x3";
    // The byte count, width times height times 4, exceeds 64 bits here, so the size check must not
    // be fooled by a wrapped product.
    EXPECT_TRUE(encode_png_to(0xFFFFFFFFu, 0xFFFFFFFFu, px, out));
}

TEST(PngNaming, FollowsTheNameRule) {
    EXPECT_EQ(save_file_name(save_time_text(FIXED), 0), "Zorvek_2025-03-07_14-05-09_042_0.png");
    // The largest 64-bit counter value must be printed in full and unsigned, and the counter is
    // not padded as the time fields are.
    EXPECT_EQ(save_file_name(save_time_text({1999, 12, 31, 23, 59, 59, 999}), 18446744073709551615ull),
              "Zorvek_1999-12-31_23-59-59_999_18446744073709551615.png");
    EXPECT_EQ(save_time_text({2024, 1, 2, 3, 4, 5, 6}), "2024-01-02_03-04-05_006");
}

TEST(PngSaving, NamesNeverRepeatAndTheCounterIsNeverReset) {
    TempDir dir;
    const std::vector<std::uint8_t> px(4 * 4, 255);
    const std::uint64_t base = SAVE_COUNTER.load();
    // The first two saves share a timestamp, so only the counter separates their names; the third
    // shows that a new time does not restart it.
    const LocalTime times[] = {FIXED, FIXED, {2025, 3, 7, 14, 5, 10, 1}};
    std::vector<std::string> names;
    for (const auto& t : times) {
        const SaveResult r = save_png(2, 2, px, dir.path(), real_save_file_system(), t);
        ASSERT_TRUE(r.ok()) << r.error;
        names.push_back(r.path.filename().string());
    }
    EXPECT_EQ(names[0], "Zorvek_2025-03-07_14-05-09_042_" + std::to_string(base) + ".png");
    EXPECT_EQ(names[1], "Zorvek_2025-03-07_14-05-09_042_" + std::to_string(base + 1) + ".png");
    EXPECT_EQ(names[2], "Zorvek_2025-03-07_14-05-10_001_" + std::to_string(base + 2) + ".png");
}

TEST(PngSaving, SkipsNamesTakenByOthersWithoutTouchingThem) {
    TempDir dir;
    const std::vector<std::uint8_t> px(4, 7);
    const std::uint64_t next = SAVE_COUNTER.load();
    const std::string time = save_time_text(FIXED);
    // Occupies the two names the next save would try first, so it has to move on to next + 2.
    for (std::uint64_t n : {next, next + 1}) std::ofstream(dir.path() / save_file_name(time, n)) << "theirs";
    const SaveResult r = save_png(1, 1, px, dir.path(), real_save_file_system(), FIXED);
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.path, dir.path() / save_file_name(time, next + 2));
    for (std::uint64_t n : {next, next + 1}) {
        const auto bytes = read_file(dir.path() / save_file_name(time, n));
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "theirs");
    }
    // All four bytes are 7, including alpha, so this also shows that colour is stored as given for
    // a nearly transparent pixel.
    EXPECT_EQ(testing::read_png(read_file(r.path)).rgba, px);
}

TEST(PngSaving, CreatesMissingParentFolders) {
    TempDir dir;
    const fs::path folder = dir.path() / "a" / "b" / "c";
    const std::vector<std::uint8_t> px(4, 1);
    // Leaves out the file system and time arguments, so the defaults are exercised too.
    const SaveResult r = save_png(1, 1, px, folder);
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.path.parent_path(), folder);
    EXPECT_TRUE(fs::is_regular_file(r.path));
}

TEST(PngSaving, FolderThatIsAFileFailsWithTheFolderText) {
    TempDir dir;
    const std::vector<std::uint8_t> px(4, 1);
    std::ofstream(dir.path() / "file") << "x";
    // Covers both the target itself being a file and a parent of the target being one.
    for (const fs::path& folder : {dir.path() / "file", dir.path() / "file" / "below"}) {
        const SaveResult r = save_png(1, 1, px, folder);
        EXPECT_FALSE(r.ok());
        // rfind with position 0 can only match at the start, so this is a prefix test; the
        // system's own text after it varies and is only required to be present.
        EXPECT_EQ(r.error.rfind("Failed to create screenshots dir: ", 0), 0u) << r.error;
        EXPECT_GT(r.error.size(), std::string("Failed to create screenshots dir: ").size()) << "no system text";
    }
}

TEST(PngSaving, ANameThatIsAlwaysTakenEndsWithAnError) {
    // What a folder path cut short by a NUL did: every create-new says "exists".
    class AlwaysTaken final : public SaveFileSystem {
    public:
        int opens = 0;
        // Reporting no error here lets the save get as far as opening a file, the step under test.
        std::optional<std::string> create_directories(const fs::path&) override { return std::nullopt; }
        OpenResult open_new(const fs::path&) override {
            ++opens;
            return {OpenStatus::Exists, -1, {}};
        }
        std::optional<std::string> write(int, const std::uint8_t*, std::size_t) override { return std::nullopt; }
        std::optional<std::string> close(int) override { return std::nullopt; }
        void remove(const fs::path&) override {}
    } fs_;
    const std::vector<std::uint8_t> px(4, 255);
    const SaveResult r = save_png(1, 1, px, "C:\\Shots", fs_, FIXED);
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.error.rfind("Failed to create PNG: no free file name after 1000 attempts", 0), 0u) << r.error;
    // Counts the opens to prove that the search for a name stops exactly at the limit instead of
    // looping forever.
    EXPECT_EQ(fs_.opens, SAVE_NAME_ATTEMPTS);
}

TEST(PngSaving, FailuresGiveTheirTextAndLeaveNoPartialFile) {
    std::vector<std::uint8_t> px(300 * 200 * 4);
    std::mt19937 rng(5);
    for (auto& b : px) b = std::uint8_t(rng());  // noise: the file is as large as the pixels
    struct Case {
        FaultyFileSystem::Fault fault;
        std::size_t budget;
        const char* text;
    } const cases[] = {
        {FaultyFileSystem::Fault::CreateDir, 0, "Failed to create screenshots dir: Access is denied."},
        {FaultyFileSystem::Fault::Open, 0, "Failed to create PNG: Access is denied."},
        // The disk fills up while the image data is written.
        {FaultyFileSystem::Fault::WriteAfter, 1, "Failed to save PNG: There is not enough space on the disk."},
        // Everything but the buffered tail fits: the final flush fails.
        {FaultyFileSystem::Fault::WriteAfter, 0, "Failed to finish PNG: There is not enough space on the disk."},
        {FaultyFileSystem::Fault::Close, 0, "Failed to finish PNG: The network name is no longer available."},
    };
    for (const auto& c : cases) {
        // Each case gets its own empty folder, so anything found in it afterwards was left by that
        // case.
        TempDir dir;
        FaultyFileSystem ffs;
        ffs.fault = c.fault;
        ffs.write_budget = c.budget;
        std::vector<std::uint8_t> whole;
        // Encodes the same pixels in memory first to learn the file size, from which the write
        // budgets are worked out.
        ASSERT_FALSE(encode_png_to(300, 200, px, whole));
        // With more than 24576 bytes, half the file leaves over 12288 bytes unwritten, so the
        // failure falls in the image data and not in the final flush. The two must stay apart
        // because their error texts differ: "Failed to save" against "Failed to finish".
        ASSERT_GT(whole.size(), 3 * 8192u);
        if (c.fault == FaultyFileSystem::Fault::WriteAfter)
            // 1: half the file fits; 0: all but the buffered tail fits, so the final flush fails.
            ffs.write_budget = c.budget ? whole.size() / 2 : whole.size() - 1;
        const SaveResult r = save_png(300, 200, px, dir.path(), ffs, FIXED);
        EXPECT_EQ(r.error, c.text);
        // The folder must be empty whether the save failed before a file existed or after part of
        // it was written.
        EXPECT_TRUE(fs::is_empty(dir.path())) << c.text << ": a partial file was left behind";
    }
}

}  // namespace
}  // namespace zorvek
