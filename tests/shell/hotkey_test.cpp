/*
 * Checks the logic behind the global shortcut through plain function calls, with no keyboard hook
 * installed. Hook tests replay keystrokes through decide_hook with one HookState kept for the
 * whole sequence, because the answer for a repeat or a release depends on what the earlier press
 * did. A capture the decision asks for then goes through request_capture, whose pending flag holds
 * back further posts until it is cleared. The remaining tests are tables of independent calls:
 * which combinations are refused with which message, and how keys and shortcuts are turned into
 * text.
 */
#include "shell/hotkey.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace zorvek {
namespace {

// Windows uses the ASCII code of the capital letter as the virtual-key code of a letter key.
constexpr std::uint32_t VK_S = 0x53;
constexpr std::uint32_t VK_SPACE = 0x20;
constexpr std::uint32_t WIN_SHIFT = HOTKEY_WIN | HOTKEY_SHIFT;

// One keystroke as the hook sees it, with the world around it at that moment.
struct Step {
    std::uint32_t vk;
    bool down;
    // Not derived from earlier steps: a step that presses or releases a modifier must state the
    // resulting mask itself.
    std::uint32_t held = WIN_SHIFT;  // modifier bits held
    bool overlay = false;
    // While false, the shortcut's press is still swallowed but requests no capture.
    bool armed = true;
    // Passed on as HookInputs::reset, which drops the latch of a key that is already down, so its
    // next down counts as a new press instead of a repeat.
    bool publish = false;             // a new shortcut was just published
    std::uint32_t key = VK_S;         // hook_key
    std::uint32_t modifiers = WIN_SHIFT;
    // Applied before this step's decision, so a capture requested by the same step can already be
    // posted.
    bool pending_cleared_before = false;  // the main thread took the PreGrab
    bool expect_swallow;
    // Set only on downs: the release of a forwarded key is swallowed without being forwarded.
    bool expect_forward = false;
};

struct SequenceCase {
    const char* name;
    std::vector<Step> steps;
    // Counts successful posts only, not requests.
    int expected_posts;
    // When false, each attempted post reports failure and is not counted, so such a sequence
    // expects 0 even though its presses are swallowed.
    bool post_succeeds = true;
};

// Drives the decision and the capture_pending latch exactly as the hook does.
int run_sequence(const SequenceCase& c) {
    // Lives across all steps but is new for each sequence, so a key latched in one case cannot
    // leak into the next.
    HookState state;
    // Separate from the hook state: the state tells repeats from new presses, while this flag
    // stops a genuine second press from posting again before the first capture was taken.
    std::atomic<bool> capture_pending{false};
    int posts = 0;
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
        const Step& s = c.steps[i];
        if (s.pending_cleared_before) capture_pending.store(false);
        HookInputs in;
        in.reset = s.publish;
        in.armed = s.armed;
        in.modifiers = s.modifiers;
        in.key = s.key;
        in.held_mask = s.held;
        in.listener_running = true;
        in.overlay_open = s.overlay;
        // The event carries separate down and up flags; here exactly one of them is set.
        const HookDecision d = decide_hook(state, {s.vk, s.down, !s.down}, in);
        // Non-fatal, so a wrong step does not cut the sequence short and the post count is still
        // returned and compared.
        EXPECT_EQ(d.swallow, s.expect_swallow) << c.name << ", step " << i;
        EXPECT_EQ(d.forward_to_overlay, s.expect_forward) << c.name << ", step " << i;
        // The callback runs only if request_capture decides to post, and its result reports
        // whether the post worked. With the flag still set from an earlier press it is not called:
        // press, release, press gives 1 post, but 2 if the flag is cleared before the second
        // press.
        if (d.request_capture) request_capture(capture_pending, [&] {
            if (c.post_succeeds) ++posts;
            return c.post_succeeds;
        });
    }
    return posts;
}

