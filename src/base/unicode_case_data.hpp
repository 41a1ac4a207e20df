// Tables of the Unicode full lower-case mapping and of the Cased and
// Case_Ignorable properties (generated into unicode_case_data.cpp).
#pragma once
#include <cstddef>
#include <cstdint>
#include <iterator>

namespace zorvek {

struct LowerPair {
    std::uint32_t from, to;
};
struct LowerMulti {
    std::uint32_t from;
    std::uint32_t to[3];  // unused places hold 0
};
struct CodeRange {
    std::uint32_t first, last;
};

// All sorted by their first member. Capital sigma is left to the caller.
extern const LowerPair UNICODE_LOWER_SINGLE[];
extern const std::size_t UNICODE_LOWER_SINGLE_COUNT;
extern const LowerMulti UNICODE_LOWER_MULTI[];
extern const std::size_t UNICODE_LOWER_MULTI_COUNT;
extern const CodeRange UNICODE_CASED[];
extern const std::size_t UNICODE_CASED_COUNT;
extern const CodeRange UNICODE_CASE_IGNORABLE[];
extern const std::size_t UNICODE_CASE_IGNORABLE_COUNT;

}  // namespace zorvek
