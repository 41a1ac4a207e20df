// The main thread's state, the program's message ids and the process-wide
// values the start-up sequence publishes.
#pragma once
#include <windows.h>

#include <array>
#include <atomic>
#include <chrono>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bitmap.hpp"
#include "channel.hpp"
#include "config.hpp"
#include "install_gate.hpp"

namespace zorvek {

// Message ids. Several are posted as thread messages to the main thread.
inline constexpr UINT WM_OVERLAY_DONE = WM_USER + 1;
inline constexpr UINT WM_OVERLAY_CANCEL = WM_USER + 2;
inline constexpr UINT WM_HOTKEY_ASSIGN = WM_USER + 10;
inline constexpr UINT WM_HOTKEY_CANCEL = WM_USER + 11;
inline constexpr UINT WM_EDITOR_CLOSED = WM_USER + 20;
inline constexpr UINT WM_EDITOR_SET_LAYOUT = WM_USER + 21;
inline constexpr UINT WM_GALLERY_SHOW = WM_USER + 30;
inline constexpr UINT WM_GALLERY_CLOSED = WM_USER + 31;
inline constexpr UINT WM_GALLERY_OPEN_ITEM = WM_USER + 32;
inline constexpr UINT WM_SEARCH_SUBMIT = WM_USER + 40;
inline constexpr UINT WM_SEARCH_CANCEL = WM_USER + 41;
inline constexpr UINT WM_EDITOR_OCR_RESULT = WM_USER + 40;
inline constexpr UINT WM_CAPTURE_READY = WM_APP + 1;
inline constexpr UINT WM_HOTKEY_PRESSED = WM_APP + 2;
inline constexpr UINT WM_OVERLAY_KEY = WM_APP + 3;
inline constexpr UINT WM_FORWARDED_ARGS = WM_APP + 0x32;

inline constexpr int NEW_SNIP_DELAY_MS = 220;
inline constexpr int HOTKEY_START_TIMEOUT_SECS = 5;

// Written once by start-up before any thread that reads it exists.
extern DWORD main_thread_id;
extern ULONG_PTR gdiplus_token;
// The hotkey may start a capture; relaxed, main thread writes, hook reads.
extern std::atomic<bool> hotkey_armed;
// The update thread may check; follows Config::auto_update.
extern std::atomic<bool> auto_update_enabled;

struct TrayMenu;  // tray_win.hpp
// Releases the menu items and removes the icon; defined by the tray module.
struct TrayMenuDeleter {
    void operator()(TrayMenu* tray) const;
};
using TrayMenuPtr = std::unique_ptr<TrayMenu, TrayMenuDeleter>;

// The main thread's state; only the main thread touches it.
struct AppState {
    AppState();
    ~AppState();
    AppState(const AppState&) = delete;
    AppState& operator=(const AppState&) = delete;

    HWND overlay_window = nullptr;
    HWND editor_window = nullptr;
    std::optional<Receiver<ReadyInstaller>> update_receiver;
    Config config;
    std::deque<std::filesystem::path> pending_editor_paths;
    std::optional<PendingInstall> pending_install;
    std::optional<std::chrono::steady_clock::time_point> new_snip_deadline;
    TrayMenuPtr tray_menu;
    std::optional<Bitmap> snip_bitmap;
    std::optional<Bitmap> last_capture;
    DWORD main_thread_id = 0;
    bool snip_active = false;
    std::filesystem::path config_file;  // where save_app_config writes
};

// Saves the settings of `state` to its config.json; callers drop the error.
std::optional<std::string> save_app_config(const AppState& state);

// Nested modal loops (dialogs, message boxes driven by hand) call this for
// each message they take: it dispatches it and holds the main loop's thread
// messages for the main loop's next turn, so none is lost while a dialog is
// open. Returns false for WM_QUIT, which it posts again; the modal loop must end.
bool dispatch_modal_message(const MSG& msg);

// The messages dispatch_modal_message held, oldest first; the main loop
// takes them at the start of each turn.
std::vector<MSG> take_held_messages();

// Clears hotkey_armed for a modal loop and restores it afterwards unless a snip runs.
class ModalScope {
public:
    explicit ModalScope(const AppState& state);
    ~ModalScope();
    ModalScope(const ModalScope&) = delete;
    ModalScope& operator=(const ModalScope&) = delete;

private:
    const AppState& state_;
};

// "Zorvek could not start: <system text> (0xHRESULT)".
std::wstring system_error_text(DWORD error);
std::wstring hresult_error_text(HRESULT hr);

// Names a thread for debuggers (SetThreadDescription, where the system has it).
void set_thread_name(std::thread& thread, const wchar_t* name);

// The command line after the program path.
std::vector<std::wstring> launch_arguments();

// The entry point's body: start-up, the main loop, the ending. Returns 0.
int app_main();

// One turn's worth of main-loop handling, exposed for nested loops and tests.
void handle_main_message(AppState& state, const MSG& msg);

}  // namespace zorvek
