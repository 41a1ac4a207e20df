// The running version is the project version of the build: a second, stale
// copy would make a release look newer than itself forever, and the update
// check would install it again and again.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <string>

#include "shell/config.hpp"

namespace zorvek {
namespace {

TEST(Version, RunningVersionIsTheProjectVersion) {
    std::ifstream in(ZORVEK_SOURCE_DIR "/CMakeLists.txt");
    ASSERT_TRUE(in) << ZORVEK_SOURCE_DIR "/CMakeLists.txt";
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::smatch project;
    ASSERT_TRUE(std::regex_search(text, project, std::regex(R"(project\(Zorvek\s+VERSION\s+([^\s)]+))")));
    EXPECT_EQ(std::string(APP_VERSION), project[1].str());
}

}  // namespace
}  // namespace zorvek