// In these sequences a release is swallowed exactly when its own press was, whatever the overlay
// or the held modifiers do in between. Otherwise a window could see a key go down and never come
// up, or get a release without a press. That is why Escape pressed before the overlay opened is
// released normally, while Escape forwarded to the overlay has its release swallowed even after
// the overlay closed.
TEST(HotkeyHook, DecidesSwallowingFiringAndForwarding) {
    const std::vector<SequenceCase> cases = {
        {"held with auto-repeat fires once; repeats and the up are swallowed",
         {{.vk = VK_S, .down = true, .expect_swallow = true},
          {.vk = VK_S, .down = true, .expect_swallow = true},
          {.vk = VK_S, .down = true, .expect_swallow = true},
          {.vk = VK_S, .down = false, .expect_swallow = true}},
         1},
        {"an extra modifier does not fire and the key reaches its window",
         {{.vk = VK_S, .down = true, .held = WIN_SHIFT | HOTKEY_CTRL, .expect_swallow = false},
          {.vk = VK_S, .down = false, .held = WIN_SHIFT | HOTKEY_CTRL, .expect_swallow = false}},
         0},
        {"a missing modifier does not fire",
         {{.vk = VK_S, .down = true, .held = HOTKEY_SHIFT, .expect_swallow = false}},
         0},
        {"disarmed: swallowed and latched, but nothing is posted",
         {{.vk = VK_S, .down = true, .armed = false, .expect_swallow = true},
          {.vk = VK_S, .down = true, .armed = false, .expect_swallow = true},
          {.vk = VK_S, .down = false, .armed = false, .expect_swallow = true}},
         0},
        {"a second press while a capture is pending posts nothing",
         {{.vk = VK_S, .down = true, .expect_swallow = true},
          {.vk = VK_S, .down = false, .expect_swallow = true},
          {.vk = VK_S, .down = true, .expect_swallow = true},
          {.vk = VK_S, .down = false, .expect_swallow = true}},
         1},
        {"once the capture was taken the next press posts again",
         {{.vk = VK_S, .down = true, .expect_swallow = true},
          {.vk = VK_S, .down = false, .expect_swallow = true},
          {.vk = VK_S, .down = true, .pending_cleared_before = true, .expect_swallow = true}},
         2},
        {"a failed post leaves the shortcut usable",
         {{.vk = VK_S, .down = true, .expect_swallow = true},
          {.vk = VK_S, .down = false, .expect_swallow = true},
          {.vk = VK_S, .down = true, .expect_swallow = true}},
         0, false},
        {"other keys pass while the shortcut is held",
         {{.vk = VK_S, .down = true, .expect_swallow = true},
          {.vk = 0x41, .down = true, .expect_swallow = false},
          {.vk = 0x41, .down = false, .expect_swallow = false},
          {.vk = VK_S, .down = false, .expect_swallow = true}},
         1},
        {"no shortcut published: nothing is swallowed",
         {{.vk = VK_S, .down = true, .key = 0, .expect_swallow = false},
          {.vk = VK_S, .down = false, .key = 0, .expect_swallow = false}},
         0},
        {"a modifier as shortcut key never fires",
         {{.vk = VKEY_LSHIFT, .down = true, .held = HOTKEY_SHIFT, .key = VKEY_LSHIFT, .modifiers = HOTKEY_SHIFT,
           .expect_swallow = false}},
         0},
        {"a newly published shortcut fires at once even though the old key is latched",
         {{.vk = VK_S, .down = true, .expect_swallow = true},
          {.vk = VK_S, .down = true, .held = HOTKEY_CTRL, .publish = true, .modifiers = HOTKEY_CTRL,
           .pending_cleared_before = true, .expect_swallow = true}},
         2},
        {"overlay: keys are forwarded (repeats too) and their downs and ups swallowed; Shift passes",
         {{.vk = VK_SPACE, .down = true, .held = 0, .overlay = true, .armed = false, .expect_swallow = true,
           .expect_forward = true},
          {.vk = VK_SPACE, .down = true, .held = 0, .overlay = true, .armed = false, .expect_swallow = true,
           .expect_forward = true},
          {.vk = VK_SPACE, .down = false, .held = 0, .overlay = true, .armed = false, .expect_swallow = true},
          {.vk = VKEY_SHIFT, .down = true, .held = HOTKEY_SHIFT, .overlay = true, .armed = false,
           .expect_swallow = false},
          {.vk = VKEY_LSHIFT, .down = false, .held = 0, .overlay = true, .armed = false, .expect_swallow = false}},
         0},
        {"overlay: a key held since before it opened goes up normally",
         {{.vk = VKEY_ESCAPE, .down = true, .held = 0, .expect_swallow = false},
          {.vk = VKEY_ESCAPE, .down = false, .held = 0, .overlay = true, .armed = false, .expect_swallow = false}},
         0},
        {"overlay: the up of a forwarded key is swallowed after the overlay closed",
         {{.vk = VKEY_ESCAPE, .down = true, .held = 0, .overlay = true, .armed = false, .expect_swallow = true,
           .expect_forward = true},
          {.vk = VKEY_ESCAPE, .down = false, .held = 0, .overlay = false, .expect_swallow = true}},
         0},
        {"overlay: the shortcut itself is swallowed but not forwarded",
         {{.vk = VK_S, .down = true, .overlay = true, .armed = false, .expect_swallow = true},
          {.vk = VK_S, .down = false, .overlay = true, .armed = false, .expect_swallow = true}},
         0},
    };
    for (const auto& c : cases) EXPECT_EQ(run_sequence(c), c.expected_posts) << c.name;
}

