/*
 * Drives the real program from outside for end-to-end tests: it starts the executable in a
 * temporary folder tree, finds its windows by process id, sends it input, and reads back the
 * screen, clipboard and files. A Sandbox supplies the folders and environment that a Program is
 * launched with, so it has to outlive the programs using it. What happens in the other process is
 * awaited by polling through wait_until rather than by fixed delays, apart from the short pauses
 * within a drag. TestWindow adds a window with known content on a thread of its own, sharing its
 * painter and key log with the test under a mutex.
 */
#include "driver_win.hpp"

#include <atomic>
#include <fstream>
#include <mutex>
#include <sstream>
#include <utility>

#include "base/dib_win.hpp"

namespace zorvek::e2e {

namespace fs = std::filesystem;

// The condition is tested before the clock, so it runs at least once even with a zero timeout, and
// once more after the last sleep. The steady clock keeps changes of the system time from
// stretching or cutting the wait.
bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        Sleep(15);
    }
}

fs::path exe_dir() {
    wchar_t path[MAX_PATH * 4];
    GetModuleFileNameW(nullptr, path, DWORD(std::size(path)));
    return fs::path(path).parent_path();
}

// ---- sandbox -----------------------------------------------------------------------

Sandbox::Sandbox() {
    static std::atomic<int> counter{0};
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    // Process id, tick count and counter together keep the folders of parallel test processes, and
    // of several sandboxes within one process, apart.
    root_ = fs::path(temp) / (L"zorvek-e2e-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                              std::to_wstring(GetTickCount64()) + L"-" + std::to_wstring(counter++));
    fs::create_directories(appdata());
    fs::create_directories(localappdata());
    fs::create_directories(profile());
    env = {{L"APPDATA", appdata().wstring()},
           {L"LOCALAPPDATA", localappdata().wstring()},
           {L"USERPROFILE", profile().wstring()}};
}

Sandbox::~Sandbox() {
    // The error code form does not throw on a file that is still in use, which would end the
    // process if it happened in a destructor.
    std::error_code ec;
    fs::remove_all(root_, ec);
}

namespace {

// The test's own environment with the sandbox's variables put in.
std::wstring environment_block(const Sandbox& sandbox) {
    std::vector<std::wstring> vars;
    wchar_t* block = GetEnvironmentStringsW();
    // The block is a run of zero-terminated strings closed by an empty one, so each step skips the
    // text and its terminator.
    for (wchar_t* p = block; *p; p += wcslen(p) + 1) vars.emplace_back(p);
    FreeEnvironmentStringsW(block);
    for (const auto& [name, value] : sandbox.env) {
        // Drops an inherited entry before the new one is added, ignoring case as Windows does for
        // variable names. Requiring the equals sign right after the name keeps APPDATA from also
        // removing a longer name that starts the same way.
        std::erase_if(vars, [&](const std::wstring& v) {
            return v.size() > name.size() && v[name.size()] == L'=' &&
                   CompareStringOrdinal(v.c_str(), int(name.size()), name.c_str(), int(name.size()), TRUE) == CSTR_EQUAL;
        });
        // A variable without a value stays removed, so a test can run the program with it unset.
        if (value) vars.push_back(name + L"=" + *value);
    }
    std::wstring out;
    for (const auto& v : vars) {
        out += v;
        out += L'\0';
    }
    // This second zero after the last entry marks the end of the block.
    out += L'\0';
    return out;
}

// Quoting keeps an argument with spaces in one piece, and lets an empty argument still count as
// one.
std::wstring quote(const std::wstring& arg) {
    std::wstring out = L"\"";
    for (wchar_t c : arg) {
        if (c == L'"') out += L'\\';
        out += c;
    }
    return out + L"\"";
}

PROCESS_INFORMATION launch(const fs::path& exe, const Sandbox& sandbox, const std::vector<std::wstring>& args) {
    std::wstring cmd = quote(exe.wstring());
    for (const auto& a : args) cmd += L" " + quote(a);
    std::wstring env = environment_block(sandbox);
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    const fs::path cwd = sandbox.working_dir.empty() ? sandbox.root() : sandbox.working_dir;
    // CreateProcessW may write into the command line, so it gets a mutable buffer. The Unicode
    // flag is required because the environment block is made of wide characters.
    if (!CreateProcessW(exe.c_str(), cmd.data(), nullptr, nullptr, FALSE, CREATE_UNICODE_ENVIRONMENT, env.data(),
                        cwd.c_str(), &si, &pi))
        return PROCESS_INFORMATION{};
    // The thread handle is not needed. The process handle passes to the caller, who must close it.
    CloseHandle(pi.hThread);
    return pi;
}

struct FindData {
    DWORD pid;
    const wchar_t* cls;
    std::wstring title_part;
    HWND found = nullptr;
};

// Returning TRUE goes on to the next window, and FALSE ends the enumeration at the first match.
// The class name must match exactly, while the title needs to contain the given part, and an empty
// part accepts whatever title there is.
BOOL CALLBACK find_proc(HWND window, LPARAM lparam) {
    auto* data = reinterpret_cast<FindData*>(lparam);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    if (pid != data->pid) return TRUE;
    wchar_t cls[256];
    GetClassNameW(window, cls, 256);
    if (wcscmp(cls, data->cls) != 0) return TRUE;
    if (!data->title_part.empty() && window_text(window).find(data->title_part) == std::wstring::npos) return TRUE;
    data->found = window;
    return FALSE;
}

HWND find_process_window(DWORD pid, const wchar_t* cls, const std::wstring& title_part = L"") {
    FindData data{pid, cls, title_part};
    EnumWindows(find_proc, reinterpret_cast<LPARAM>(&data));
    return data.found;
}

}  // namespace

std::wstring window_text(HWND window) {
    wchar_t text[2048];
    const int n = GetWindowTextW(window, text, 2048);
    return std::wstring(text, n > 0 ? n : 0);
}

// ---- program -------------------------------------------------------------------------

Program Program::start(const Sandbox& sandbox, const std::vector<std::wstring>& args) {
    return start_exe(exe_dir() / L"zorvek.exe", sandbox, args);
}

Program Program::start_exe(const fs::path& exe, const Sandbox& sandbox, const std::vector<std::wstring>& args) {
    PROCESS_INFORMATION pi = launch(exe, sandbox, args);
    Program p;
    p.process_ = pi.hProcess;
    p.pid_ = pi.dwProcessId;
    return p;
}

Program::~Program() {
    // A program still running when its test ends, for instance after a failed assertion, is
    // stopped here so that it does not disturb the next one.
    if (process_) {
        if (running()) kill();
        CloseHandle(process_);
    }
}

// The source is left with a null handle, so the process is killed and closed by one owner alone.
Program::Program(Program&& o) noexcept : process_(std::exchange(o.process_, nullptr)), pid_(o.pid_) {}
// Swapping hands the old process to the source object, whose destructor then stops it.
Program& Program::operator=(Program&& o) noexcept {
    std::swap(process_, o.process_);
    std::swap(pid_, o.pid_);
    return *this;
}

// A wait of zero returns at once and times out exactly while the process is alive.
bool Program::running() const { return process_ && WaitForSingleObject(process_, 0) == WAIT_TIMEOUT; }

std::optional<DWORD> Program::wait_exit(std::chrono::milliseconds timeout) {
    // An empty result means that there is no process or that it is still running, so it cannot be
    // mistaken for an exit code.
    if (!process_ || WaitForSingleObject(process_, DWORD(timeout.count())) != WAIT_OBJECT_0) return std::nullopt;
    DWORD code = 0;
    GetExitCodeProcess(process_, &code);
    return code;
}

bool Program::wait_ready(std::chrono::milliseconds timeout) const {
    // The wait also ends when the process exits, so a crash at startup does not use up the
    // timeout. The last check turns that case into false.
    return wait_until([&] { return find_window(L"ZorvekTray") != nullptr || !running(); }, timeout) && running();
}

HWND Program::find_window(const wchar_t* cls, const std::wstring& title_part) const {
    return find_process_window(pid_, cls, title_part);
}

HWND Program::wait_window(const wchar_t* cls, std::chrono::milliseconds timeout) const {
    HWND found = nullptr;
    wait_until([&] { return (found = find_window(cls)) != nullptr; }, timeout);
    return found;
}

std::optional<DWORD> Program::quit() {
    HWND tray = find_window(L"ZorvekTray");
    // Posting returns immediately, so a busy program cannot block the test here. Without a tray
    // window nothing is sent, and the call just waits for an exit.
    if (tray) PostMessageW(tray, WM_COMMAND, 1016 /* Quit */, 0);
    return wait_exit();
}

void Program::kill() {
    if (process_) {
        TerminateProcess(process_, 99);
        // Termination finishes asynchronously, so this waits for the process to be gone before its
        // files are touched. The exit code 99 marks a killed program.
        WaitForSingleObject(process_, 5000);
    }
}

std::optional<DWORD> run_to_exit(const Sandbox& sandbox, const std::vector<std::wstring>& args,
                                 std::chrono::milliseconds timeout) {
    Program p = Program::start(sandbox, args);
    // If the timeout passes, the result is empty and the destructor of the local Program kills the
    // process.
    return p.wait_exit(timeout);
}

// ---- message boxes ---------------------------------------------------------------------

std::optional<MessageBoxInfo> wait_message_box(DWORD pid, std::chrono::milliseconds timeout) {
    HWND box = nullptr;
    // "#32770" is the window class that Windows gives to dialogs, message boxes included.
    if (!wait_until([&] { return (box = find_process_window(pid, L"#32770")) != nullptr; }, timeout))
        return std::nullopt;
    MessageBoxInfo info;
    info.window = box;
    // The message text is the static control with id 0xFFFF; the caption may
    // be set a moment after the box is found.
    wait_until([&] {
        info.caption = window_text(box);
        wchar_t text[4096];
        const UINT n = GetDlgItemTextW(box, 0xFFFF, text, 4096);
        info.text.assign(text, n);
        return n > 0 && !info.caption.empty();
    }, 2000ms);
    // The box is returned even if the two seconds run out, so its caption or text may be empty.
    return info;
}

void dismiss_message_box(const MessageBoxInfo& box) { PostMessageW(box.window, WM_COMMAND, IDOK, 0); }

// ---- input ------------------------------------------------------------------------------

namespace {
void send_key(WORD vk, bool up) {
    INPUT in{};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = vk;
    in.ki.wScan = WORD(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
    in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    switch (vk) {
        case VK_LWIN: case VK_RWIN: case VK_LEFT: case VK_RIGHT: case VK_UP: case VK_DOWN:
        case VK_INSERT: case VK_DELETE: case VK_HOME: case VK_END: case VK_PRIOR: case VK_NEXT:
            // Without this flag these keys would be taken for their twins on the numeric keypad.
            in.ki.dwFlags |= KEYEVENTF_EXTENDEDKEY;
    }
    SendInput(1, &in, sizeof(in));
}
}  // namespace

void key_down(WORD vk) { send_key(vk, false); }
void key_up(WORD vk) { send_key(vk, true); }

void press_keys(std::initializer_list<WORD> vks) {
    for (WORD vk : vks) key_down(vk);
    // Releasing in reverse keeps modifiers held around the main key: Win, Shift, S goes down in
    // that order and comes up as S, Shift, Win.
    for (auto it = std::rbegin(vks); it != std::rend(vks); ++it) key_up(*it);
}

namespace {
// An absolute pointer event on the virtual desktop, optionally with a button.
void send_pointer(int x, int y, DWORD button_flags) {
    // The virtual desktop can start at negative coordinates when a monitor lies left of or above
    // the primary one, so its origin is subtracted first.
    const int vx = GetSystemMetrics(SM_XVIRTUALSCREEN), vy = GetSystemMetrics(SM_YVIRTUALSCREEN);
    const int vw = GetSystemMetrics(SM_CXVIRTUALSCREEN), vh = GetSystemMetrics(SM_CYVIRTUALSCREEN);
    INPUT in{};
    in.type = INPUT_MOUSE;
    // Maps the desktop onto 0 to 65535, with half a unit added for rounding. On a desktop 1920
    // wide starting at 0, x = 0 gives 0.5 and becomes 0, and x = 1919 gives 65535.5 and becomes
    // 65535.
    in.mi.dx = LONG(((x - vx) * 65535.0 + (vw - 1) / 2.0) / (vw - 1));
    in.mi.dy = LONG(((y - vy) * 65535.0 + (vh - 1) / 2.0) / (vh - 1));
    in.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_VIRTUALDESK | button_flags;
    SendInput(1, &in, sizeof(in));
}

DWORD button_flag(bool left, bool down) {
    return left ? (down ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_LEFTUP) : (down ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_RIGHTUP);
}
}  // namespace

void mouse_move(int x, int y) {
    send_pointer(x, y, 0);
    // Wine may round: fall back to the exact position.
    POINT p;
    if (GetCursorPos(&p) && (p.x != x || p.y != y)) SetCursorPos(x, y);
}

// Acts wherever the pointer is now, whereas mouse_button_at moves and clicks in a single event.
void mouse_button(bool left, bool down) {
    INPUT in{};
    in.type = INPUT_MOUSE;
    in.mi.dwFlags = button_flag(left, down);
    SendInput(1, &in, sizeof(in));
}

void mouse_button_at(int x, int y, bool left, bool down) { send_pointer(x, y, button_flag(left, down)); }

void mouse_drag(int x0, int y0, int x1, int y1) {
    mouse_move(x0, y0);
    Sleep(30);
    mouse_button_at(x0, y0, true, true);
    const int steps = 8;
    for (int i = 1; i <= steps; ++i) {
        Sleep(15);
        // Multiplying before dividing makes the last step land exactly on the end point: from 0 to
        // 100 the steps are 12, 25, 37 and so on up to 100. The moves in between let the program
        // see a drag rather than a jump.
        mouse_move(x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps);
    }
    Sleep(30);
    mouse_button_at(x1, y1, true, false);
}

// ---- screen and clipboard ----------------------------------------------------------------

Bitmap grab_screen(const Rect& rect) {
    Bitmap out;
    const int w = rect.right - rect.left, h = rect.bottom - rect.top;
    // An empty or inverted rectangle gives a default Bitmap without pixels.
    if (w <= 0 || h <= 0) return out;
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    HBITMAP bmp = CreateCompatibleBitmap(screen, w, h);
    HGDIOBJ old = SelectObject(mem, bmp);
    BitBlt(mem, 0, 0, w, h, screen, rect.left, rect.top, SRCCOPY);
    // GetDIBits requires that the bitmap is not selected into a device context, so the old object
    // goes back first.
    SelectObject(mem, old);
    BITMAPINFO info = top_down_dib_info(w, h);
    out.pixels.assign(size_t(w) * h * 4, 0);
    GetDIBits(mem, bmp, 0, h, out.pixels.data(), &info, DIB_RGB_COLORS);
    DeleteObject(bmp);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
    // A screen copy carries no meaningful alpha, so the fourth byte of each pixel is made opaque.
    for (size_t i = 3; i < out.pixels.size(); i += 4) out.pixels[i] = 255;
    out.width = w;
    out.height = h;
    out.x = rect.left;
    out.y = rect.top;
    return out;
}

std::optional<Bitmap> clipboard_image() {
    std::optional<Bitmap> out;
    if (!OpenClipboard(nullptr)) return out;
    HANDLE data = GetClipboardData(CF_DIBV5);
    if (!data) data = GetClipboardData(CF_DIB);
    if (data) {
        const auto* header = static_cast<const BITMAPINFOHEADER*>(GlobalLock(data));
        const SIZE_T size = GlobalSize(data);
        // Accepts 32-bit uncompressed images. For other formats, as for a clipboard that cannot be
        // opened, the result stays empty.
        if (header && size >= sizeof(BITMAPINFOHEADER) && header->biBitCount == 32 &&
            (header->biCompression == BI_RGB || header->biCompression == BI_BITFIELDS)) {
            const int w = header->biWidth, h = std::abs(header->biHeight);
            size_t offset = header->biSize;  // a synthesized DIB may have biSize 52
            // With the basic 40-byte header the three colour masks follow it as 12 extra bytes, so
            // the pixels start at 52. Larger headers count the masks in their own size.
            if (header->biCompression == BI_BITFIELDS && header->biSize == sizeof(BITMAPINFOHEADER)) offset += 12;
            const auto* bits = reinterpret_cast<const uint8_t*>(header) + offset;
            // Checks that the block really holds the pixels its header announces before they are
            // read.
            if (offset + size_t(w) * h * 4 <= size) {
                Bitmap b;
                b.width = w;
                b.height = h;
                b.pixels.resize(size_t(w) * h * 4);
                for (int r = 0; r < h; ++r) {
                    // Turns bottom-up images over, so that the result has its top row first: with
                    // h = 3, row 0 is taken from source row 2.
                    const int src_row = header->biHeight > 0 ? h - 1 - r : r;
                    memcpy(b.pixels.data() + size_t(r) * w * 4, bits + size_t(src_row) * w * 4, size_t(w) * 4);
                }
                out = std::move(b);
            }
        }
        if (header) GlobalUnlock(data);
    }
    CloseClipboard();
    return out;
}

// ---- test window --------------------------------------------------------------------------

struct TestWindow::Shared {
    // Guards both fields below, which the window thread and the test thread use.
    std::mutex lock;
    Painter painter;
    std::vector<WORD> keys;
};

TestWindow::TestWindow(const Rect& rect, Painter painter) : shared_(std::make_shared<Shared>()) {
    shared_->painter = std::move(painter);
    // The thread refers to these two locals, so the constructor must not return before done is
    // set. The shared state is captured as a counted copy instead, because it has to last as long
    // as the thread runs.
    std::atomic<HWND> made{nullptr};
    std::atomic<bool> done{false};
    auto shared = shared_;
    thread_ = std::thread([&made, &done, rect, shared] {
        static std::once_flag registered;
        // A window class can be registered once per process, while a test may create several
        // windows.
        std::call_once(registered, [] {
            WNDCLASSW wc{};
            wc.lpfnWndProc = [](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
                auto* s = reinterpret_cast<Shared*>(GetWindowLongPtrW(w, GWLP_USERDATA));
                if (m == WM_NCCREATE) {
                    // Stores the shared state passed at creation with the window. Messages that
                    // arrive earlier find a null pointer, which the painting and key branches
                    // check for.
                    SetWindowLongPtrW(w, GWLP_USERDATA,
                                      reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams));
                } else if (m == WM_PAINT && s) {
                    PAINTSTRUCT ps;
                    HDC dc = BeginPaint(w, &ps);
                    RECT rc;
                    GetClientRect(w, &rc);
                    // The mutex is held while the painter runs and is not recursive, so a painter
                    // must not call set_painter or keys_seen on its own window.
                    std::lock_guard lock(s->lock);
                    if (s->painter) s->painter(dc, rc.right, rc.bottom);
                    EndPaint(w, &ps);
                    return 0;
                } else if ((m == WM_KEYDOWN || m == WM_SYSKEYDOWN || m == WM_KEYUP || m == WM_SYSKEYUP) && s) {
                    std::lock_guard lock(s->lock);
                    // Presses and releases are both logged, so one tap normally leaves two
                    // entries.
                    s->keys.push_back(WORD(wp));
                } else if (m == WM_ERASEBKGND) {
                    // Reports the background as erased, which leaves the painter as the sole
                    // source of what the window shows.
                    return 1;
                }
                return DefWindowProcW(w, m, wp, lp);
            };
            wc.hInstance = GetModuleHandleW(nullptr);
            wc.lpszClassName = L"ZorvekTestWindow";
            wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
            RegisterClassW(&wc);
        });
        HWND w = CreateWindowExW(WS_EX_TOPMOST, L"ZorvekTestWindow", L"Zorvek test window", WS_POPUP | WS_VISIBLE,
                                 rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, nullptr,
                                 nullptr, GetModuleHandleW(nullptr), shared.get());
        // The handle is stored before the flag, so the constructor never reads it too early. The
        // flag is set even if creation failed, which ends the wait with a null window.
        made = w;
        done = true;
        if (!w) return;
        UpdateWindow(w);
        MSG msg;
        // The loop ends on WM_QUIT, which gives 0, and on an error, which gives -1.
        while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    });
    while (!done) Sleep(5);
    window_ = made;
}

TestWindow::~TestWindow() {
    if (window_) {
        DWORD tid = GetWindowThreadProcessId(window_, nullptr);
        // A window can be destroyed only by its own thread, so the close is posted there. The
        // window procedure posts no quit message of its own, so WM_QUIT follows separately to end
        // the loop and let the join return.
        PostMessageW(window_, WM_CLOSE, 0, 0);
        PostThreadMessageW(tid, WM_QUIT, 0, 0);
    }
    if (thread_.joinable()) thread_.join();
}

void TestWindow::set_painter(Painter painter) {
    {
        // The lock must be released before the redraw below, which waits for the window thread to
        // paint. That thread takes the same lock, so holding it here would block both.
        std::lock_guard lock(shared_->lock);
        shared_->painter = std::move(painter);
    }
    RedrawWindow(window_, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
}

std::vector<WORD> TestWindow::keys_seen() const {
    std::lock_guard lock(shared_->lock);
    // The log is copied while locked, so the caller's list does not change as more keys arrive.
    return shared_->keys;
}

void TestWindow::focus() {
    SetForegroundWindow(window_);
    SetFocus(window_);
    // The system may refuse or delay a foreground change, so this waits up to two seconds. The
    // outcome is not reported.
    wait_until([&] { return GetForegroundWindow() == window_; }, 2000ms);
}

// ---- files ---------------------------------------------------------------------------------

namespace {

// A JSON string of plain text (the folder names of the tests).
std::string json_string(const std::wstring& text) {
    std::string out = "\"";
    for (wchar_t c : text) {
        // Backslashes and quotes get a backslash in front, so C:\a is written as C:\\a. Characters
        // are cut to one byte, which limits the text to ASCII.
        if (c == L'\\' || c == L'"') out += '\\';
        out += char(c);
    }
    return out + "\"";
}

}  // namespace

void write_config(const Sandbox& sandbox, const char* mode, uint32_t modifiers, uint32_t key,
                  const fs::path& screenshots) {
    write_file(sandbox.config_file(), std::string("{\n  \"capture_mode\": \"") + mode +
                                          "\",\n  \"hotkey_modifiers\": " + std::to_string(modifiers) +
                                          ",\n  \"hotkey_key\": " + std::to_string(key) +
                                          ",\n  \"screenshots_dir\": " + json_string(screenshots.wstring()) + "\n}");
}

std::vector<fs::path> files_matching(const fs::path& folder, const std::wstring& prefix, const std::wstring& extension) {
    std::vector<fs::path> out;
    std::error_code ec;
    // With the error code form a missing folder gives an empty list instead of an exception.
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        const std::wstring name = entry.path().filename().wstring();
        // The extension includes its dot and is compared with case. The order of the results is
        // whatever the file system returns.
        if (name.starts_with(prefix) && entry.path().extension().wstring() == extension) out.push_back(entry.path());
    }
    return out;
}

std::string read_file(const fs::path& path) {
    // Binary mode keeps line endings and image bytes as they are. A file that cannot be opened
    // reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void write_file(const fs::path& path, const std::string& bytes) {
    // Missing parent folders are created first, because opening the stream would not do so.
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

}  // namespace zorvek::e2e
