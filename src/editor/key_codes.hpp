// A key press as the editor's portable handlers see it: the Windows
// virtual-key code (the same numbers on every platform) and the modifiers
// held when the message arrived.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace zorvek {

namespace keys {
inline constexpr std::uint32_t BACKSPACE = 0x08;
inline constexpr std::uint32_t ENTER = 0x0D;
inline constexpr std::uint32_t ESCAPE = 0x1B;
inline constexpr std::uint32_t END = 0x23;
inline constexpr std::uint32_t HOME = 0x24;
inline constexpr std::uint32_t LEFT = 0x25;
inline constexpr std::uint32_t UP = 0x26;
inline constexpr std::uint32_t RIGHT = 0x27;
inline constexpr std::uint32_t DOWN = 0x28;
inline constexpr std::uint32_t DELETE_KEY = 0x2E;
inline constexpr std::uint32_t A = 0x41;
inline constexpr std::uint32_t C = 0x43;
inline constexpr std::uint32_t V = 0x56;
inline constexpr std::uint32_t X = 0x58;
inline constexpr std::uint32_t Z = 0x5A;
}  // namespace keys

struct EditKey {
    std::uint32_t code = 0;  // virtual-key code
    bool ctrl = false;
    bool shift = false;
    bool alt = false;
};

// What a key handler did with a key.
enum class KeyOutcome : std::uint8_t {
    Handled,    // done: repaint
    PassOn,     // not ours: the window gives it to the default handling
    CtrlTable,  // run the editor's Ctrl shortcuts for it (save, copy, undo...)
};

// Reads the clipboard's Unicode text as UTF-8; none when it holds no text or
// cannot be read. Handlers call it only for a paste.
using ClipboardTextReader = std::function<std::optional<std::string>()>;

}  // namespace zorvek
