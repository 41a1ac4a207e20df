#pragma once
// The capture shortcut's rules: which keystrokes the keyboard hook swallows or
// fires on, which combinations are reserved, and how a combination reads.
#include <atomic>
#include <bitset>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "vkey.hpp"

namespace zorvek {

inline constexpr std::uint32_t HOTKEY_ALT = 1;
inline constexpr std::uint32_t HOTKEY_CTRL = 2;
inline constexpr std::uint32_t HOTKEY_SHIFT = 4;
inline constexpr std::uint32_t HOTKEY_WIN = 8;

// How often the listener thread replaces its hook, so a hook the system
// silently dropped (after a slow answer) comes back.
inline constexpr unsigned HOOK_REARM_MS = 30000;

bool is_modifier_key(std::uint32_t vk);

// Process-wide shortcut state shared by the hook, the listener thread, the
// capture worker and the main thread; single atomic words, no lock.
extern std::atomic<std::uint32_t> hook_modifiers;  // modifier bits of the active shortcut
extern std::atomic<std::uint32_t> hook_key;        // its virtual key; 0 matches nothing
extern std::atomic<bool> hook_reset;               // the hook must forget its latch (set after a publication)
extern std::atomic<bool> hook_bypass;              // pass every keystroke on untouched
extern std::atomic<bool> capture_pending;          // a capture request is on its way
extern std::atomic<std::uint32_t> hotkey_thread_id;  // the listener thread, 0 when it does not run

// Stores a validated shortcut for the hook and makes it forget its latch.
void publish_hotkey(std::uint32_t modifiers, std::uint32_t key);

// The keyboard hook's private state; lives on the listener thread only.
struct HookState {
    // The key whose down last matched the shortcut and has not gone up since.
    std::uint32_t latched_key = 0;
    // Keys whose down was swallowed for the overlay and whose up is still due.
    std::bitset<256> overlay_keys;
};

struct KeyEvent {
    std::uint32_t vk = 0;
    bool is_down = false;
    bool is_up = false;
};

// Everything the hook reads from outside for one keystroke, sampled once.
struct HookInputs {
    bool reset = false;              // hook_reset was set (and has been swapped clear)
    bool armed = false;              // hotkey_armed
    std::uint32_t modifiers = 0;     // hook_modifiers
    std::uint32_t key = 0;           // hook_key
    std::uint32_t held_mask = 0;     // modifier bits held right now
    bool listener_running = false;   // hotkey_thread_id != 0
    bool overlay_open = false;       // overlay_hwnd is set
};

struct HookDecision {
    bool swallow = false;            // return 1 instead of passing the keystroke on
    bool request_capture = false;    // set capture_pending and, if it was clear, post WM_HOTKEY_PRESSED
    bool forward_to_overlay = false; // post WM_OVERLAY_KEY with this vk
};

// Maintains the overlay's pressed-key set; true means swallow the keystroke.
bool track_pressed_key(HookState& state, std::uint32_t vk, bool overlay_open, bool is_down, bool is_up);

// The whole decision of the low-level hook for one keystroke; the hook itself
// only carries it out (flag stores and posts), so it never blocks.
HookDecision decide_hook(HookState& state, const KeyEvent& event, const HookInputs& in);

// Sets capture_pending and posts when it was clear; a failed post clears it
// again so the next press works. Returns whether a post went out.
template <typename Post>
bool request_capture(std::atomic<bool>& capture_pending, Post&& post) {
    if (capture_pending.exchange(true)) return false;
    if (post()) return true;
    capture_pending.store(false, std::memory_order_release);
    return false;
}

// The last virtual-key code a keyboard can send.
inline constexpr std::uint32_t VKEY_LAST = 0xFE;

// The text of the first rule the shortcut breaks (no real key, a modifier
// alone, a reserved combination), or none.
std::optional<std::string> validate_hotkey(std::uint32_t modifiers, std::uint32_t key);

// "Win+Ctrl+Shift+Alt+" order, followed by the key's name.
std::string format_hotkey_with_name(std::uint32_t modifiers, std::string_view key_name);

// The key name when the system offers none: the letter or digit itself, else "Key 0x07".
std::string key_name_fallback(std::uint32_t key);

// A key's display name from the name the keyboard layout gave (if any).
std::string key_display_name_from(std::uint32_t key, const std::optional<std::string>& layout_name);

// Whether GetKeyNameTextW needs the extended-key bit to name this key correctly.
bool key_needs_extended_bit(std::uint32_t key);

// The lParam GetKeyNameTextW expects for a key's scan code.
std::int32_t key_name_lparam(std::uint32_t key, std::uint32_t scan);

}  // namespace zorvek
