// The update code's one HTTP GET, over WinHTTP.
#pragma once
#include <cstdint>
#include <string>

#include "http_body.hpp"

namespace zorvek {

// A fresh synchronous WinHTTP session per call, every stage bounded by a
// time-out. For status 200 the whole body has gone to `consume`, in order and
// never more than `limit` bytes; for any other status none of it was read.
HttpOutcome http_get(const std::string& url, uint64_t limit, const BodyConsumer& consume);

}  // namespace zorvek
