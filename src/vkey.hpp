// Windows virtual-key codes the portable code names (the hotkey rules, the
// overlay's and the editor's keys), so that it needs no windows.h and can be
// fed raw WM_KEYDOWN codes.
#pragma once
#include <cstdint>

namespace zorvek {

inline constexpr std::uint32_t VKEY_BACK = 0x08;
inline constexpr std::uint32_t VKEY_TAB = 0x09;
inline constexpr std::uint32_t VKEY_RETURN = 0x0D;
inline constexpr std::uint32_t VKEY_SHIFT = 0x10;
inline constexpr std::uint32_t VKEY_CONTROL = 0x11;
inline constexpr std::uint32_t VKEY_MENU = 0x12;
inline constexpr std::uint32_t VKEY_ESCAPE = 0x1B;
inline constexpr std::uint32_t VKEY_SPACE = 0x20;
inline constexpr std::uint32_t VKEY_END = 0x23;
inline constexpr std::uint32_t VKEY_HOME = 0x24;
inline constexpr std::uint32_t VKEY_LEFT = 0x25;
inline constexpr std::uint32_t VKEY_UP = 0x26;
inline constexpr std::uint32_t VKEY_RIGHT = 0x27;
inline constexpr std::uint32_t VKEY_DOWN = 0x28;
inline constexpr std::uint32_t VKEY_DELETE = 0x2E;
inline constexpr std::uint32_t VKEY_LWIN = 0x5B;
inline constexpr std::uint32_t VKEY_RWIN = 0x5C;
inline constexpr std::uint32_t VKEY_APPS = 0x5D;
inline constexpr std::uint32_t VKEY_NUMPAD0 = 0x60;
inline constexpr std::uint32_t VKEY_NUMPAD1 = 0x61;
inline constexpr std::uint32_t VKEY_ADD = 0x6B;
inline constexpr std::uint32_t VKEY_SUBTRACT = 0x6D;
inline constexpr std::uint32_t VKEY_F12 = 0x7B;
inline constexpr std::uint32_t VKEY_LSHIFT = 0xA0;
inline constexpr std::uint32_t VKEY_RMENU = 0xA5;
inline constexpr std::uint32_t VKEY_OEM_PLUS = 0xBB;
inline constexpr std::uint32_t VKEY_OEM_MINUS = 0xBD;

}  // namespace zorvek
