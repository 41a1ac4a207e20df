/*
 * Checks the updates folder on real files in temporary directories: how its paths are built, which
 * files clean-up removes, and how its log is limited and formatted. Most tests write a set of
 * files, call one function and compare what is left. Clean-up here goes by extension and file
 * type, not by the program's name.
 */
#include "update_files.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "test_files.hpp"

namespace zorvek {
namespace {

namespace fs = std::filesystem;

// Sorted because directory_iterator gives no fixed order. Folders are listed as well as files.
std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(UpdatesFolder, PlaceAndNames) {
    EXPECT_EQ(updates_dir(std::string("L")), fs::path("L") / "Zorvek" / "updates");
    // Without a local folder the path becomes relative to the current directory.
    EXPECT_EQ(updates_dir(std::nullopt), fs::path(".") / "Zorvek" / "updates");
    EXPECT_EQ(installer_file_name("1.2.3"), "Zorvek-Setup-1.2.3.exe");
    // The .exe extension is replaced, not extended.
    EXPECT_EQ(partial_path(fs::path("u") / installer_file_name("1.2.3")), fs::path("u") / "Zorvek-Setup-1.2.3.partial");
}

TEST(UpdatesFolder, RemovingStaleInstallersKeepsTheOneAskedFor) {
    TempDir dir;
    for (const char* name : {"Zorvek-Setup-1.0.1.exe", "Zorvek-Setup-1.0.2.exe", "Zorvek-Setup-1.0.2.partial", "other.exe",
                             ".exe", "setup.log", "update.log", "A.EXE", "b.exe.bak", "c.Partial"})
        write_text(dir.path() / name, "x");
    fs::create_directories(dir.path() / "folder.exe");
    // The kept path is compared component by component, so it may be spelled
    // with other separators than the listing's.
    const fs::path keep = fs::path(dir.path().string() + "/Zorvek-Setup-1.0.1.exe");
    remove_stale_installers(dir.path(), keep);
    // other.exe goes although it is not a Zorvek installer. ".exe" stays because std::filesystem
    // treats a name that only starts with a dot as having no extension. A.EXE and c.Partial stay
    // because case counts, and folder.exe because it is a folder.
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{".exe", "A.EXE", "Zorvek-Setup-1.0.1.exe", "b.exe.bak",
                                                              "c.Partial", "folder.exe", "setup.log", "update.log"}));
    remove_stale_installers(dir.path(), std::nullopt);
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{".exe", "A.EXE", "b.exe.bak", "c.Partial", "folder.exe",
                                                              "setup.log", "update.log"}));
    remove_stale_installers(dir.path() / "missing", std::nullopt);  // nothing to list, nothing happens
}

TEST(UpdateLog, RestartsOnlyOnceLargerThanTheLimit) {
    TempDir dir;
    const fs::path folder = dir.path() / "Zorvek" / "updates";
    const fs::path log = prepare_update_log(folder);  // creates the folder
    EXPECT_EQ(log, folder / "update.log");
    EXPECT_TRUE(fs::is_directory(folder));

    write_text(log, std::string(UPDATE_LOG_MAX_BYTES, 'a'));
    prepare_update_log(folder);
    EXPECT_EQ(fs::file_size(log), UPDATE_LOG_MAX_BYTES) << "exactly the limit stays";
    write_text(log, std::string(UPDATE_LOG_MAX_BYTES + 1, 'a'));
    prepare_update_log(folder);
    // The oversized file is removed, not emptied; it is absent until something is written again.
    EXPECT_FALSE(fs::exists(log)) << "one byte more starts afresh";
}

TEST(UpdateLog, LineIsLocalTimeBlankMessageLineFeed) {
    const std::string line = update_log_line("1.0.1 is ready to install");
    const std::string shape = "####-##-## ##:##:## 1.0.1 is ready to install\n";
    // Fatal on a mismatch, because the loop indexes line by the length of shape. A # stands for a
    // digit, and other characters must match exactly.
    ASSERT_EQ(line.size(), shape.size()) << line;
    for (size_t i = 0; i < shape.size(); ++i)
        EXPECT_TRUE(shape[i] == '#' ? std::isdigit(static_cast<unsigned char>(line[i])) != 0 : line[i] == shape[i]) << line;
}

}  // namespace
}  // namespace zorvek
