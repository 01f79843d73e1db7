// The media library's task join: first failure, suspension, exactly one completion, late reports.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "common/WhenAllTask.h"

using VKLIVE_COMMON::WhenAllTask;

namespace {

// Drives WhenAllTask joins through reports and checks what the callback receives, how often it
// runs and what the counters say. A table of report sequences covers the plain logic; the later
// tests add threads, a blocking waitAll and joins without a callback. The joins are created with
// new and never deleted here: a sync join goes in waitAll, an async one when its last awaited
// report arrives. After that point an async join's pointer must not be used, only a copy of its
// report function.
struct Report {
    int code;
    std::string text;
};

struct Case {
    const char* name;
    bool suspend;
    int count;
    std::vector<Report> reports;
    int setCount;  // -1: no setCount
    std::vector<Report> afterSetCount;
    int wantCalls;
    int wantCode;
    std::string wantText;
    int wantFailures;
};

TEST(WhenAllTaskTest, ReportSequencesGiveTheFirstFailure) {
    const Case cases[] = {
        {"two successes", false, 2, {{0, "a"}, {0, "b"}}, -1, {}, 1, 0, "", 0},
        {"two failures", false, 2, {{5, "a"}, {7, "b"}}, -1, {}, 1, 5, "a", 2},
        {"success then failure", false, 2, {{0, "x"}, {3, "y"}}, -1, {}, 1, 3, "y", 1},
        {"count 0", false, 0, {{4, "first"}}, -1, {}, 1, 4, "first", 1},
        {"suspended then 3", true, 2, {{0, "a"}, {9, "b"}, {0, "c"}}, 3, {}, 1, -1, "", 1},
        {"suspended then 5", true, 2, {{0, "a"}, {9, "b"}, {0, "c"}}, 5, {{0, "d"}, {6, "e"}}, 1, 9, "b", 2},
    };
    for (bool sync : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (sync ? " sync" : " async"));
            int calls = 0;
            // Neither this code nor the text below occurs in the table, so a callback that never
            // ran shows up as a mismatch.
            int code = 12345;
            std::string text = "unset";
            auto* join = new WhenAllTask(
                [&](int k, std::string t) {
                    ++calls;
                    code = k;
                    text = t;
                },
                sync, c.count, c.suspend);
            WhenAllTask::ReportFunc report = join->taskDoneFunc();  // a copy outlives an async join
            for (const Report& r : c.reports) report(r.code, r.text);
            if (c.setCount >= 0) {
                // Suspension holds the callback back even past the count: three reports against a
                // count of 2 still leave calls at 0.
                EXPECT_EQ(calls, 0);
                // With 3, all reports are already in, so setCount itself completes the join and
                // the callback gets -1 and an empty text. With 5, the fifth report completes it
                // and the first failure, 9 and "b", comes through.
                join->setCount(c.setCount);
            }
            for (const Report& r : c.afterSetCount) {
                report(r.code, r.text);
            }
            EXPECT_EQ(calls, c.wantCalls);
            EXPECT_EQ(code, c.wantCode);
            EXPECT_EQ(text, c.wantText);
            // A sync join stays alive until waitAll, so its counter can still be read here.
            if (sync) {
                EXPECT_EQ(join->failCount(), c.wantFailures);
                report(8, "late");  // counted, nothing more
                EXPECT_EQ(calls, 1);
                join->waitAll(nullptr);
            } else {
                report(8, "late");  // the join is gone; its shared state absorbs the report
                EXPECT_EQ(calls, 1);
            }
        }
    }
}

TEST(WhenAllTaskTest, ManyConcurrentReportsGiveExactlyOneCallback) {
    for (bool sync : {true, false}) {
        constexpr int kThreads = 8;
        constexpr int kEach = 50;
        std::atomic<int> calls{0};
        // The count is 8 * 50 / 2 = 200 while 400 reports come, so half of them are late and race
        // with the completion.
        auto* join = new WhenAllTask([&](int, std::string) { calls.fetch_add(1); }, sync, kThreads * kEach / 2, false);
        WhenAllTask::ReportFunc report = join->taskDoneFunc();
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([report, t] {
                // i % 3 == 0 makes 17 of a thread's 50 reports failures, and t + 1 keeps their
                // codes away from 0.
                for (int i = 0; i < kEach; ++i) report(i % 3 == 0 ? t + 1 : 0, "r");
            });
        for (auto& th : threads) th.join();
        EXPECT_EQ(calls.load(), 1);
        if (sync) {
            EXPECT_EQ(join->doneCount(), kThreads * kEach);
            join->waitAll(nullptr);
        }
    }
}

TEST(WhenAllTaskTest, WaitAllWakesWhenTheLastReportArrivesAndDeletes) {
    int result = -7;
    auto* join = new WhenAllTask([&](int code, std::string) { result = code; }, true, 2, false);
    WhenAllTask::ReportFunc report = join->taskDoneFunc();
    std::thread worker([report] {
        report(0, "a");
        report(0, "b");
    });
    bool afterRan = false;
    // The reports may land before or during this call; it returns after both, with the callable
    // run.
    join->waitAll([&] { afterRan = true; });
    worker.join();
    EXPECT_TRUE(afterRan);
    EXPECT_EQ(result, 0);
}

TEST(WhenAllTaskTest, JoinWithoutCallbackStillWakesOrDeletesItself) {
    auto* sync = new WhenAllTask(nullptr, true, 1, false);
    sync->onTaskDone(3, "x");
    bool afterRan = false;
    sync->waitAll([&] { afterRan = true; });
    EXPECT_TRUE(afterRan);

    auto* async = new WhenAllTask(nullptr, false, 1, false);
    async->onTaskDone(0, "");  // deletes itself; LeakSanitizer would report it otherwise
}

TEST(WhenAllTaskTest, WaitAllOnAnAsyncJoinOnlyLogs) {
    auto* async = new WhenAllTask(nullptr, false, 1, false);
    bool afterRan = false;
    // The call returns without waiting and leaves the join alive, so the report below can still
    // finish it.
    async->waitAll([&] { afterRan = true; });
    EXPECT_FALSE(afterRan);
    async->onTaskDone(0, "");  // finishes and deletes
}

}  // namespace
