/*
 * Works out what the Run value should hold, without touching the registry itself.
 * normalized_run_value trims the stored text, startup_candidate takes a program path from it, and
 * that path is kept if is_file accepts it, else the running executable takes its place. The result
 * is put in the standard form and given back only when it differs from the trimmed text.
 */
#include "shell/startup.hpp"

#include "base/text.hpp"

namespace zorvek {

namespace {

char16_t ascii_lower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; }

}  // namespace

std::u16string standard_run_value(std::u16string_view exe_path) {
    std::u16string v = u"\"";
    v += exe_path;
    v += u"\" --background";
    return v;
}

std::u16string_view trim_unicode_whitespace(std::u16string_view text) {
    while (!text.empty() && is_unicode_white_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_unicode_white_space(text.back())) text.remove_suffix(1);
    return text;
}

std::optional<std::u16string> startup_candidate(std::u16string_view v) {
    if (!v.empty() && v.front() == u'"') {
        const auto close = v.find(u'"', 1);
        if (close == std::u16string_view::npos) return std::nullopt;
        return std::u16string(v.substr(1, close - 1));
    }
    std::u16string_view candidate = v;
    // The bound i + 4 <= v.size() keeps v[i + 3] in range. For C:\a\b.EXE /x the cut falls right
    // after .EXE, so the arguments are dropped.
    for (std::size_t i = 0; i + 4 <= v.size(); ++i) {
        if (v[i] == u'.' && ascii_lower(v[i + 1]) == u'e' && ascii_lower(v[i + 2]) == u'x' && ascii_lower(v[i + 3]) == u'e') {
            candidate = v.substr(0, i + 4);
            break;
        }
    }
    candidate = trim_unicode_whitespace(candidate);
    if (candidate.empty()) return std::nullopt;
    return std::u16string(candidate);
}

std::optional<std::u16string> normalized_run_value(std::u16string_view stored_value,
                                                   const std::function<bool(std::u16string_view)>& is_file,
                                                   const std::optional<std::u16string>& running_exe) {
    const auto v = trim_unicode_whitespace(stored_value);
    std::optional<std::u16string> target;
    if (const auto candidate = startup_candidate(v); candidate && !candidate->empty() && is_file(*candidate)) {
        target = *candidate;
    } else {
        target = running_exe;
    }
    if (!target) return std::nullopt;
    auto wanted = standard_run_value(*target);
    // Compared with the trimmed text, so a value that differs only in outer white space is left
    // alone.
    if (wanted == v) return std::nullopt;
    return wanted;
}

}  // namespace zorvek
