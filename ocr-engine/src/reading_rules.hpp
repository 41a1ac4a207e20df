#pragma once
// The rules that edit the recogniser's plain reading of a line. Each can be switched off on
// its own, so that the bench can count the lines it mends and the lines it breaks; the
// program runs with all of them on. With all off, a line reads as the recogniser's greedy
// decode alone.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zorvek {

enum class ReadingRule : uint8_t {
    space_recovery,        // a space the recogniser scored second at a gap, kept at a word gap
    space_behind_letter,   // a space the recogniser gave to the letter before a gap
    read_space_check,      // a read space beside a mark that joins a token, where no word gap is
    cjk_bar,               // U+4E28 in a Latin line is a table's bar
    fullwidth_ascii,       // a full-width mark beside ASCII text is its ASCII form
    number_digits,         // o and l read inside a number are 0 and 1
    straight_quotes,       // curly quotes in a line with straight ones are straight
    second_reading,        // a path is read again enlarged softer
    thin_backslash,        // a thin letter, quote or bracket of a path whose ink is a backslash
    free_backslash,        // the same outside a path, where the stroke is a backslash by itself
    path_slash,            // a slash in a path whose ink leans as a backslash
    path_letter,           // N, V, K or A in a path whose ink is a backslash's stroke alone
    path_space,            // a space in a path that stands on a backslash's stroke
    left_out_backslash,    // a backslash read as nothing between two characters
    word_start_backslash,  // outside a path, one read as nothing before a word
    network_m,             // the two backslashes of a network path read as M
    double_backslash,      // two backslashes side by side read as one
    bar_stroke,            // a bracket, I, l, 1, !, slash or arrow whose ink is a bar's stroke
    bar_spaces,            // the spaces that pad a bar in a table's row
    count
};

constexpr size_t READING_RULE_COUNT = size_t(ReadingRule::count);

// The rule's name as the bench spells it ("space_recovery"), and the rule of a name.
std::string_view reading_rule_name(ReadingRule rule);
std::optional<ReadingRule> reading_rule_named(std::string_view name);

// Whether a rule is on (all are, unless the bench switched some off).
bool reading_rule_on(ReadingRule rule);

// Switches rules off for the whole process: a comma-separated list of names, or "all".
// Returns the first name it does not know, or an empty text. Set before any line is read.
std::string set_reading_rules_off(std::string_view names);

}  // namespace zorvek
