// The thread-pool library: stands in for the six calls of libstpool the client makes, plus counters for tests.
// A pool starts threads as tasks queue up (up to its maximum), keeps its minimum alive, keeps one idle spare above
// the minimum and lets further idle threads end; tasks run by priority (highest queue first), and tasks of one
// priority queue in arrival order (policy STPOOL_SCHE_BACK) or ahead of the others (STPOOL_SCHE_TOP).
//
// Ownership: a task's argument stays the caller's until the pool runs it (run function) or drops it (error
// function). A task the pool refuses (add_routine answering non-zero) gets neither: the caller still owns it.
//
// Not provided: task objects and groups, per-task waits, the pool's own timers, suspend of running tasks.
//
// Threads: every call is safe from any thread, except stpool_release (not from a task of the pool itself) and
// stpool_wait_all from a task of the pool (it would wait for itself).
#pragma once

struct stpool_t;

// Scheduling attribute of one task.
struct stpool_schattr {
    int permanent = 0;  // recorded with the task; this pool never re-queues a task, so it changes nothing
    int sche_pri = 0;   // 0 (lowest) to 99
    int sche_type = 2;  // STPOOL_SCHE_TOP or STPOOL_SCHE_BACK
};

constexpr int STPOOL_SCHE_TOP = 1;
constexpr int STPOOL_SCHE_BACK = 2;
constexpr int STPOOL_PRI_MAX = 99;

// Results of stpool_add_routine.
constexpr int STPOOL_OK = 0;
constexpr int STPOOL_ERR_INVALID = 1;     // no pool or no run function
constexpr int STPOOL_ERR_THROTTLED = 2;   // stpool_throttle_enable(pool, 1) is on
constexpr int STPOOL_ERR_DESTROYING = 3;  // the pool is being released

// Reasons handed to a task's error function.
constexpr long STPOOL_TASK_ERR_REMOVED = 0x01;     // stpool_remove_all
constexpr long STPOOL_TASK_ERR_DESTROYING = 0x02;  // stpool_release with the task still queued

using stpool_run_fn = void (*)(void* arg);
using stpool_err_fn = void (*)(void* arg, long reasons);

// Makes a pool. maxThreads is at least 1, minThreads 0..maxThreads, priQueues 1..100. A suspended pool queues
// tasks but runs none until stpool_resume. Never answers null.
stpool_t* stpool_create(const char* desc, long caps, int maxThreads, int minThreads, int suspend, int priQueues);
// Queues a task. Answers STPOOL_OK when accepted; otherwise neither function will be called. `name` is copied;
// `attr` null means {0, 0, STPOOL_SCHE_BACK}.
int stpool_add_routine(stpool_t* pool, const char* name, stpool_run_fn run, stpool_err_fn err, void* arg,
                       const stpool_schattr* attr);
// While enabled, stpool_add_routine refuses every task (STPOOL_ERR_THROTTLED).
void stpool_throttle_enable(stpool_t* pool, int enable);
// Drops every queued task (running ones go on), calling each one's error function with STPOOL_TASK_ERR_REMOVED on
// the calling thread. `reserved` is accepted and not used. Answers the number dropped.
int stpool_remove_all(stpool_t* pool, int reserved);
// Waits until no task is queued or running: -1 without limit, else at most `ms` on the clock layer. Answers 0 when
// the pool is quiet, 1 on time-out.
int stpool_wait_all(stpool_t* pool, long ms);
// Ends the pool: queued tasks get their error functions (STPOOL_TASK_ERR_DESTROYING), running ones finish, every
// thread is joined, the handle is freed.
void stpool_release(stpool_t* pool);
// Lets a suspended pool run its tasks.
void stpool_resume(stpool_t* pool);

// Test controls.
struct stpool_counts {
    int threads = 0;  // threads alive
    int idle = 0;     // of those, waiting for work
    int queued = 0;   // tasks waiting to run
    int running = 0;  // tasks running now
};
stpool_counts stpool_get_counts(stpool_t* pool);
const char* stpool_desc(stpool_t* pool);
long stpool_caps(stpool_t* pool);
