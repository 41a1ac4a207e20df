/*
 * Checks that a modal loop which hands its messages to dispatch_modal_message loses nothing meant
 * for the main loop: the main loop's thread messages are held in order for take_held_messages, and
 * WM_QUIT goes back into the queue. The last test covers system error texts.
 */
#include <gtest/gtest.h>

#include "app_win.hpp"

namespace zorvek {
namespace {

TEST(ModalLoop, KeepsTheMainLoopsThreadMessagesForItsNextTurn) {
    // Held messages stay until taken, so leftovers from earlier tests would be counted below.
    take_held_messages();
    const DWORD me = GetCurrentThreadId();
    MSG msg;
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
    ASSERT_TRUE(PostThreadMessageW(me, WM_EDITOR_CLOSED, 0, 0));
    ASSERT_TRUE(PostThreadMessageW(me, WM_USER + 77, 0, 0));  // not the main loop's
    ASSERT_TRUE(PostThreadMessageW(me, WM_CAPTURE_READY, 0, 0));
    ASSERT_TRUE(PostThreadMessageW(me, WM_HOTKEY_ASSIGN, 0, 0));  // the dialog's own end

    // A dialog's loop: acts on its own id, hands everything else on.
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (msg.message == WM_HOTKEY_ASSIGN) break;
        ASSERT_TRUE(dispatch_modal_message(msg));
    }
    const std::vector<MSG> held = take_held_messages();
    ASSERT_EQ(held.size(), 2u);
    EXPECT_EQ(held[0].message, WM_EDITOR_CLOSED);
    EXPECT_EQ(held[1].message, WM_CAPTURE_READY);
    EXPECT_TRUE(take_held_messages().empty());
}

TEST(ModalLoop, QuitEndsTheModalLoopAndReachesTheMainLoop) {
    MSG quit{};
    quit.message = WM_QUIT;
    EXPECT_FALSE(dispatch_modal_message(quit));
    MSG msg;
    // Removing it also keeps it from ending a later test's message loop.
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
}

TEST(StartupBoxes, SystemErrorTextCarriesTheHresult) {
    // ERROR_ACCESS_DENIED is 5, and 0x80070000 | 5 = 0x80070005.
    const std::wstring text = system_error_text(ERROR_ACCESS_DENIED);
    EXPECT_NE(text.find(L"(0x80070005)"), std::wstring::npos) << std::string(text.begin(), text.end());
    EXPECT_EQ(system_error_text(0xFFFF), L"0x8007FFFF");  // no message text: the code alone
}

}  // namespace
}  // namespace zorvek
