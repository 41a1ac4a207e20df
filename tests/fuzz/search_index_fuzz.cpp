// libFuzzer target: the search index reader on any bytes. What it accepts
// must come back unchanged through the writer and the reader again.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "library/search.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const zorvek::ParsedSearchIndex parsed = zorvek::parse_search_index(text);
    if (!parsed.index) {
        if (parsed.error.empty()) __builtin_trap();  // every rejection says why
        return 0;
    }
    const std::string written = zorvek::search_index_to_json(*parsed.index);
    const zorvek::ParsedSearchIndex again = zorvek::parse_search_index(written);
    if (!again.index || !(*again.index == *parsed.index)) __builtin_trap();
    return 0;
}
