// Drives the real zorvek.exe for end-to-end tests: isolated settings
// folders, launch and quit, real keyboard and mouse input, windows, message
// boxes, files and the clipboard, each wait bounded by a time-out.
#pragma once
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/bitmap.hpp"

namespace zorvek::e2e {

using namespace std::chrono_literals;

// Polls `done` until it holds or `timeout` passes.
bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds timeout = 5000ms);

// The folder of the test executable (zorvek.exe lies beside it).
std::filesystem::path exe_dir();

// A fresh folder holding AppData\Roaming, AppData\Local and a profile.
class Sandbox {
public:
    Sandbox();
    ~Sandbox();
    Sandbox(const Sandbox&) = delete;
    Sandbox& operator=(const Sandbox&) = delete;

    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path appdata() const { return root_ / L"Roaming"; }
    std::filesystem::path localappdata() const { return root_ / L"Local"; }
    std::filesystem::path profile() const { return root_ / L"Profile"; }
    std::filesystem::path config_file() const { return appdata() / L"Zorvek" / L"config.json"; }
    std::filesystem::path screenshots() const { return profile() / L"Pictures" / L"Zorvek"; }

    // Environment variables for the program; a null value removes one.
    std::vector<std::pair<std::wstring, std::optional<std::wstring>>> env;
    // The folder the program starts in; the sandbox's root when empty.
    std::filesystem::path working_dir;

private:
    std::filesystem::path root_;
};

// One run of zorvek.exe.
class Program {
public:
    Program() = default;
    ~Program();  // stops the process if the test did not
    Program(Program&&) noexcept;
    Program& operator=(Program&&) noexcept;
    Program(const Program&) = delete;

    static Program start(const Sandbox& sandbox, const std::vector<std::wstring>& args = {});
    // Starts another copy of the program, for instance one placed as if installed.
    static Program start_exe(const std::filesystem::path& exe, const Sandbox& sandbox,
                             const std::vector<std::wstring>& args = {});

    DWORD pid() const { return pid_; }
    bool running() const;
    // Waits for the process to end; none on time-out.
    std::optional<DWORD> wait_exit(std::chrono::milliseconds timeout = 10000ms);
    // Waits until start-up has reached the main loop (the tray window exists).
    bool wait_ready(std::chrono::milliseconds timeout = 10000ms) const;
    // A top-level window of this process with that class (and title part).
    HWND find_window(const wchar_t* cls, const std::wstring& title_part = L"") const;
    HWND wait_window(const wchar_t* cls, std::chrono::milliseconds timeout = 5000ms) const;
    // Sends the tray's Quit command and waits for the exit code.
    std::optional<DWORD> quit();
    void kill();

private:
    HANDLE process_ = nullptr;
    DWORD pid_ = 0;
};

// Runs zorvek.exe to its end (for second instances); none on time-out.
std::optional<DWORD> run_to_exit(const Sandbox& sandbox, const std::vector<std::wstring>& args,
                                 std::chrono::milliseconds timeout = 10000ms);

// A message box of process `pid`: its caption and text.
struct MessageBoxInfo {
    HWND window = nullptr;
    std::wstring caption;
    std::wstring text;
};
std::optional<MessageBoxInfo> wait_message_box(DWORD pid, std::chrono::milliseconds timeout = 5000ms);
void dismiss_message_box(const MessageBoxInfo& box);

std::wstring window_text(HWND window);

// Input.
void key_down(WORD vk);
void key_up(WORD vk);
// Presses the keys in order and releases them in reverse.
void press_keys(std::initializer_list<WORD> vks);
void mouse_move(int x, int y);
void mouse_button(bool left, bool down);
// A button event that carries its own position, so it cannot be taken at
// the position of a move sent after it.
void mouse_button_at(int x, int y, bool left, bool down);
void mouse_drag(int x0, int y0, int x1, int y1);

// Screen and clipboard.
Bitmap grab_screen(const Rect& rect);
std::optional<Bitmap> clipboard_image();

// A topmost window owned by the test, filled with a paint callback, on a
// thread of its own; it records the keys it receives.
class TestWindow {
public:
    using Painter = std::function<void(HDC, int width, int height)>;
    TestWindow(const Rect& rect, Painter painter);
    ~TestWindow();
    TestWindow(const TestWindow&) = delete;
    TestWindow& operator=(const TestWindow&) = delete;

    HWND hwnd() const { return window_; }
    void set_painter(Painter painter);  // repaints at once
    std::vector<WORD> keys_seen() const;
    void focus();

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
    std::thread thread_;
    HWND window_ = nullptr;
};

// Files.
// Writes config.json with the four settings a file must hold.
void write_config(const Sandbox& sandbox, const char* mode, uint32_t modifiers, uint32_t key,
                  const std::filesystem::path& screenshots);
std::vector<std::filesystem::path> files_matching(const std::filesystem::path& folder, const std::wstring& prefix,
                                                  const std::wstring& extension);
std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const std::string& bytes);

}  // namespace zorvek::e2e
