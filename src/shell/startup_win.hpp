#pragma once

#include <windows.h>

#include <filesystem>
#include <optional>
#include <string>

namespace zorvek {

// Full path of the running executable, or none when the system cannot give it.
std::optional<std::filesystem::path> running_executable_path();

// Creates and opens the Run key for reading and writing; null with `error` set on failure.
HKEY open_run_key(LSTATUS* error = nullptr);
// The "Zorvek" value as text: REG_SZ or REG_EXPAND_SZ (not expanded), valid UTF-16.
std::optional<std::u16string> read_startup_value(HKEY key);
LSTATUS write_startup_value(HKEY key, const std::u16string& text);

// True exactly when the Run key holds a readable "Zorvek" text value.
bool is_startup_enabled();

// Rewrites an existing Run value to its standard form (keeping a program that
// still exists) and gives what is_startup_enabled finds afterwards.
bool normalize_startup_value();

// Removes the Run value when `enabled`, else writes it for the running
// executable; gives what is_startup_enabled finds afterwards. Failures are silent.
bool toggle_startup(bool enabled);

}  // namespace zorvek
