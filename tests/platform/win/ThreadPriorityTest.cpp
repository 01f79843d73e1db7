// Thread priority requests: a lowering is honoured for the calling thread only; a raise answers whether it was.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <thread>

#include "win/ThreadPriority.h"

namespace {

int OwnNice() { return getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid))); }

TEST(ThreadPriorityTest, LoweringAppliesToTheCallingThreadOnly) {
    const int before = OwnNice();
    int inside = 0;
    std::thread worker([&] {
        EXPECT_EQ(win::SetCurrentThreadPriority(win::THREAD_PRIORITY_LOWEST), 1);
        inside = OwnNice();
    });
    worker.join();
    EXPECT_GT(inside, before);
    EXPECT_EQ(OwnNice(), before);
}

TEST(ThreadPriorityTest, ARaiseIsARequest) {
    std::thread worker([] {
        const int before = OwnNice();
        const int honoured = win::SetCurrentThreadPriority(win::THREAD_PRIORITY_HIGHEST);
        EXPECT_EQ(OwnNice() < before, honoured == 1);
    });
    worker.join();
}
TEST(ThreadPriorityTest, EachThreadReadsBackItsOwnLevel) {
    std::thread([] {
        EXPECT_EQ(win::SetCurrentThreadPriority(win::THREAD_PRIORITY_BELOW_NORMAL), 1);
        EXPECT_EQ(win::GetCurrentThreadPriority(), win::THREAD_PRIORITY_BELOW_NORMAL);
        // Raising needs a privilege: granted or refused, the answer says which.
        const bool raised = win::SetCurrentThreadPriority(win::THREAD_PRIORITY_HIGHEST) == 1;
        EXPECT_EQ(win::GetCurrentThreadPriority(),
                  raised ? win::THREAD_PRIORITY_HIGHEST : win::THREAD_PRIORITY_BELOW_NORMAL);
    }).join();
    EXPECT_EQ(win::GetCurrentThreadPriority(), win::THREAD_PRIORITY_NORMAL);
    EXPECT_EQ(win::SetCurrentThreadPriority(7), 0);  // not a level
}

}  // namespace
