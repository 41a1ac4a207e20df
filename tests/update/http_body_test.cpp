/*
 * Pins down small helpers of the update code: the byte count that caps a response body, the
 * request target made from path and query, and the texts and codes of errors.
 */
#include "http_body.hpp"

#include <gtest/gtest.h>

#include "update_errors.hpp"

namespace zorvek {
namespace {

TEST(HttpBody, LimitAdmitsExactlyTheLimitAndStopsAtTheNextByte) {
    BodyLimit manifest(65'536);
    EXPECT_EQ(manifest.admit(65'535), std::nullopt);
    EXPECT_EQ(manifest.admit(1), std::nullopt);
    EXPECT_EQ(manifest.admit(0), std::nullopt);
    // The count stands at 65,536 by now, so one more byte is refused; the message names the limit,
    // not the count.
    EXPECT_EQ(manifest.admit(1), "response is larger than 65536 bytes");

    BodyLimit nothing(0);
    EXPECT_EQ(nothing.admit(1), "response is larger than 0 bytes");
    BodyLimit huge(UINT64_MAX);
    EXPECT_EQ(huge.admit(UINT64_MAX), std::nullopt);
    EXPECT_EQ(huge.admit(1), std::nullopt) << "the count saturates instead of wrapping";
}

TEST(HttpBody, RequestTargetIsPathAndQueryOrSlash) {
    EXPECT_EQ(http_object_name(u"", u""), u"/");
    EXPECT_EQ(http_object_name(u"/zorvek/update.json", u""), u"/zorvek/update.json");
    EXPECT_EQ(http_object_name(u"/a", u"?b=1#c"), u"/a?b=1#c");
    EXPECT_EQ(http_object_name(u"", u"?b=1"), u"?b=1");
}

TEST(UpdateErrors, WindowsAndFileErrorShapes) {
    EXPECT_EQ(format_windows_error("Access is denied.\r\n", hresult_from_win32(5)), "Access is denied. (0x80070005)");
    // Text that is only white space leaves the bare code, without brackets. 12029 is 0x2EFD,
    // placed below 0x8007.
    EXPECT_EQ(format_windows_error(" \r\n", hresult_from_win32(12029)), "0x80072EFD");
    EXPECT_EQ(hresult_from_win32(0), 0u);
    // An NTSTATUS is marked by setting bit 0x10000000, which turns 0xC0 at the front into 0xD0.
    EXPECT_EQ(hresult_from_nt(0xC000A000), 0xD000A000u);
    EXPECT_EQ(format_os_error("The system cannot find the file specified.\r\n", 2),
              "The system cannot find the file specified. (os error 2)");
}

}  // namespace
}  // namespace zorvek
