#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zorvek {

// What the recording hook has collected so far: modifier bits are only ever
// added, and the last main key pressed wins.
struct HotkeyRecording {
    std::uint32_t modifiers = 0;
    std::uint32_t key = 0;

    void key_down(std::uint32_t vk);
};

enum class DialogButton : std::uint8_t { None = 0, Cancel = 1, Assign = 2 };

struct DialogRect {
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;
    bool contains(std::int32_t x, std::int32_t y) const { return left <= x && x < right && top <= y && y < bottom; }
    bool operator==(const DialogRect&) const = default;
};

enum class DialogAction : std::uint8_t { None, Assign, Cancel };

// Hover and press state of the two buttons; a press fires only when the
// release lands on the button that was pressed.
struct HotkeyDialogButtons {
    DialogRect cancel_rect;
    DialogRect assign_rect;
    DialogButton pressed = DialogButton::None;
    DialogButton hovered = DialogButton::None;

    DialogButton hit(std::int32_t x, std::int32_t y) const;
    // True when the hover changed and the dialog must repaint.
    bool mouse_move(std::int32_t x, std::int32_t y);
    // True when a button was pressed (the window captures the mouse).
    bool button_down(std::int32_t x, std::int32_t y);
    DialogAction button_up(std::int32_t x, std::int32_t y, bool recorded_valid);
};

struct DialogChip {
    std::string text;  // UTF-8
    bool placeholder = false;
    DialogRect rect;
};

inline constexpr int HOTKEY_DIALOG_WIDTH = 520;
inline constexpr int HOTKEY_DIALOG_HEIGHT = 304;

// The chips "Ctrl", "Alt", "Shift", "Win" for the set bits, then the key's name or
// the placeholder, laid out centred in a client area `client_width` wide.
std::vector<DialogChip> layout_hotkey_chips(std::uint32_t modifiers, std::uint32_t key, const std::string& key_name,
                                            std::int32_t client_width);

// Cancel and Assign, side by side and centred.
void layout_hotkey_buttons(HotkeyDialogButtons& buttons, std::int32_t client_width);

}  // namespace zorvek