TEST(HotkeyHook, StoppedListenerNeverRequestsACapture) {
    // A fresh state makes this a first press, so the missing request can only come from the
    // stopped listener and not from the repeat latch.
    HookState state;
    HookInputs in;
    in.armed = true;
    in.modifiers = WIN_SHIFT;
    in.key = VK_S;
    in.held_mask = WIN_SHIFT;
    in.listener_running = false;
    const HookDecision d = decide_hook(state, {VK_S, true, false}, in);
    // Swallowing does not depend on the listener: the key stays hidden from the focused window
    // although no capture follows.
    EXPECT_TRUE(d.swallow);
    EXPECT_FALSE(d.request_capture);
}

// Modifiers are the bit sum of 1 Alt, 2 Ctrl, 4 Shift and 8 Win. Keys that cannot serve at all are
// refused under the modifiers tried with them, F12 both with none and with all four, while the
// system combinations need an exact match: Ctrl+Alt+Delete (3) is refused, but adding Shift (7) is
// accepted.
TEST(HotkeyValidation, RejectsEachReservedCombinationAndNothingElse) {
    struct Case {
        std::uint32_t modifiers, key;
        const char* error;  // nullptr = accepted
    };
    // Masking to the low four bits turns 0x11 into 1 and 0x108 into 8, so stray high bits cannot
    // carry a reserved combination past the check. The key range ends at 0xFE, which is accepted;
    // 0xFF is refused.
    const Case cases[] = {
        {12, 0x53, nullptr},
        {0, 0, "Choose a real key for the shortcut."},
        {12, 0, "Choose a real key for the shortcut."},
        {0, 0x10, "Modifier-only shortcuts are not supported. Add a main key."},
        {0, 0x11, "Modifier-only shortcuts are not supported. Add a main key."},
        {0, 0x12, "Modifier-only shortcuts are not supported. Add a main key."},
        {8, 0x5B, "Modifier-only shortcuts are not supported. Add a main key."},
        {8, 0x5C, "Modifier-only shortcuts are not supported. Add a main key."},
        {2, 0xA0, "Modifier-only shortcuts are not supported. Add a main key."},
        {2, 0xA5, "Modifier-only shortcuts are not supported. Add a main key."},
        {0, 0x7B, "F12 is reserved by Windows for debugger and system use."},
        {15, 0x7B, "F12 is reserved by Windows for debugger and system use."},
        {1, 0x09, "Alt+Tab is reserved for task switching."},
        {1, 0x1B, "Alt+Esc is reserved for task switching."},
        {2, 0x1B, "Ctrl+Esc is reserved for the Start menu."},
        {3, 0x2E, "Ctrl+Alt+Delete is a secure Windows shortcut and cannot be overridden."},
        {5, 0x09, "Alt+Shift+Tab is reserved for task switching."},
        {6, 0x1B, "Ctrl+Shift+Esc is reserved for Task Manager."},
        {8, 0x4C, "Win+L is reserved for locking Windows."},
        // Bits above the low four do not count; the comparison is exact.
        {0x11, 0x09, "Alt+Tab is reserved for task switching."},
        {0x108, 0x4C, "Win+L is reserved for locking Windows."},
        {4, 0x2E, nullptr},
        {7, 0x2E, nullptr},
        {11, 0x4C, nullptr},
        {12, 0x4C, nullptr},
        {3, 0x09, nullptr},
        {0, 0x1B, nullptr},
        {0, 0xA6, nullptr},
        {12, 0xFE, nullptr},
        // A stored key no keyboard can send never fires: rejected like no key.
        {0, 999999, "Choose a real key for the shortcut."},
        {0xFFFFFFFF, 999999, "Choose a real key for the shortcut."},
        {12, 0xFF, "Choose a real key for the shortcut."},
    };
    for (const auto& c : cases) {
        // An empty result means accepted; a message means refused.
        const auto got = validate_hotkey(c.modifiers, c.key);
        // value_or keeps a wrong acceptance from reading an empty optional. In the other branch
        // *got is evaluated only when the expectation fails, which is when a message exists.
        if (c.error)
            EXPECT_EQ(got.value_or("<accepted>"), c.error) << c.modifiers << ", 0x" << std::hex << c.key;
        else
            EXPECT_FALSE(got.has_value()) << c.modifiers << ", 0x" << std::hex << c.key << ": " << *got;
    }
}

