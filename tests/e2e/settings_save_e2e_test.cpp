// Settings changed while another program holds config.json open, as editors,
// backup and sync tools and virus scanners do for a moment: the program keeps
// answering, the change lands once the file is let go, and no temporary file
// is left; a change still waiting when the program quits is logged.
#include <windows.h>

#include <gtest/gtest.h>

#include "base/handles_win.hpp"
#include "capture/save.hpp"
#include "driver_win.hpp"
#include "tray_menu_driver_win.hpp"

namespace zorvek::e2e {
namespace {

namespace fs = std::filesystem;

constexpr const wchar_t* EDITOR = L"ZorvekEditor";
constexpr auto HOLD = 3000ms;
// From the change to the file holding it, the hold included.
constexpr auto LANDED_WITHIN = 8000ms;
// The longest the program may leave a message unanswered.
constexpr UINT ANSWER_WITHIN_MS = 1000;

// Another program's handle on the file: read access without delete sharing.
class Reader {
public:
    explicit Reader(const fs::path& path)
        : file_(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr)) {}

    bool open() const { return static_cast<bool>(file_); }
    void release() { file_.reset(); }
    // What the file holds, read through this handle.
    std::string contents() const {
        std::string out;
        SetFilePointer(file_.get(), 0, nullptr, FILE_BEGIN);
        char block[4096];
        DWORD n = 0;
        while (ReadFile(file_.get(), block, sizeof block, &n, nullptr) && n > 0) out.append(block, n);
        return out;
    }

private:
    UniqueFile file_;
};

class SettingsSave : public ::testing::Test {
protected:
    void start(const std::vector<std::wstring>& args) {
        // An editor width out of range, which closing the editor writes back clamped.
        write_file(sandbox_.config_file(),
                   "{\n  \"capture_mode\": \"SelectArea\",\n  \"hotkey_modifiers\": 12,\n  \"hotkey_key\": 83,\n"
                   "  \"screenshots_dir\": \"C:\\\\Zorvek\",\n  \"editor_width\": 45\n}");
        mouse_move(200, 200);
        program_ = Program::start(sandbox_, args);
        ASSERT_TRUE(program_.wait_ready());
        // The start-up stamp has landed, so nothing else is on its way to the file.
        ASSERT_TRUE(wait_until([&] { return saved().find("\"last_version\"") != std::string::npos; })) << saved();
    }
    void TearDown() override {
        if (program_.running()) {
            EXPECT_EQ(program_.quit(), std::optional<DWORD>(0));
        }
    }
    std::string saved() const { return read_file(sandbox_.config_file()); }
    fs::path temp_file() const { return fs::path(sandbox_.config_file()).concat(L".tmp"); }

    // Holds the file from just before `change` until HOLD after it, checking
    // meanwhile that the program answers; then waits for `expected` to land.
    void change_while_held(const std::function<void()>& change, const std::string& expected) {
        Reader reader(sandbox_.config_file());
        ASSERT_TRUE(reader.open());
        const std::string before = reader.contents();
        const auto changed = std::chrono::steady_clock::now();
        change();
        const HWND instance = program_.find_window(L"ZorvekInstance");
        ASSERT_NE(instance, nullptr);
        while (std::chrono::steady_clock::now() < changed + HOLD) {
            DWORD_PTR result = 0;
            ASSERT_TRUE(SendMessageTimeoutW(instance, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, ANSWER_WITHIN_MS, &result))
                << "the program answered no message for " << ANSWER_WITHIN_MS << " ms while the file was held";
            Sleep(50);
        }
        EXPECT_EQ(reader.contents(), before) << "the held file changed: the hold blocked nothing";
        reader.release();
        const auto left = LANDED_WITHIN - std::chrono::duration_cast<std::chrono::milliseconds>(
                                              std::chrono::steady_clock::now() - changed);
        EXPECT_TRUE(wait_until([&] { return saved().find(expected) != std::string::npos; }, left))
            << expected << " did not reach the file within " << LANDED_WITHIN.count() << " ms of the change:\n"
            << saved();
        EXPECT_NE(saved().find("\"last_version\""), std::string::npos) << "not a whole file:\n" << saved();
        EXPECT_FALSE(fs::exists(temp_file())) << "a temporary file outlived its save";
    }

    Sandbox sandbox_;
    Program program_;
};

TEST_F(SettingsSave, ChangesMadeWhileAnotherProgramHoldsTheFileLandWhenItLetsGo) {
    std::vector<std::uint8_t> rgba(64 * 64 * 4, 200), png;
    ASSERT_FALSE(encode_png_to(64, 64, rgba, png));
    const fs::path image = sandbox_.root() / L"shot.png";
    write_file(image, std::string(png.begin(), png.end()));
    start({L"--edit", image.wstring()});
    const HWND editor = program_.wait_window(EDITOR, 10000ms);
    ASSERT_NE(editor, nullptr);

    change_while_held([&] { PostMessageW(editor, WM_CLOSE, 0, 0); }, "\"editor_width\": 30");
    EXPECT_TRUE(wait_until([&] { return program_.find_window(EDITOR) == nullptr; }));
    change_while_held([&] { ASSERT_TRUE(choose_tray_item(program_, TrayItem::FullScreenSnip)); },
                      "\"capture_mode\": \"FullScreen\"");
    EXPECT_NE(saved().find("\"editor_width\": 30"), std::string::npos) << "the later save lost the earlier change";
}

TEST_F(SettingsSave, QuitWhileTheFileIsHeldEndsAtOnceAndLogsTheChangeThatDidNotLand) {
    start({L"--background"});
    Reader reader(sandbox_.config_file());
    ASSERT_TRUE(reader.open());
    const std::string before = reader.contents();
    ASSERT_TRUE(choose_tray_item(program_, TrayItem::HybridSnip));
    Sleep(300);  // long enough for a few blocked attempts
    EXPECT_EQ(program_.quit(), std::optional<DWORD>(0));
    reader.release();
    EXPECT_EQ(saved(), before) << "the file is the old one, whole";
    const std::string log = read_file(sandbox_.appdata() / L"Zorvek" / L"save.log");
    EXPECT_NE(log.find("] Zorvek quit before "), std::string::npos) << log;
    EXPECT_NE(log.find("config.json could be saved"), std::string::npos) << log;
}

}  // namespace
}  // namespace zorvek::e2e
