#include "http_body.hpp"

namespace zorvek {

std::optional<std::string> BodyLimit::admit(uint64_t bytes) {
    // Saturating, so a huge chunk count can never wrap around below the limit.
    total_ = bytes > UINT64_MAX - total_ ? UINT64_MAX : total_ + bytes;
    if (total_ > limit_) return "response is larger than " + std::to_string(limit_) + " bytes";
    return std::nullopt;
}

std::u16string http_object_name(std::u16string_view path, std::u16string_view extra) {
    if (path.empty() && extra.empty()) return u"/";
    std::u16string name;
    name.reserve(path.size() + extra.size());
    name.append(path).append(extra);
    return name;
}

}  // namespace zorvek
