// libFuzzer target: the settings reader on any bytes. What it accepts must
// come back unchanged through the writer and the reader again.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "shell/config.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const zorvek::Config defaults = zorvek::default_config(std::nullopt);
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::optional<zorvek::Config> config = zorvek::parse_config(text, defaults);
    if (!config) return 0;
    const std::optional<zorvek::Config> again = zorvek::parse_config(zorvek::config_to_json(*config), defaults);
    if (!again || !(*again == *config)) __builtin_trap();
    return 0;
}
