// The capture shortcut: rules and texts that need no Win32.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace zorvek {

// The rejection text when the combination may not be the capture shortcut.
std::optional<std::string> validate_hotkey(uint32_t modifiers, uint32_t key);

}  // namespace zorvek
