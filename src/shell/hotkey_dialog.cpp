/*
 * Turns key presses and mouse positions into the state of a hotkey dialog, and computes where its
 * chips and buttons go, without calling the window system. The caller feeds mouse events through
 * hover, press and release; layout_hotkey_buttons has to run first, since default rectangles are
 * empty and contain no point. The modifier bits set by key_down (Alt 1, Ctrl 2, Shift 4, Win 8)
 * are the ones layout_hotkey_chips reads.
 */
#include "shell/hotkey_dialog.hpp"

#include <algorithm>

namespace zorvek {

namespace {

std::int32_t count_code_points(const std::string& utf8) {
    std::int32_t n = 0;
    for (const char c : utf8) {
        // UTF-8 continuation bytes have the form 10xxxxxx, so counting the others gives one per
        // code point: the three bytes of the ellipsis count as 1.
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    }
    return n;
}

}  // namespace

void HotkeyRecording::key_down(std::uint32_t vk) {
    switch (vk) {
        case 0x10: case 0xA0: case 0xA1: modifiers |= 4; break;  // Shift
        case 0x11: case 0xA2: case 0xA3: modifiers |= 2; break;  // Ctrl
        case 0x12: case 0xA4: case 0xA5: modifiers |= 1; break;  // Alt
        case 0x5B: case 0x5C: modifiers |= 8; break;             // Win
        default: key = vk;
    }
}

DialogButton HotkeyDialogButtons::hit(std::int32_t x, std::int32_t y) const {
    if (cancel_rect.contains(x, y)) return DialogButton::Cancel;
    if (assign_rect.contains(x, y)) return DialogButton::Assign;
    return DialogButton::None;
}

bool HotkeyDialogButtons::mouse_move(std::int32_t x, std::int32_t y) {
    const auto now = hit(x, y);
    if (now == hovered) return false;
    hovered = now;
    return true;
}

bool HotkeyDialogButtons::button_down(std::int32_t x, std::int32_t y) {
    const auto now = hit(x, y);
    if (now == DialogButton::None) return false;
    pressed = now;
    return true;
}

DialogAction HotkeyDialogButtons::button_up(std::int32_t x, std::int32_t y, bool recorded_valid) {
    const auto old = pressed;
    // Cleared before any return, so a release elsewhere also ends the press.
    pressed = DialogButton::None;
    const auto now = hit(x, y);
    if (old == DialogButton::Assign && now == DialogButton::Assign && recorded_valid) return DialogAction::Assign;
    if (old == DialogButton::Cancel && now == DialogButton::Cancel) return DialogAction::Cancel;
    return DialogAction::None;
}

std::vector<DialogChip> layout_hotkey_chips(std::uint32_t modifiers, std::uint32_t key, const std::string& key_name,
                                            std::int32_t client_width) {
    std::vector<DialogChip> chips;
    if (modifiers & 2) chips.push_back({"Ctrl", false, {}});
    if (modifiers & 1) chips.push_back({"Alt", false, {}});
    if (modifiers & 4) chips.push_back({"Shift", false, {}});
    if (modifiers & 8) chips.push_back({"Win", false, {}});
    if (key != 0) {
        chips.push_back({key_name, false, {}});
    } else {
        chips.push_back({"\u2026", true, {}});
    }

    std::vector<std::int32_t> widths(chips.size(), 70);
    // One character gives 46, raised to 80; twelve give 156.
    widths.back() = std::clamp(10 * count_code_points(chips.back().text) + 36, 80, 220);
    std::int32_t row = 18 * static_cast<std::int32_t>(chips.size() - 1);
    for (const auto w : widths) row += w;

    // Ctrl, Shift and S in a width of 504: 70 + 70 + 80 + 2 * 18 = 256, so x starts at 124 and the
    // last chip ends at 380, again 124 from the edge.
    std::int32_t x = (client_width - row) / 2;
    for (std::size_t i = 0; i < chips.size(); ++i) {
        chips[i].rect = {x, 110, x + widths[i], 170};
        x += widths[i] + 18;
    }
    return chips;
}

void layout_hotkey_buttons(HotkeyDialogButtons& buttons, std::int32_t client_width) {
    // 280 is two buttons of 132 with a gap of 16.
    const std::int32_t l = (client_width - 280) / 2;
    buttons.cancel_rect = {l, 238, l + 132, 280};
    buttons.assign_rect = {l + 148, 238, l + 280, 280};
}

}  // namespace zorvek
