/*
 * Drives a thread pool through its C-style functions and checks task order, thread counts,
 * refusals, removal and release. Each task gets a raw pointer to a Job, and its run or error
 * function writes the outcome to a Journal shared by the test's jobs. Suspended pools and gates
 * hold tasks at a known point, so the counts don't depend on thread timing. The journal is read
 * without its lock, so a test first waits for the tasks, removes them or releases the pool.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "pool/StPool.h"
#include "win/Clock.h"

namespace {

// Thread counts and task starts change on other threads, so tests poll for them: up to 5000 tries
// with a sleep of at least 1 ms after each, then a last look.
template <typename Pred>
bool Eventually(Pred pred) {
    for (int i = 0; i < 5000; ++i) {
        if (pred()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return pred();
}

// What tasks of a test record: the order they ran in and the errors they got.
struct Journal {
    std::mutex mutex;
    std::vector<std::string> ran;
    std::vector<std::pair<std::string, long>> errors;
};

// The pool is handed only the address, so a Job and its journal must outlive the task. The gate is
// a shared future so that one promise can let many jobs go.
struct Job {
    Journal* journal;
    std::string name;
    std::shared_future<void> gate;  // tasks wait on it when valid
    std::atomic<int>* started = nullptr;
};

void RunJob(void* arg) {
    auto* job = static_cast<Job*>(arg);
    // Counted before the wait on the gate, so a test can tell that a task is running while it is
    // still held.
    if (job->started) ++*job->started;
    if (job->gate.valid()) job->gate.wait();
    // Locked only after the gate, so a held job doesn't keep others from the journal.
    std::lock_guard<std::mutex> lock(job->journal->mutex);
    job->journal->ran.push_back(job->name);
}

void FailJob(void* arg, long reasons) {
    auto* job = static_cast<Job*>(arg);
    std::lock_guard<std::mutex> lock(job->journal->mutex);
    job->journal->errors.push_back({job->name, reasons});
}

TEST(StPool, TasksRunByPriorityAndInArrivalOrderWithinOne) {
    // At most one thread, and suspended from the start: the whole queue is in place before the
    // first task is picked, and tasks can't overtake each other.
    stpool_t* pool = stpool_create("order", 0x8009D, 1, 1, 1, 10);
    EXPECT_STREQ(stpool_desc(pool), "order");
    EXPECT_EQ(stpool_caps(pool), 0x8009D);
    Journal journal;
    // Each Job is allocated on its own, so its address stays good when the vector grows.
    std::vector<std::unique_ptr<Job>> jobs;
    struct Case {
        const char* name;
        int pri;
        int policy;
    };
    for (Case c :
         {Case{"a1", 10, STPOOL_SCHE_BACK}, Case{"b1", 50, STPOOL_SCHE_BACK}, Case{"a2", 10, STPOOL_SCHE_BACK},
          Case{"b2", 50, STPOOL_SCHE_BACK}, Case{"a0", 10, STPOOL_SCHE_TOP}, Case{"a3", 10, STPOOL_SCHE_BACK}}) {
        jobs.push_back(std::make_unique<Job>(Job{&journal, c.name, {}}));
        stpool_schattr attr{0, c.pri, c.policy};
        ASSERT_EQ(stpool_add_routine(pool, c.name, RunJob, FailJob, jobs.back().get(), &attr), STPOOL_OK);
    }
    EXPECT_EQ(stpool_get_counts(pool).queued, 6);  // suspended: nothing runs yet
    stpool_resume(pool);
    EXPECT_EQ(stpool_wait_all(pool, -1), 0);
    // Priority 50 goes before 10. Within 10, a0 came fifth but was added at the top, so it passes
    // a1 and a2, while a3 stays last.
    EXPECT_EQ(journal.ran, (std::vector<std::string>{"b1", "b2", "a0", "a1", "a2", "a3"}));
    stpool_release(pool);
}

TEST(StPool, StartsThreadsUpToTheMaximumAndKeepsTheMinimum) {
    stpool_t* pool = stpool_create("grow", 0, 4, 2, 0, 10);
    ASSERT_TRUE(Eventually([&] { return stpool_get_counts(pool).idle == 2; }));
    EXPECT_EQ(stpool_get_counts(pool).threads, 2);

    Journal journal;
    std::promise<void> open;
    std::shared_future<void> gate = open.get_future().share();
    std::atomic<int> started{0};
    std::vector<std::unique_ptr<Job>> jobs;
    for (int i = 0; i < 6; ++i) {
        jobs.push_back(std::make_unique<Job>(Job{&journal, std::to_string(i), gate, &started}));
        stpool_schattr attr{0, 10, STPOOL_SCHE_BACK};
        ASSERT_EQ(stpool_add_routine(pool, "job", RunJob, FailJob, jobs.back().get(), &attr), STPOOL_OK);
    }
    // Once four tasks have started they all stand at the gate, so the counts below hold still: six
    // tasks less four running leave two queued.
    ASSERT_TRUE(Eventually([&] { return started == 4; }));
    stpool_counts c = stpool_get_counts(pool);
    EXPECT_EQ(c.threads, 4);
    EXPECT_EQ(c.running, 4);
    EXPECT_EQ(c.queued, 2);
    open.set_value();
    EXPECT_EQ(stpool_wait_all(pool, -1), 0);
    EXPECT_EQ(journal.ran.size(), 6u);
    // Idle threads above the minimum end, one spare stays.
    ASSERT_TRUE(Eventually([&] { return stpool_get_counts(pool).threads <= 3; }));
    EXPECT_GE(stpool_get_counts(pool).threads, 2);
    stpool_release(pool);
}

TEST(StPool, QueuedTasksStartNoMoreThreadsThanTheyNeed) {
    // Threads just started have not taken their task yet: they still count, or every task would start the maximum.
    stpool_t* pool = stpool_create("lean", 0, 16, 0, 0, 10);
    Journal journal;
    std::promise<void> open;
    std::shared_future<void> gate = open.get_future().share();
    std::vector<std::unique_ptr<Job>> jobs;
    for (int i = 0; i < 3; ++i) {
        jobs.push_back(std::make_unique<Job>(Job{&journal, std::to_string(i), gate}));
        stpool_schattr attr{0, 10, STPOOL_SCHE_BACK};
        ASSERT_EQ(stpool_add_routine(pool, "job", RunJob, FailJob, jobs.back().get(), &attr), STPOOL_OK);
        // The gate is closed, so no task can finish and free a thread: after the first task at
        // most one thread may exist, after the third at most three.
        EXPECT_LE(stpool_get_counts(pool).threads, i + 1) << "after task " << i;
    }
    open.set_value();
    EXPECT_EQ(stpool_wait_all(pool, -1), 0);
    EXPECT_EQ(journal.ran.size(), 3u);
    stpool_release(pool);

    // A pool whose minimum threads are still starting takes one task without starting more.
    pool = stpool_create("warm", 0, 16, 2, 0, 10);
    Job one{&journal, "one", {}};
    stpool_schattr attr{0, 10, STPOOL_SCHE_BACK};
    ASSERT_EQ(stpool_add_routine(pool, "job", RunJob, FailJob, &one, &attr), STPOOL_OK);
    // The two minimum threads are enough for one task, so the count must not reach three.
    EXPECT_EQ(stpool_get_counts(pool).threads, 2);
    EXPECT_EQ(stpool_wait_all(pool, -1), 0);
    stpool_release(pool);
}

TEST(StPool, ThrottledPoolRefusesWithoutCallingTheTask) {
    stpool_t* pool = stpool_create("throttle", 0, 2, 0, 0, 10);
    Journal journal;
    Job job{&journal, "refused", {}};
    stpool_throttle_enable(pool, 1);
    EXPECT_EQ(stpool_add_routine(pool, "t", RunJob, FailJob, &job, nullptr), STPOOL_ERR_THROTTLED);
    stpool_throttle_enable(pool, 0);
    EXPECT_EQ(stpool_add_routine(pool, "t", nullptr, FailJob, &job, nullptr), STPOOL_ERR_INVALID);
    EXPECT_EQ(stpool_add_routine(nullptr, "t", RunJob, FailJob, &job, nullptr), STPOOL_ERR_INVALID);
    // Released before the journal is checked, so a refused task that had been queued after all
    // would have left an entry by then.
    stpool_release(pool);
    EXPECT_TRUE(journal.ran.empty());
    EXPECT_TRUE(journal.errors.empty());
}

TEST(StPool, RemoveAllDropsQueuedTasksThroughTheirErrorFunctionsAndWaitAllWaitsForRunningOnes) {
    win::ScopedManualClock clock(0);
    stpool_t* pool = stpool_create("drop", 0, 1, 1, 0, 10);
    Journal journal;
    std::promise<void> open;
    std::atomic<int> started{0};
    Job running{&journal, "running", open.get_future().share(), &started};
    Job q1{&journal, "q1", {}};
    Job q2{&journal, "q2", {}};
    stpool_add_routine(pool, "r", RunJob, FailJob, &running, nullptr);
    // The only thread must hold the first task before the others are added; otherwise that task
    // could still be queued and be removed with them, giving 3 instead of 2.
    ASSERT_TRUE(Eventually([&] { return started == 1; }));
    stpool_add_routine(pool, "q", RunJob, FailJob, &q1, nullptr);
    stpool_add_routine(pool, "q", RunJob, FailJob, &q2, nullptr);
    EXPECT_EQ(stpool_remove_all(pool, 0), 2);
    EXPECT_EQ(journal.errors, (std::vector<std::pair<std::string, long>>{{"q1", STPOOL_TASK_ERR_REMOVED},
                                                                         {"q2", STPOOL_TASK_ERR_REMOVED}}));
    // A limited wait times out on the clock layer while the task still runs.
    std::future<int> waited = std::async(std::launch::async, [&] { return stpool_wait_all(pool, 500); });
    // The clock may move only once the waiter is blocked on it. Advanced earlier, the 500 ms would
    // count from the new time and the wait would not time out.
    ASSERT_TRUE(clock->WaitForBlocked(1));
    clock->Advance(500);
    // 1 means the time ran out with work left, 0 that all tasks are done.
    EXPECT_EQ(waited.get(), 1);
    open.set_value();
    EXPECT_EQ(stpool_wait_all(pool, -1), 0);
    EXPECT_EQ(journal.ran, std::vector<std::string>{"running"});
    stpool_release(pool);
}

TEST(StPool, ReleaseDropsQueuedTasksAndJoinsItsThreads) {
    // Created suspended, so both tasks are still queued when the pool is released.
    stpool_t* pool = stpool_create("release", 0, 1, 1, 1, 10);
    Journal journal;
    Job a{&journal, "a", {}};
    Job b{&journal, "b", {}};
    stpool_add_routine(pool, "a", RunJob, FailJob, &a, nullptr);
    stpool_add_routine(pool, "b", RunJob, nullptr, &b, nullptr);  // no error function: just dropped
    stpool_release(pool);
    EXPECT_TRUE(journal.ran.empty());
    EXPECT_EQ(journal.errors, (std::vector<std::pair<std::string, long>>{{"a", STPOOL_TASK_ERR_DESTROYING}}));
}

}  // namespace
