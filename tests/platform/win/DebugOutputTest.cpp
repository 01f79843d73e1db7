/*
 * Checks that a capture object records debug strings as wide text, one entry for each call, and
 * that the copy to stderr follows a switch unless a debugger is attached.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include "win/DebugOutput.h"

namespace {

TEST(DebugOutput, CaptureRecordsEachStringAsSent) {
    win::DebugOutputCapture capture;
    win::OutputDebugStringW(L"2024-01-02 03:04:05:006[T_XX][INFO] 你好");
    win::OutputDebugStringW(L"\n");
    // A null string adds no entry, so four calls leave three strings.
    win::OutputDebugStringW(nullptr);
    // The narrow bytes are read as UTF-8: the last three become one wide character.
    win::OutputDebugStringA("plain \xE4\xBD\xA0");
    auto strings = capture.Strings();
    ASSERT_EQ(strings.size(), 3u);
    EXPECT_EQ(strings[0], L"2024-01-02 03:04:05:006[T_XX][INFO] 你好");
    EXPECT_EQ(strings[1], L"\n");
    EXPECT_EQ(strings[2], L"plain 你");
    capture.Clear();
    EXPECT_TRUE(capture.Strings().empty());
}

TEST(DebugOutput, ReachesStderrOnlyWithADebuggerOrWhenAsked) {
    // The expected descriptor depends on how the test is run: under a debugger stderr is in use
    // even before the switch is set.
    const int quiet = win::IsDebuggerPresent() ? STDERR_FILENO : -1;
    EXPECT_EQ(win::DebugOutputFd(), quiet);
    win::SetDebugOutputToStderr(true);
    EXPECT_EQ(win::DebugOutputFd(), STDERR_FILENO);
    win::OutputDebugStringW(L"debug output test line\n");
    win::SetDebugOutputToStderr(false);
    EXPECT_EQ(win::DebugOutputFd(), quiet);
}

}  // namespace
