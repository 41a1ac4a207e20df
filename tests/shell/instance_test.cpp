#include "shell/instance.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace zorvek {
namespace {

std::u16string units(std::initializer_list<char16_t> list) { return std::u16string(list); }

TEST(ForwardedArguments, RoundTripKeepsOrderAndEveryCodeUnit) {
    const std::vector<std::u16string> args = {u"--edit", u"C:\\Bilder\\Schnappschu\u00df \u65e5.png",
                                              units({u'a', 0xD800, u'b'}), units({0xDC00})};
    const std::u16string buffer = encode_forward_args(args);
    EXPECT_EQ(buffer.size(), 6 + 1 + args[1].size() + 1 + 3 + 1 + 1 + 1);
    EXPECT_EQ(decode_forward_args(buffer.data(), buffer.size() * 2), args);
}

TEST(ForwardedArguments, EdgeCasesOfTheWireForm) {
    EXPECT_TRUE(encode_forward_args({}).empty());
    EXPECT_TRUE(decode_forward_args(nullptr, 0).empty());
    EXPECT_TRUE(decode_forward_args(u"x", 1).empty());  // below one code unit

    // Empty arguments vanish in transit.
    const std::u16string with_empty = encode_forward_args({u"a", u"", u"b"});
    EXPECT_EQ(decode_forward_args(with_empty.data(), with_empty.size() * 2),
              (std::vector<std::u16string>{u"a", u"b"}));

    // A last piece without NUL is kept; an odd trailing byte is ignored.
    using namespace std::string_literals;
    const std::u16string open = u"--edit\0x.png"s;
    EXPECT_EQ(decode_forward_args(open.data(), open.size() * 2 + 1),
              (std::vector<std::u16string>{u"--edit", u"x.png"}));
}

TEST(ForwardedArguments, EachMessageTakesExactlyItsOwnList) {
    ForwardedArgsQueue queue;
    const uint64_t a = queue.push({L"--edit", L"a.png"});
    const uint64_t b = queue.push({L"--edit", L"b.png"});
    const uint64_t c = queue.push({});
    ASSERT_NE(a, 0u);
    EXPECT_NE(a, b);

    // The second list's message comes first: it still gets its own list, and
    // the first message later gets the first list (no queue running one behind).
    EXPECT_EQ(queue.take(b), (ForwardedArgsQueue::Args{L"--edit", L"b.png"}));
    EXPECT_EQ(queue.take(b), std::nullopt) << "a list is taken once";
    EXPECT_EQ(queue.take(a), (ForwardedArgsQueue::Args{L"--edit", L"a.png"}));
    EXPECT_EQ(queue.take(999), std::nullopt) << "an id that never existed takes nothing";

    // Id 0 (a start whose send failed) takes the oldest list, then an empty one.
    EXPECT_EQ(queue.take(0), ForwardedArgsQueue::Args{});
    EXPECT_EQ(queue.take(c), std::nullopt);
    queue.push({L"--background"});
    EXPECT_EQ(queue.take(0), (ForwardedArgsQueue::Args{L"--background"}));
    EXPECT_EQ(queue.take(0), ForwardedArgsQueue::Args{});
}

}  // namespace
}  // namespace zorvek
