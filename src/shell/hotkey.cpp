/*
 * Decides what the keyboard hook does with a keystroke, and checks and names the shortcut it looks
 * for. publish_hotkey stores a shortcut in shared atomics; decide_hook takes sampled copies of
 * such values as HookInputs and touches only the HookState passed in, so its result depends on its
 * arguments alone. Two memories in that state pair a swallowed down with its up: the latch for the
 * shortcut key, and a key set for the overlay. The remaining functions turn key codes into error
 * texts, display names and the lParam for a name lookup.
 */
#include "shell/hotkey.hpp"

#include <cstdio>

namespace zorvek {

std::atomic<std::uint32_t> hook_modifiers{0};
std::atomic<std::uint32_t> hook_key{0};
std::atomic<bool> hook_reset{false};
std::atomic<bool> hook_bypass{false};
std::atomic<bool> capture_pending{false};
std::atomic<std::uint32_t> hotkey_thread_id{0};

void publish_hotkey(std::uint32_t modifiers, std::uint32_t key) {
    hook_modifiers.store(modifiers & 0xF, std::memory_order_relaxed);
    hook_key.store(key, std::memory_order_relaxed);
    // Stored last with release order: a reader that sees the flag through an acquire load also
    // sees the new modifiers and key.
    hook_reset.store(true, std::memory_order_release);
}

bool is_modifier_key(std::uint32_t vk) {
    return vk == VKEY_SHIFT || vk == VKEY_CONTROL || vk == VKEY_MENU || vk == VKEY_LWIN || vk == VKEY_RWIN ||
           (vk >= VKEY_LSHIFT && vk <= VKEY_RMENU);
}

bool track_pressed_key(HookState& state, std::uint32_t vk, bool overlay_open, bool is_down, bool is_up) {
    if (vk >= state.overlay_keys.size()) return false;
    if (overlay_open && is_down) {
        state.overlay_keys.set(vk);
        return true;
    }
    // Does not ask whether the overlay is still open, so a key pressed in it and released after it
    // closed is still swallowed. An up whose down was never recorded passes.
    if (is_up && state.overlay_keys.test(vk)) {
        state.overlay_keys.reset(vk);
        return true;
    }
    return false;
}

HookDecision decide_hook(HookState& state, const KeyEvent& event, const HookInputs& in) {
    HookDecision out;
    const std::uint32_t vk = event.vk;
    if (in.reset) state.latched_key = 0;

    bool swallow = false;
    if (in.key == 0) {
        if (event.is_up && vk == state.latched_key) state.latched_key = 0;
    } else if (!event.is_down) {
        if (event.is_up && vk == state.latched_key) {
            state.latched_key = 0;
            // The down was swallowed, so its up must be too, or other programs would see a release
            // without a press.
            swallow = true;
        }
    } else if (vk == in.key) {
        if (is_modifier_key(in.key)) {
            swallow = vk == state.latched_key;
        } else if (in.held_mask == in.modifiers && state.latched_key != in.key) {
            // With modifiers 12 and key 0x53, the first down at held_mask 12 latches and may
            // request a capture. Auto-repeat downs then find the key latched and are only
            // swallowed, until the up clears it. A held_mask of 14 is no match.
            state.latched_key = in.key;
            swallow = true;
            // An unarmed shortcut is still latched and swallowed; only the capture is withheld.
            out.request_capture = in.armed && in.listener_running;
        } else {
            swallow = vk == state.latched_key;
        }
    } else {
        swallow = vk == state.latched_key;
    }

    // Runs even when the shortcut already swallowed the key, so the overlay's set stays complete.
    // Modifiers never enter it.
    if (!is_modifier_key(vk) && vk < 256 && track_pressed_key(state, vk, in.overlay_open, event.is_down, event.is_up)) {
        // The shortcut's own keystroke is not forwarded, nor are ups.
        out.forward_to_overlay = event.is_down && !swallow && in.overlay_open;
        out.swallow = true;
        return out;
    }
    out.swallow = swallow;
    return out;
}

std::optional<std::string> validate_hotkey(std::uint32_t modifiers, std::uint32_t key) {
    // The comparisons below are exact: Alt+Tab (1) is refused, while Ctrl+Alt+Tab (3) passes.
    const std::uint32_t mods = modifiers & 0xF;
    // Virtual-key codes run from 1 to 254: any other key can never be pressed.
    if (key == 0 || key > VKEY_LAST) return "Choose a real key for the shortcut.";
    if (is_modifier_key(key)) return "Modifier-only shortcuts are not supported. Add a main key.";
    if (key == VKEY_F12) return "F12 is reserved by Windows for debugger and system use.";
    if (mods == HOTKEY_ALT && key == VKEY_TAB) return "Alt+Tab is reserved for task switching.";
    if (mods == HOTKEY_ALT && key == VKEY_ESCAPE) return "Alt+Esc is reserved for task switching.";
    if (mods == HOTKEY_CTRL && key == VKEY_ESCAPE) return "Ctrl+Esc is reserved for the Start menu.";
    if (mods == (HOTKEY_CTRL | HOTKEY_ALT) && key == VKEY_DELETE)
        return "Ctrl+Alt+Delete is a secure Windows shortcut and cannot be overridden.";
    if (mods == (HOTKEY_ALT | HOTKEY_SHIFT) && key == VKEY_TAB) return "Alt+Shift+Tab is reserved for task switching.";
    if (mods == (HOTKEY_CTRL | HOTKEY_SHIFT) && key == VKEY_ESCAPE) return "Ctrl+Shift+Esc is reserved for Task Manager.";
    if (mods == HOTKEY_WIN && key == 0x4C) return "Win+L is reserved for locking Windows.";
    return std::nullopt;
}

std::string format_hotkey_with_name(std::uint32_t modifiers, std::string_view key_name) {
    static constexpr struct {
        std::uint32_t bit;
        const char* name;
    } order[] = {{HOTKEY_WIN, "Win"}, {HOTKEY_CTRL, "Ctrl"}, {HOTKEY_SHIFT, "Shift"}, {HOTKEY_ALT, "Alt"}};
    std::string out;
    // Modifiers 12 with the name "S" give "Win+Shift+S".
    for (const auto& m : order) {
        if (modifiers & m.bit) {
            out += m.name;
            out += '+';
        }
    }
    out += key_name;
    return out;
}

std::string key_name_fallback(std::uint32_t key) {
    // Virtual-key codes of letters and digits equal their ASCII characters.
    if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9')) return std::string(1, static_cast<char>(key));
    char buf[24];
    std::snprintf(buf, sizeof buf, "Key 0x%02X", static_cast<unsigned>(key));
    return buf;
}

std::string key_display_name_from(std::uint32_t key, const std::optional<std::string>& layout_name) {
    if (key == VKEY_LWIN || key == VKEY_RWIN) return "Win";
    if (key == VKEY_APPS) return "Menu";
    if (layout_name && !layout_name->empty()) return *layout_name;
    return key_name_fallback(key);
}

bool key_needs_extended_bit(std::uint32_t key) {
    return (key >= 0x21 && key <= 0x28) || key == 0x2C || key == 0x2D || key == 0x2E || key == 0x6F || key == 0x90 ||
           key == 0xA3 || key == 0xA5;
}

std::int32_t key_name_lparam(std::uint32_t key, std::uint32_t scan) {
    // Key 0x2E with scan 0x53 gives 0x00530000, and the extended bit makes it 0x01530000.
    std::uint32_t lp = (scan & 0xFFFF) << 16;
    if (key_needs_extended_bit(key)) lp |= 1u << 24;
    return static_cast<std::int32_t>(lp);
}

}  // namespace zorvek
