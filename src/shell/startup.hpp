#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace zorvek {

// The Run value's name under HKCU\SOFTWARE\Microsoft\Windows\CurrentVersion\Run.
inline constexpr char16_t STARTUP_VALUE_NAME[] = u"Zorvek";

// "\"<exe>\" --background": the only form the program writes.
std::u16string standard_run_value(std::u16string_view exe_path);

// Takes white space, as Unicode defines it, off both ends.
std::u16string_view trim_unicode_whitespace(std::u16string_view text);

// The program path a (trimmed) Run value names: the quoted part, else the text up
// to the first ".exe" (any ASCII case), else the whole text; none when empty or unclosed.
std::optional<std::u16string> startup_candidate(std::u16string_view trimmed_value);

// The text the start-up rewrite should store, or none when the stored value is
// already right or no executable path is known. `is_file` tells whether a path
// names an existing file (not a folder).
std::optional<std::u16string> normalized_run_value(std::u16string_view stored_value,
                                                   const std::function<bool(std::u16string_view)>& is_file,
                                                   const std::optional<std::u16string>& running_exe);

}  // namespace zorvek
