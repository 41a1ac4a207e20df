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

#include "base/bitmap.hpp"
#include "base/channel.hpp"
#include "shell/config.hpp"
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

// Saves the settings of `state` to its config.json through the save writer:
// the main thread never waits for the disk, nor for another program that
// holds the file open.
void save_app_config(const AppState& state);

// The main loop's own message ids (handled by id, whatever window they reach).
bool is_main_loop_message(UINT message);

// The window that carries the main loop's messages: the instance window,
// set once by start-up (tests may set a window of their own).
void set_main_message_window(HWND window);
HWND main_message_window();

// Posts one of the main loop's messages to the main message window. Its
// procedure hands it to the main loop's handlers whichever message loop runs
// (ours, MessageBoxW's, TrackPopupMenuEx's, DoDragDrop's), so nothing is lost
// while a system modal loop runs. Any thread; false when the post failed.
bool post_main_message(UINT message, WPARAM wparam = 0, LPARAM lparam = 0);

// Runs the handler of one main-loop message now, or holds it while no state
// is bound or another main-loop handler is running (a handler's error box must
// not start a second handler under it); held messages run as soon as the
// outermost handler returns, or at the main loop's next turn.
void deliver_main_message(const MSG& msg);
// The same, for a window procedure that received one of the main loop's ids.
void deliver_main_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// Binds the state the main loop's handlers work on, for its lifetime.
class MainLoopBinding {
public:
    explicit MainLoopBinding(AppState& state);
    ~MainLoopBinding();
    MainLoopBinding(const MainLoopBinding&) = delete;
    MainLoopBinding& operator=(const MainLoopBinding&) = delete;
};

// Runs every held main-loop message, oldest first, when a state is bound and
// no handler runs.
void run_held_main_messages();

// TranslateMessage and DispatchMessageW, then the main loop's handler for a
// main-loop id that no window procedure delivered (a thread message, or one
// posted to another window of the thread).
void dispatch_main_thread_message(const MSG& msg);

// Nested modal loops of our own (dialogs) call this for each message they
// take instead of dispatching it themselves. Returns false for WM_QUIT, which
// it posts again; the modal loop must end.
bool dispatch_modal_message(const MSG& msg);

// The messages held for the main loop, oldest first, taken out of the hold.
std::vector<MSG> take_held_messages();

// Clears hotkey_armed for a modal loop and restores it when the last one
// ends, unless a snip runs.
class ModalScope {
public:
    explicit ModalScope(const AppState& state);
    ~ModalScope();
    ModalScope(const ModalScope&) = delete;
    ModalScope& operator=(const ModalScope&) = delete;

private:
    const AppState& state_;
};

// Arms the hotkey unless a snip runs or a modal loop is open.
void rearm_hotkey(const AppState& state);

// "Zorvek could not start: <system text> (0xHRESULT)".
std::wstring system_error_text(DWORD error);
std::wstring hresult_error_text(HRESULT hr);
// "<system text> (os error N)", the reason of a failed thread start.
std::wstring os_error_reason(DWORD error);

// Names a thread for debuggers (SetThreadDescription, where the system has it).
void set_thread_name(std::thread& thread, const wchar_t* name);

// The command line after the program path.
std::vector<std::wstring> launch_arguments();

// The entry point's body: start-up, the main loop, the ending. Returns 0
// where no thread of its own was started yet (a start handed to the first
// instance, an early start-up failure); every later ending goes through
// end_process_now.
int app_main();

// Ends the process at once with exit code 0, whatever its threads are doing.
// ExitProcess would first kill the other threads wherever they stand and
// then run every loaded DLL's detach code; a thread killed while it held a
// lock (the process heap's, while the OCR sessions are being built) leaves
// that code waiting for ever, with the single-instance mutex held. Nothing
// is torn down or flushed here: the logs are written straight to their files
// and stderr is flushed after each line, so nothing waits in a buffer. A save
// the save writer has not landed yet is written to save.log, not waited for.
[[noreturn]] void end_process_now();

// The handler of one main-loop message (by its id), exposed for tests;
// everything else reaches it through deliver_main_message.
void handle_main_message(AppState& state, const MSG& msg);

// Main loop step: the toast clicks, which post no message.
void drain_toast_activations(AppState& state);

}  // namespace zorvek
