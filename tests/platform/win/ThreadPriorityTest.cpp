// Thread priority requests: lowering always works, raising is best effort, and each thread has its own.
#include <gtest/gtest.h>

#include <thread>

#include "win/ThreadPriority.h"

namespace {

TEST(ThreadPriorityTest, RequestsApplyToTheCallingThreadOnly) {
    std::thread([] {
        EXPECT_EQ(win::SetCurrentThreadPriority(win::THREAD_PRIORITY_BELOW_NORMAL), 1);
        EXPECT_EQ(win::GetCurrentThreadPriority(), win::THREAD_PRIORITY_BELOW_NORMAL);
        // Raising needs a privilege: granted or refused, the answer says which.
        const bool raised = win::SetCurrentThreadPriority(win::THREAD_PRIORITY_HIGHEST) == 1;
        EXPECT_EQ(win::GetCurrentThreadPriority(),
                  raised ? win::THREAD_PRIORITY_HIGHEST : win::THREAD_PRIORITY_BELOW_NORMAL);
    }).join();
    EXPECT_EQ(win::GetCurrentThreadPriority(), win::THREAD_PRIORITY_NORMAL);
    EXPECT_EQ(win::SetCurrentThreadPriority(7), 0);
}

}  // namespace