// The text order is Win, Ctrl, Shift, Alt, which is neither the bit order nor the order of the
// dialog's chips (Ctrl, Alt, Shift, Win). Bits above the low four are ignored, so 0x1F reads the
// same as 15.
TEST(HotkeyText, FormatsModifiersInFixedOrder) {
    struct Case {
        std::uint32_t modifiers;
        const char* key_name;
        const char* text;
    } const cases[] = {
        {15, "A", "Win+Ctrl+Shift+Alt+A"}, {0, "A", "A"},        {12, "S", "Win+Shift+S"},
        {1, "F4", "Alt+F4"},               {6, "Esc", "Ctrl+Shift+Esc"}, {0x1F, "A", "Win+Ctrl+Shift+Alt+A"},
    };
    for (const auto& c : cases) EXPECT_EQ(format_hotkey_with_name(c.modifiers, c.key_name), c.text);
}

// The Windows keys and the menu key have fixed names that win over the layout's: "Left Windows"
// still becomes "Win". Other keys take the layout's name, then their own character for letters and
// digits, and last the code in hex with at least two digits, so 7 gives "Key 0x07" and 0x1FF keeps
// all three.
TEST(HotkeyText, KeyNamesFallBackWhenTheLayoutHasNone) {
    struct Case {
        std::uint32_t key;
        // nullopt and an empty string both count as no name: 0x39 with "" falls back to "9".
        std::optional<std::string> layout;
        const char* name;
    } const cases[] = {
        {0x5B, "Left Windows", "Win"}, {0x5C, std::nullopt, "Win"}, {0x5D, "Application", "Menu"},
        {0x41, std::nullopt, "A"},     {0x5A, std::nullopt, "Z"},  {0x30, std::nullopt, "0"},
        {0x39, "", "9"},               {0x07, std::nullopt, "Key 0x07"}, {0x1FF, std::nullopt, "Key 0x1FF"},
        {0x20, "Space", "Space"},      {0x41, "A", "A"},           {0x60, std::nullopt, "Key 0x60"},
    };
    for (const auto& c : cases) EXPECT_EQ(key_display_name_from(c.key, c.layout), c.name) << c.key;
}

// The scan code goes into the bits from 16 up and the extended flag is bit 24, the layout
// GetKeyNameTextW reads. For the left arrow, 0x4B << 16 is 0x004B0000, and adding 0x01000000 gives
// 0x014B0000. The flag is chosen from the virtual key, since left and right Ctrl share scan code
// 0x1D and only the right one (0xA3) gets it. A wider scan code is not cut to a byte: 0xE039
// becomes 0xE0390000, which is negative as a signed value.
TEST(HotkeyText, ScanCodeCarriesTheExtendedBitForNavigationKeys) {
    struct Case {
        std::uint32_t key, scan;
        std::int32_t lparam;
    } const cases[] = {
        {0x41, 0x1E, 0x001E0000}, {0x25, 0x4B, 0x014B0000}, {0x21, 0x49, 0x01490000}, {0x28, 0x50, 0x01500000},
        {0x2C, 0x37, 0x01370000}, {0x2D, 0x52, 0x01520000}, {0x2E, 0x53, 0x01530000}, {0x6F, 0x35, 0x01350000},
        {0x90, 0x45, 0x01450000}, {0xA3, 0x1D, 0x011D0000}, {0xA5, 0x38, 0x01380000}, {0xA2, 0x1D, 0x001D0000},
        {0x29, 0x00, 0x00000000}, {0x20, 0xE039, static_cast<std::int32_t>(0xE0390000u)},
    };
    for (const auto& c : cases) EXPECT_EQ(key_name_lparam(c.key, c.scan), c.lparam) << std::hex << c.key;
}

}  // namespace
}  // namespace zorvek
