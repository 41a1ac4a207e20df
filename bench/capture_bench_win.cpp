// Times the hotkey road under Wine the way the program takes it: the key press
// through the hook, the listener thread and the capture worker to its
// WM_CAPTURE_READY on the main message window (PreGrab ready), then that
// message's dispatch by the main loop's dispatcher (crop, clipboard, PNG
// written), beside one bare BitBlt + GetDIBits grab of the same screen.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>
#include <vector>

#include "shell/app_win.hpp"
#include "capture/capture_win.hpp"
#include "base/dib_win.hpp"
#include "shell/hotkey_win.hpp"
#include "shell/instance_win.hpp"
#include "capture/snip_win.hpp"

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

size_t png_count(const std::filesystem::path& folder) {
    std::error_code ec;
    size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
        if (entry.path().extension() == ".png") ++count;
    return count;
}

// The goals the figures are held to, as multiples of the bare grab.
constexpr double PRE_GRAB_GOAL = 1.2;
constexpr double PNG_GOAL = 1.5;

void send_key(WORD vk, bool up) {
    INPUT in{};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = vk;
    in.ki.wScan = WORD(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
    in.ki.dwFlags = (up ? KEYEVENTF_KEYUP : 0) | (vk == VK_LWIN ? KEYEVENTF_EXTENDEDKEY : 0);
    SendInput(1, &in, sizeof in);
}

// The reference: one grab of the virtual screen and nothing else.
double bare_grab_ms() {
    const int x = GetSystemMetrics(SM_XVIRTUALSCREEN), y = GetSystemMetrics(SM_YVIRTUALSCREEN);
    const int w = GetSystemMetrics(SM_CXVIRTUALSCREEN), h = GetSystemMetrics(SM_CYVIRTUALSCREEN);
    const auto t0 = Clock::now();
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, w, h);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, w, h, screen, x, y, SRCCOPY);
    SelectObject(memory, old);
    std::vector<uint8_t> pixels(size_t(w) * h * 4);
    BITMAPINFO info = zorvek::top_down_dib_info(w, h);
    GetDIBits(memory, bitmap, 0, UINT(h), pixels.data(), &info, DIB_RGB_COLORS);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return ms_since(t0);
}

}  // namespace

int main(int argc, char** argv) {
    using namespace zorvek;
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    MSG msg;
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
    main_thread_id = GetCurrentThreadId();
    // The capture worker posts to the main message window, the program's instance window.
    const HWND window = create_instance_window();
    if (!window) {
        std::fprintf(stderr, "snip bench: the main message window could not be made (error %lu)\n", GetLastError());
        return 1;
    }
    set_main_message_window(window);

    auto [report_tx, report_rx] = make_channel<HotkeyStartReport>();
    auto [request_tx, request_rx] = make_channel<CaptureRequest>(1);
    std::thread(capture_worker_main, std::move(request_rx)).detach();
    std::thread(hotkey_thread_main, std::move(report_tx), std::move(request_tx)).detach();
    auto report = report_rx.recv_until(Clock::now() + std::chrono::seconds(5));
    if (!report || report->error) {
        std::fprintf(stderr, "snip bench: the hotkey listener did not start\n");
        return 1;
    }
    publish_hotkey(12, 'S');
    hotkey_armed = true;

    const auto folder = std::filesystem::temp_directory_path() / "zorvek_capture_bench";
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    AppState state;
    state.config.capture_mode = CaptureMode::FullScreen;
    state.config.screenshots_dir = folder.string();
    state.config.gallery_enabled = false;
    state.main_thread_id = main_thread_id;
    MainLoopBinding binding(state);

    std::vector<double> to_ready, to_file, bare;
    for (int i = 0; i < runs; ++i) {
        bare.push_back(bare_grab_ms());
        const size_t pngs_before = png_count(folder);
        const auto pressed = Clock::now();
        send_key(VK_LWIN, false);
        send_key(VK_SHIFT, false);
        send_key('S', false);
        send_key('S', true);
        send_key(VK_SHIFT, true);
        send_key(VK_LWIN, true);
        // The main loop's wait and dispatch: WM_CAPTURE_READY reaches the main
        // message window, whose procedure hands it to the snip (FullScreen:
        // crop, clipboard, PNG, toast) before DispatchMessage returns.
        bool done = false;
        const auto deadline = pressed + std::chrono::seconds(10);
        while (!done && Clock::now() < deadline) {
            MsgWaitForMultipleObjectsEx(0, nullptr, 50, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
            while (!done && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                const bool capture_message = msg.message == WM_CAPTURE_READY && msg.hwnd == window;
                const auto taken = Clock::now();
                dispatch_main_thread_message(msg);
                if (capture_message) {
                    to_ready.push_back(std::chrono::duration<double, std::milli>(taken - pressed).count());
                    to_file.push_back(ms_since(pressed));
                    done = true;
                }
            }
        }
        if (!done) {
            std::fprintf(stderr, "snip bench: no WM_CAPTURE_READY on the main message window within 10 s\n");
            return 1;
        }
        if (png_count(folder) != pngs_before + 1) {
            std::fprintf(stderr, "snip bench: the snip wrote no PNG into %s\n", folder.string().c_str());
            return 1;
        }
    }
    std::filesystem::remove_all(folder, ec);

    const double ready = median(to_ready), file = median(to_file), grab = median(bare);
    std::printf("screen %dx%d, median of %d runs under Wine\n", GetSystemMetrics(SM_CXVIRTUALSCREEN),
                GetSystemMetrics(SM_CYVIRTUALSCREEN), runs);
    std::printf("bare BitBlt+GetDIBits grab: %.1f ms\n", grab);
    std::printf("hotkey to PreGrab ready: %.1f ms, %.2fx the bare grab (goal: at most %.1fx): %s\n", ready, ready / grab,
                PRE_GRAB_GOAL, ready / grab <= PRE_GRAB_GOAL ? "met" : "NOT met");
    std::printf("hotkey to PNG written (crop, clipboard, PNG): %.1f ms, %.2fx the bare grab (goal: at most %.1fx): %s\n",
                file, file / grab, PNG_GOAL, file / grab <= PNG_GOAL ? "met" : "NOT met");
    std::fflush(stdout);
    ExitProcess(0);  // the listener and worker threads live until the process ends
}
