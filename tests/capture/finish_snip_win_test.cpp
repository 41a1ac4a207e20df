// Finishing a snip whose PNG cannot be saved: the snip still reaches the
// clipboard, the clipboard-only toast shows and everything after it happens.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <filesystem>
#include <fstream>

#include "shell/app_win.hpp"
#include "capture/snip_win.hpp"
#include "test_files.hpp"
#include "shell/toast_win.hpp"
#include "shell/tray_win.hpp"

namespace zorvek {
namespace {

namespace fs = std::filesystem;

// Takes the place of the system's toasts: it keeps the rendered XML and returns no error, so the
// caller goes on as if the toast had been shown.
struct RecordingSender : ToastSender {
    std::vector<std::string> xml;
    std::optional<ToastError> show(const ToastHandlers&, const ToastContent& content) override {
        xml.push_back(render_toast_xml(content));
        return std::nullopt;
    }
};

// Runs `body` with standard error going to a file; what it wrote.
std::string standard_error_of(const fs::path& file, const std::function<void()>& body) {
    // Text already buffered belongs to the old target, so it is flushed before descriptor 2 is
    // redirected, and again before it is put back.
    std::fflush(stderr);
    // A second descriptor for the old standard error, the only way back once 2 has been pointed at
    // the file.
    const int saved = _dup(2);
    // Binary mode keeps a line end as the single character that was written.
    const int fd = _wopen(file.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, _S_IREAD | _S_IWRITE);
    _dup2(fd, 2);
    body();
    std::fflush(stderr);
    _dup2(saved, 2);
    _close(fd);
    _close(saved);
    return read_text(file);
}

TEST(FinishSnip, AFolderThatCannotTakeThePngStillCopiesToastsAndRemembersTheSnip) {
    TempDir dir;
    // Moves the program's data folder into the temporary directory; the toast log is read from
    // there further down.
    _wputenv_s(L"APPDATA", dir.path().c_str());
    RecordingSender sender;
    set_toast_sender(&sender);

    AppState state;
    // The screenshots folder is set to a path that is an ordinary file, so creating the directory
    // must fail.
    state.config.screenshots_dir = path_to_utf8(dir.path() / "a-file");
    write_text(dir.path() / "a-file", "x");
    state.tray_menu = build_tray(state.config);
    ASSERT_TRUE(state.tray_menu);
    // The item has to start disabled, or finding it enabled at the end would prove nothing.
    ASSERT_FALSE(tray_item_enabled(*state.tray_menu, TrayItem::EditLastScreenshot));

    // 3 x 2 pixels of 4 bytes each, 24 bytes in all.
    Bitmap snip{std::vector<uint8_t>(3 * 2 * 4, 0x80), 3, 2, 40, 50};
    const std::string err = standard_error_of(dir.path() / "stderr.txt", [&] { finish_snip(state, snip); });

    EXPECT_TRUE(err.starts_with("Save error: Failed to create screenshots dir: ")) << err;
    EXPECT_EQ(err.back(), '\n');
    ASSERT_EQ(sender.xml.size(), 1u);
    EXPECT_EQ(sender.xml[0], render_toast_xml(clipboard_toast_content()));
    std::ifstream log(dir.path() / "Zorvek" / "toast.log");
    std::vector<std::string> lines;
    // Cuts the first 26 characters off each line so that only the message is compared.
    for (std::string line; std::getline(log, line);) lines.push_back(line.substr(26));
    EXPECT_EQ(lines, (std::vector<std::string>{"submit clipboard-only", "submit clipboard-only ok"}));
    EXPECT_EQ(read_text(dir.path() / "a-file"), "x");

    ASSERT_TRUE(state.last_capture);
    EXPECT_EQ(state.last_capture->width, 3u);
    EXPECT_EQ(state.last_capture->pixels, snip.pixels);
    EXPECT_TRUE(tray_item_enabled(*state.tray_menu, TrayItem::EditLastScreenshot));
    ASSERT_TRUE(OpenClipboard(nullptr));
    // The handle still belongs to the clipboard, so it is locked for reading and unlocked but
    // never freed.
    HANDLE data = GetClipboardData(CF_DIBV5);
    const auto* header = data ? static_cast<const BITMAPV5HEADER*>(GlobalLock(data)) : nullptr;
    ASSERT_NE(header, nullptr) << "no image on the clipboard";
    EXPECT_EQ(header->bV5Width, 3);
    // A DIB's height is negative when its rows run top-down, so only the size is compared.
    EXPECT_EQ(std::abs(header->bV5Height), 2);
    GlobalUnlock(data);
    CloseClipboard();

    // The sender is a local object, so the global pointer to it is cleared before it goes out of
    // scope.
    set_toast_sender(nullptr);
}

}  // namespace
}  // namespace zorvek
