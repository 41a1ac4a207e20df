/*
 * Replaces a small file through a file system that can be told to fail, then looks at the real
 * directory. After a failure the old text must still be there, and in each case the temporary file
 * beside it must be gone.
 */
#include "base/file_io.hpp"

#include <gtest/gtest.h>

#include "faulty_file_system.hpp"
#include "test_files.hpp"

namespace zorvek {
namespace {

namespace fs = std::filesystem;

TEST(ReplaceFile, TheFileIsAlwaysWholeAndNoTemporaryFileOutlivesTheWrite) {
    struct Case {
        const char* what;
        FaultyFileSystem::Fault fault;
        std::optional<ReplaceFailure> failure;
        const char* left;  // what the file holds afterwards
    };
    const Case cases[] = {
        {"a write that lands", FaultyFileSystem::Fault::None, std::nullopt, "new"},
        {"another program holds the file open", FaultyFileSystem::Fault::MoveInUse,
         ReplaceFailure{"Access is denied.", true}, "old"},
        {"the disk is full", FaultyFileSystem::Fault::WriteAfter,
         ReplaceFailure{"There is not enough space on the disk.", false}, "old"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const fs::path path = dir.path() / "config.json";
        write_text(path, "old");
        FaultyFileSystem files;
        files.fault = c.fault;
        // Compares the whole outcome: no value on success, otherwise the message together with its
        // flag, which is true only for the file in use.
        EXPECT_EQ(replace_file_contents(path, "new", files), c.failure) << c.what;
        EXPECT_EQ(read_text(path), c.left) << c.what;
        // Concat changes the path it is called on, hence the copy; the name checked is
        // config.json.tmp.
        EXPECT_FALSE(fs::exists(fs::path(path).concat(".tmp"))) << c.what;
    }
}

}  // namespace
}  // namespace zorvek
