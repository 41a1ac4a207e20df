// A key press as the editor's portable handlers see it: the Windows
// virtual-key code (vkey.hpp names them) and the modifiers held when the
// message arrived.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace zorvek {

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
