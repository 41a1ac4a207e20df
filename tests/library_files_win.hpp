// Helpers for the gallery's Win32 and end-to-end tests: flat PNG files with
// chosen write times, and pumping the test thread's messages for a while.
#pragma once
#include <windows.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <utility>
#include <vector>

#include "shell/app_win.hpp"
#include "capture/save.hpp"

namespace zorvek::testing {

// Sets the file's last-write time to `age_seconds` before 2020-01-01, so that
// the newest file is the one of least age and a file written now is newer still.
inline void set_write_age(const std::filesystem::path& path, int age_seconds) {
    const std::uint64_t when = 132'223'104'000'000'000ull - std::int64_t(age_seconds) * 10'000'000ll;
    HANDLE file = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    const FILETIME ft{DWORD(when), DWORD(when >> 32)};
    SetFileTime(file, nullptr, nullptr, &ft);
    CloseHandle(file);
}

// Writes a PNG of one colour (0xRRGGBBAA) with that write age.
inline void write_flat_png(const std::filesystem::path& path, std::uint32_t width, std::uint32_t height,
                           std::uint32_t rgba, int age_seconds = 0) {
    std::vector<std::uint8_t> pixels(std::size_t{width} * height * 4);
    for (std::size_t i = 0; i < pixels.size(); i += 4)
        for (int c = 0; c < 4; ++c) pixels[i + c] = static_cast<std::uint8_t>(rgba >> (24 - 8 * c));
    std::vector<std::uint8_t> png;
    encode_png_to(width, height, pixels, png);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    set_write_age(path, age_seconds);
}

// Dispatches the thread's messages until `done` holds or `timeout` passes.
inline bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    }
}

inline void pump_for(std::chrono::milliseconds time) {
    pump_until([] { return false; }, time);
}

// Stands in as the main loop's message window for a test: records the main
// loop's messages that reach it, in order, with their wParam.
class MainMessageRecorder {
public:
    MainMessageRecorder() {
        WNDCLASSW wc{};
        wc.lpfnWndProc = [](HWND window, UINT message, WPARAM wparam, LPARAM lparam) -> LRESULT {
            auto* self = reinterpret_cast<MainMessageRecorder*>(GetWindowLongPtrW(window, GWLP_USERDATA));
            if (self && is_main_loop_message(message)) {
                self->arrivals_.push_back({message, wparam});
                return 0;
            }
            return DefWindowProcW(window, message, wparam, lparam);
        };
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"ZorvekTestMainMessages";
        RegisterClassW(&wc);
        window_ = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
        SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        previous_ = main_message_window();
        set_main_message_window(window_);
    }
    ~MainMessageRecorder() {
        set_main_message_window(previous_);
        DestroyWindow(window_);
    }
    MainMessageRecorder(const MainMessageRecorder&) = delete;
    MainMessageRecorder& operator=(const MainMessageRecorder&) = delete;

    struct Arrival {
        UINT message;
        WPARAM wparam;
    };

    // The messages that arrived since the last call, after dispatching what is waiting.
    std::vector<UINT> take() {
        MSG msg;
        while (PeekMessageW(&msg, window_, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        return ids(std::exchange(arrivals_, {}));
    }
    // What arrived so far, without dispatching anything.
    std::vector<UINT> seen() const { return ids(arrivals_); }
    const std::vector<Arrival>& arrivals() const { return arrivals_; }

private:
    static std::vector<UINT> ids(const std::vector<Arrival>& arrivals) {
        std::vector<UINT> out;
        for (const Arrival& a : arrivals) out.push_back(a.message);
        return out;
    }

    HWND window_ = nullptr;
    HWND previous_ = nullptr;
    std::vector<Arrival> arrivals_;
};

}  // namespace zorvek::testing
