// The platform-free half of the update code's HTTP GET: what a request
// answers, how its body is handed on, and the byte limit that bounds it.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace zorvek {

inline constexpr size_t HTTP_CHUNK_BYTES = 65'536;

// Takes one chunk of the body; an error text stops the request with that text.
using BodyConsumer = std::function<std::optional<std::string>(std::span<const uint8_t>)>;

// The numeric status, or an error text.
using HttpOutcome = std::variant<uint32_t, std::string>;

// Counts the body's bytes against the caller's limit before each chunk is used,
// so no more than the limit is ever kept or written.
class BodyLimit {
public:
    explicit BodyLimit(uint64_t limit) : limit_(limit) {}
    // "response is larger than {limit} bytes" once the total passes the limit.
    std::optional<std::string> admit(uint64_t bytes);
    uint64_t total() const { return total_; }

private:
    uint64_t limit_;
    uint64_t total_ = 0;
};

// The request target: the URL path followed by its query and fragment, or
// "/" when both are empty.
std::u16string http_object_name(std::u16string_view path, std::u16string_view extra);

}  // namespace zorvek
