// The reaper of unwatched children: a shell-started child that ends is collected, so it stays no zombie, and the
// reaper's thread is joined when the reaper goes.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <thread>

#include "support/ThreadCount.h"
#include "win/ChildReaper.h"
#include "win/Process.h"

namespace {

// Waits (real time, at most ten seconds) until the reaper has let go of every child.
bool ReaperIdle(win::ChildReaper& reaper) {
    for (int i = 0; i < 5000 && reaper.Watched() != 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return reaper.Watched() == 0;
}

TEST(ChildReaper, EndedChildIsCollectedAndTheThreadJoinedWithTheReaper) {
    const size_t before = test_support::BaselineThreadCount();
    pid_t pid = 0;
    {
        win::ChildReaper reaper;
        win::ProcessInfo child;
        ASSERT_TRUE(win::CreateProcess({"/bin/true"}, &child));
        pid = child.pid;
        ASSERT_TRUE(reaper.Reap(pid));
        ASSERT_TRUE(ReaperIdle(reaper));
        int status = 0;
        EXPECT_EQ(waitpid(pid, &status, WNOHANG), -1);  // already collected
        EXPECT_EQ(errno, ECHILD);
    }
    EXPECT_EQ(test_support::WaitForThreadCount(before), before);
}

TEST(ChildReaper, RunningChildDoesNotHoldTheReapersEnd) {
    const size_t before = test_support::BaselineThreadCount();
    win::ProcessInfo child;
    ASSERT_TRUE(win::CreateProcess({"/bin/sleep", "30"}, &child));
    {
        win::ChildReaper reaper;
        ASSERT_TRUE(reaper.Reap(child.pid));
        EXPECT_EQ(reaper.Watched(), 1u);
    }  // joins its thread at once; the child is left running
    EXPECT_EQ(test_support::WaitForThreadCount(before), before);
    kill(child.pid, SIGKILL);
    EXPECT_EQ(win::WaitForProcessExit(child), 128 + SIGKILL);
}

}  // namespace
