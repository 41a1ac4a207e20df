#include "shell/hotkey_win.hpp"

#include "shell/app_win.hpp"
#include "base/handles_win.hpp"
#include "base/imagefile_win.hpp"
#include "base/text.hpp"

namespace zorvek {

namespace {

// Touched only on the listener thread, where the system calls the hook.
HookState g_hook_state;

bool held(int vk) { return (GetAsyncKeyState(vk) & 0x8000) != 0; }

// Some systems (Wine) answer GetAsyncKeyState from a per-thread cache that
// can lag the hook's own event stream by up to 50 ms, so a modifier whose
// down the hook saw within the last second counts as held as well. Holding
// a key repeats its down, which keeps the mark fresh.
constexpr ULONGLONG SEEN_MODIFIER_MS = 1000;
ULONGLONG g_modifier_seen_at[4] = {};  // by modifier bit index; 0 = not seen down

int modifier_index(DWORD vk) {
    switch (vk) {
        case VK_MENU: case VK_LMENU: case VK_RMENU: return 0;
        case VK_CONTROL: case VK_LCONTROL: case VK_RCONTROL: return 1;
        case VK_SHIFT: case VK_LSHIFT: case VK_RSHIFT: return 2;
        case VK_LWIN: case VK_RWIN: return 3;
    }
    return -1;
}

void note_modifier_event(DWORD vk, bool is_down, bool is_up) {
    const int i = modifier_index(vk);
    if (i < 0) return;
    if (is_down) g_modifier_seen_at[i] = GetTickCount64();
    else if (is_up) g_modifier_seen_at[i] = 0;
}

std::uint32_t held_modifier_mask() {
    std::uint32_t mask = 0;
    if (held(VK_SHIFT) || held(VK_LSHIFT) || held(VK_RSHIFT)) mask |= HOTKEY_SHIFT;
    if (held(VK_CONTROL) || held(VK_LCONTROL) || held(VK_RCONTROL)) mask |= HOTKEY_CTRL;
    if (held(VK_MENU) || held(VK_LMENU) || held(VK_RMENU)) mask |= HOTKEY_ALT;
    if (held(VK_LWIN) || held(VK_RWIN)) mask |= HOTKEY_WIN;
    const ULONGLONG now = GetTickCount64();
    for (int i = 0; i < 4; ++i)
        if (g_modifier_seen_at[i] != 0 && now - g_modifier_seen_at[i] < SEEN_MODIFIER_MS) mask |= 1u << i;
    return mask;
}

std::string last_error_text() { return hresult_text(HRESULT_FROM_WIN32(GetLastError())); }

UniqueHook install_hook() {
    HHOOK hook = SetWindowsHookExW(WH_KEYBOARD_LL, hotkey_hook_proc, nullptr, 0);
    return UniqueHook(hook == reinterpret_cast<HHOOK>(-1) ? nullptr : hook);
}

}  // namespace

std::optional<HRESULT> post_window_message(HWND window, UINT message, WPARAM wparam) {
    if (PostMessageW(window, message, wparam, 0)) return std::nullopt;
    return HRESULT_FROM_WIN32(GetLastError());
}

// The hook must return at once: the system holds every keystroke of the
// desktop until it does, so it only flips flags and posts.
LRESULT CALLBACK hotkey_hook_proc(int code, WPARAM wparam, LPARAM lparam) {
    if (code < 0 || hook_bypass.load(std::memory_order_relaxed)) return CallNextHookEx(nullptr, code, wparam, lparam);
    const auto* info = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lparam);
    KeyEvent event;
    event.vk = info->vkCode;
    event.is_down = wparam == WM_KEYDOWN || wparam == WM_SYSKEYDOWN;
    event.is_up = wparam == WM_KEYUP || wparam == WM_SYSKEYUP || (info->flags & LLKHF_UP) != 0;

    HookInputs in;
    in.reset = hook_reset.exchange(false, std::memory_order_acq_rel);
    in.armed = hotkey_armed.load(std::memory_order_relaxed);
    in.modifiers = hook_modifiers.load(std::memory_order_relaxed);
    in.key = hook_key.load(std::memory_order_relaxed);
    in.held_mask = held_modifier_mask();
    const DWORD listener = hotkey_thread_id.load(std::memory_order_relaxed);
    in.listener_running = listener != 0;
    const HWND overlay = overlay_hwnd.load(std::memory_order_relaxed);
    in.overlay_open = overlay != nullptr;

    const HookDecision d = decide_hook(g_hook_state, event, in);
    note_modifier_event(info->vkCode, event.is_down, event.is_up);
    if (d.request_capture)
        request_capture(capture_pending, [&] { return PostThreadMessageW(listener, WM_HOTKEY_PRESSED, 0, 0) != 0; });
    if (d.forward_to_overlay) post_window_message(overlay, WM_OVERLAY_KEY, event.vk);
    return d.swallow ? 1 : CallNextHookEx(nullptr, code, wparam, lparam);
}

void hotkey_thread_main(Sender<HotkeyStartReport> report, Sender<CaptureRequest> requests) {
    const DWORD id = GetCurrentThreadId();
    MSG msg;
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);

    UniqueHook hook = install_hook();
    if (!hook) {
        report.try_send(HotkeyStartReport{"Failed to install keyboard hook: " + last_error_text()});
        hotkey_thread_id.store(0, std::memory_order_relaxed);
        return;
    }
    hotkey_thread_id.store(id, std::memory_order_relaxed);
    const UINT_PTR timer = SetTimer(nullptr, 0, HOOK_REARM_MS, nullptr);
    report.try_send(HotkeyStartReport{});
    report = Sender<HotkeyStartReport>();

    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (msg.hwnd == nullptr && msg.message == WM_HOTKEY_PRESSED) {
            if (!hotkey_armed.load(std::memory_order_relaxed) || requests.try_send(CaptureRequest{}) != SendResult::Ok)
                capture_pending.store(false, std::memory_order_release);
            continue;
        }
        if (msg.hwnd == nullptr && msg.message == WM_TIMER && timer != 0 && msg.wParam == timer) {
            // The system silently drops a hook that once answered too slowly;
            // a fresh one is installed before the old one is removed.
            if (UniqueHook fresh = install_hook()) hook = std::move(fresh);
            continue;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    hook.reset();
    if (timer) KillTimer(nullptr, timer);
    hotkey_thread_id.store(0, std::memory_order_relaxed);
}

std::string key_display_name(std::uint32_t key) {
    std::optional<std::string> layout_name;
    if (key != VKEY_LWIN && key != VKEY_RWIN && key != VKEY_APPS) {
        const UINT scan = MapVirtualKeyW(key, MAPVK_VK_TO_VSC_EX);
        if (scan != 0) {
            wchar_t buf[64] = {};
            const int n = GetKeyNameTextW(key_name_lparam(key, scan), buf, 64);
            if (n > 0) layout_name = utf16_to_utf8_lossy(std::u16string_view(reinterpret_cast<const char16_t*>(buf), n));
        }
    }
    return key_display_name_from(key, layout_name);
}

std::string format_hotkey(std::uint32_t modifiers, std::uint32_t key) {
    return format_hotkey_with_name(modifiers, key_display_name(key));
}

}  // namespace zorvek
