/*
 * Checks how command-line arguments and the current state choose an activation action, how an edit
 * path is rewritten before it is sent, and how editor requests are queued. The first two tests
 * walk tables of cases, passing the row's name along where there is one so that a failure can be
 * traced. The functions under test get their state as arguments, so no window or running program
 * is needed.
 */
#include "capture/snip.hpp"

#include <gtest/gtest.h>

namespace zorvek {
namespace {

using Kind = ActivationAction::Kind;

TEST(Activation, ArgumentsDecideWhatHappens) {
    struct Case {
        const char* name;
        std::vector<std::wstring> args;
        bool snip_active, overlay_open, editor_open;
        Kind kind;
        std::size_t path_index = 0;
    } const cases[] = {
        {"no arguments: running toast", {}, false, false, false, Kind::RunningToast},
        {"--edit opens the next argument", {L"--edit", L"a.png"}, false, false, false, Kind::OpenImage, 1},
        {"--edit wins over --background", {L"--edit", L"a.png", L"--background"}, false, false, false,
         Kind::OpenImage, 1},
        {"the first --edit counts", {L"x", L"--edit", L"--edit", L"b.png"}, false, false, false, Kind::OpenImage, 2},
        {"--edit last does nothing, not even the toast", {L"--edit"}, false, false, false, Kind::Nothing},
        {"--edit last does nothing after --background", {L"--background", L"--edit"}, false, false, false,
         Kind::Nothing},
        {"--edit is case-sensitive", {L"--EDIT", L"a.png"}, false, false, false, Kind::RunningToast},
        {"--background shows nothing", {L"--background"}, false, false, false, Kind::Nothing},
        {"--edit opens even while a snip runs (the open is deferred)", {L"--edit", L"a.png"}, true, true, true,
         Kind::OpenImage, 1},
        {"a running overlay comes forward", {}, true, true, false, Kind::ForegroundOverlay},
        {"a full-screen snip: nothing", {}, true, false, true, Kind::Nothing},
        {"the editor comes forward", {L"unknown"}, false, false, true, Kind::ForegroundEditor},
    };
    for (const auto& c : cases) {
        const ActivationAction a = decide_activation(c.args, c.snip_active, c.overlay_open, c.editor_open);
        EXPECT_EQ(a.kind, c.kind) << c.name;
        // The index has a meaning just for an opened image. For {"x", "--edit", "--edit", "b.png"}
        // the first "--edit" is at 1, so the path is argument 2, although that text is itself
        // "--edit".
        if (c.kind == Kind::OpenImage) {
            EXPECT_EQ(a.path_index, c.path_index) << c.name;
        }
    }
}

TEST(Activation, ASecondStartSendsTheEditPathMadeAbsolute) {
    const auto absolute = [](const std::wstring& p) { return L"C:\\where\\typed\\" + p; };
    struct Case {
        std::vector<std::wstring> args, sent;
    } const cases[] = {
        {{L"--edit", L"shot.png"}, {L"--edit", L"C:\\where\\typed\\shot.png"}},
        // Only the path "--edit" takes is touched: the same rule as the opening.
        {{L"x.png", L"--edit", L"--edit", L"b.png"}, {L"x.png", L"--edit", L"C:\\where\\typed\\--edit", L"b.png"}},
        {{L"--background", L"a.png"}, {L"--background", L"a.png"}},
        {{L"--edit"}, {L"--edit"}},
        {{}, {}},
    };
    for (const auto& c : cases) {
        // The rewrite happens in place, so it works on a copy of the constant row.
        std::vector<std::wstring> args = c.args;
        make_edit_path_absolute(args, absolute);
        EXPECT_EQ(args, c.sent);
    }
    // A path the system cannot make absolute is sent as typed.
    std::vector<std::wstring> args{L"--edit", L"shot.png"};
    // An empty result from the callback stands for failure and must leave the argument untouched.
    make_edit_path_absolute(args, [](const std::wstring&) { return std::wstring(); });
    EXPECT_EQ(args[1], L"shot.png");
}

TEST(EditorQueue, KeepsOneRequestPerPathInArrivalOrder) {
    std::deque<std::filesystem::path> queue;
    EXPECT_TRUE(queue_editor_request(queue, "shots/a.png"));
    EXPECT_TRUE(queue_editor_request(queue, "shots/b.png"));
    EXPECT_FALSE(queue_editor_request(queue, "shots/a.png"));
    // Path comparison goes element by element, so a doubled separator makes no difference, while
    // the letter case in the next call does.
    EXPECT_FALSE(queue_editor_request(queue, "shots//a.png")) << "equal as paths";
    EXPECT_TRUE(queue_editor_request(queue, "shots/A.png"));
    // Stops here on a wrong size, since front() on an empty queue is undefined.
    ASSERT_EQ(queue.size(), 3u);
    EXPECT_EQ(queue.front(), "shots/a.png");
}

}  // namespace
}  // namespace zorvek
