// Times the hotkey road under Wine: key press to PreGrab ready (hook, listener
// thread, capture worker) and PreGrab to PNG written (crop, clipboard, save),
// beside one bare BitBlt + GetDIBits grab of the same screen.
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
#include "capture/snip_win.hpp"

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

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

    auto [report_tx, report_rx] = make_channel<HotkeyStartReport>();
    auto [request_tx, request_rx] = make_channel<CaptureRequest>(1);
    std::thread(capture_worker_main, std::move(request_rx)).detach();
    std::thread(hotkey_thread_main, std::move(report_tx), std::move(request_tx)).detach();
    auto report = report_rx.recv_until(Clock::now() + std::chrono::seconds(5));
    if (!report || report->error) {
        std::fprintf(stderr, "the hotkey listener did not start\n");
        return 1;
    }
    publish_hotkey(12, 'S');
    hotkey_armed = true;

    const auto folder = std::filesystem::temp_directory_path() / "zorvek_capture_bench";
    AppState state;
    state.config.capture_mode = CaptureMode::FullScreen;
    state.config.screenshots_dir = folder.string();
    state.config.gallery_enabled = false;
    state.main_thread_id = main_thread_id;

    std::vector<double> to_ready, to_file, bare;
    for (int i = 0; i < runs; ++i) {
        bare.push_back(bare_grab_ms());
        const auto pressed = Clock::now();
        send_key(VK_LWIN, false);
        send_key(VK_SHIFT, false);
        send_key('S', false);
        send_key('S', true);
        send_key(VK_SHIFT, true);
        send_key(VK_LWIN, true);
        // Wait for the worker's WM_CAPTURE_READY, as the main loop does.
        bool ready = false;
        const auto deadline = pressed + std::chrono::seconds(10);
        while (!ready && Clock::now() < deadline) {
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
                if (msg.message == WM_CAPTURE_READY) ready = true;
        }
        if (!ready) {
            std::fprintf(stderr, "no PreGrab within 10 s\n");
            return 1;
        }
        to_ready.push_back(ms_since(pressed));
        const auto taken = Clock::now();
        on_capture_ready(state);  // FullScreen: crop, clipboard, PNG, toast
        to_file.push_back(ms_since(taken));
    }
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);

    const double ready = median(to_ready), file = median(to_file), grab = median(bare);
    std::printf("screen %dx%d, median of %d runs under Wine\n", GetSystemMetrics(SM_CXVIRTUALSCREEN),
                GetSystemMetrics(SM_CYVIRTUALSCREEN), runs);
    std::printf("hotkey to PreGrab ready: %.1f ms\n", ready);
    std::printf("PreGrab to file written (crop, clipboard, PNG): %.1f ms\n", file);
    std::printf("bare BitBlt+GetDIBits grab: %.1f ms\n", grab);
    std::printf("ratio hotkey-to-PreGrab / bare grab: %.2f (goal <= 2)\n", ready / grab);
    std::printf("whole path hotkey to file, beyond one bare grab: %.2f x the bare grab\n", (ready + file - grab) / grab);
    std::fflush(stdout);
    ExitProcess(0);  // the listener and worker threads live until the process ends
}
