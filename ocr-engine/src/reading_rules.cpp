/*
 * Keeps the switches of the reading rules as one process-wide bit mask, where a set bit means the
 * rule is off. A rule's enum value is both its place in the name table and its bit, so the two
 * orders must match.
 */
#include "reading_rules.hpp"

#include <array>
#include <atomic>

namespace zorvek {

namespace {

// In the order of ReadingRule.
constexpr std::array<std::string_view, READING_RULE_COUNT> RULE_NAMES = {
    "space_recovery",     "space_behind_letter",  "read_space_check", "cjk_bar",
    "fullwidth_ascii",    "number_digits",        "straight_quotes",  "second_reading",
    "thin_backslash",     "free_backslash",       "path_slash",       "path_letter",
    "path_space",         "left_out_backslash",   "word_start_backslash", "network_m",
    "double_backslash",   "bar_stroke",           "bar_spaces"};

// One bit per rule switched off; lines are read on several threads at once.
std::atomic<uint32_t> g_rules_off{0};

}  // namespace

std::string_view reading_rule_name(ReadingRule rule) {
    // The count value and anything beyond it give an empty name instead of a read past the table.
    return size_t(rule) < READING_RULE_COUNT ? RULE_NAMES[size_t(rule)] : std::string_view{};
}

std::optional<ReadingRule> reading_rule_named(std::string_view name) {
    for (size_t i = 0; i < READING_RULE_COUNT; ++i)
        if (RULE_NAMES[i] == name) return ReadingRule(i);
    return std::nullopt;
}

bool reading_rule_on(ReadingRule rule) {
    return !(g_rules_off.load(std::memory_order_relaxed) & (1u << unsigned(rule)));
}

// Each call replaces the whole mask, so an empty list switches every rule on again.
// "cjk_bar,number_digits" sets bits 3 and 5, a mask of 40.
std::string set_reading_rules_off(std::string_view names) {
    uint32_t off = 0;
    while (!names.empty()) {
        const size_t comma = names.find(',');
        const std::string_view name = names.substr(0, comma);
        names = comma == std::string_view::npos ? std::string_view{} : names.substr(comma + 1);
        if (name.empty()) continue;
        if (name == "all") {
            // With 19 rules this sets bits 0 to 18. Parsing goes on, so an unknown name after
            // "all" is still reported.
            off = (1u << READING_RULE_COUNT) - 1;
            continue;
        }
        const std::optional<ReadingRule> rule = reading_rule_named(name);
        // Returns before the store, so a list with an unknown name leaves the former setting
        // untouched.
        if (!rule) return std::string(name);
        off |= 1u << unsigned(*rule);
    }
    g_rules_off.store(off, std::memory_order_relaxed);
    return {};
}

}  // namespace zorvek
