// The thread pool behind StPool.h: priority queues of tasks, worker threads started on demand and joined on exit.
#include "pool/StPool.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "win/Clock.h"

namespace {

// Runs queued functions on worker threads that start when tasks arrive and leave when spare.
// Adding a task puts it in a priority queue, then StaffLocked wakes or starts workers, which take
// tasks in WorkerLoop and run them without the lock. One mutex guards queues and counters;
// functions ending in Locked need it held. Waiters sleep on quiet, signalled after each task and
// when a worker leaves. stpool_release must be the last call on a pool, since it deletes it.
struct Task {
    std::string name;
    stpool_run_fn run = nullptr;
    stpool_err_fn err = nullptr;
    void* arg = nullptr;
    int permanent = 0;
};

}  // namespace

struct stpool_t {
    std::string desc;
    long caps = 0;
    int maxThreads = 1;
    int minThreads = 0;

    std::mutex mutex;
    std::condition_variable work;          // idle workers wait here
    win::TimedCondition quiet;             // stpool_wait_all and stpool_release wait here
    std::vector<std::deque<Task>> queues;  // index = priority level; the highest non-empty level runs first
    std::map<std::thread::id, std::thread> workers;
    std::vector<std::thread::id> ended;  // workers that have left their loop, to be joined
    int threads = 0;
    int starting = 0;  // started threads that have not yet entered their loop: they take queued tasks soon
    int idle = 0;
    int queued = 0;
    int running = 0;
    bool suspended = false;
    bool throttled = false;
    bool releasing = false;

    bool TakeLocked(Task& out) {
        for (auto it = queues.rbegin(); it != queues.rend(); ++it) {
            if (it->empty()) continue;
            out = std::move(it->front());
            it->pop_front();
            --queued;
            return true;
        }
        return false;
    }

    // Returns the tasks rather than calling their err here, so callers can do that after
    // unlocking. Tasks a worker has already taken are not affected.
    std::vector<Task> DrainLocked() {
        std::vector<Task> dropped;
        for (auto& q : queues) {
            for (auto& t : q) dropped.push_back(std::move(t));
            q.clear();
        }
        queued = 0;
        return dropped;
    }

    void JoinEndedLocked() {
        for (auto id : ended) {
            auto it = workers.find(id);
            if (it == workers.end()) continue;
            it->second.join();  // it has released the lock for good; only its return is left
            workers.erase(it);
        }
        ended.clear();
    }

    // The caller's lock holds the new thread at the top of WorkerLoop until its handle is in
    // workers, so JoinEndedLocked can find it however soon it ends.
    void SpawnLocked() {
        JoinEndedLocked();
        ++threads;
        ++starting;
        std::thread t([this] { WorkerLoop(); });
        workers.emplace(t.get_id(), std::move(t));
    }

    // Starts threads while queued tasks outnumber the idle and the starting threads, up to the maximum.
    void StaffLocked() {
        // Starting threads count as supply, or a burst would start too many: with one idle worker
        // and none starting, three queued tasks start two threads if maxThreads allows.
        if (suspended || releasing) return;
        while (queued > idle + starting && threads < maxThreads) SpawnLocked();
        if (idle > 0 && queued > 0) work.notify_all();
    }

    void WorkerLoop() {
        std::unique_lock<std::mutex> lock(mutex);
        --starting;
        for (;;) {
            if (releasing) break;
            Task task;
            if (!suspended && TakeLocked(task)) {
                ++running;
                lock.unlock();
                task.run(task.arg);
                lock.lock();
                --running;
                quiet.NotifyAll();
                continue;
            }
            // With minThreads 0 and two workers out of work, the first finds idle 0 and waits; the
            // second finds idle 1 and leaves.
            if (threads > minThreads && idle > 0) break;  // a spare already waits
            ++idle;
            work.wait(lock);
            --idle;
        }
        --threads;
        ended.push_back(std::this_thread::get_id());
        quiet.NotifyAll();
    }
};

stpool_t* stpool_create(const char* desc, long caps, int maxThreads, int minThreads, int suspend, int priQueues) {
    auto* pool = new stpool_t;
    pool->desc = desc ? desc : "";
    pool->caps = caps;
    pool->maxThreads = std::max(1, maxThreads);
    pool->minThreads = std::clamp(minThreads, 0, pool->maxThreads);
    pool->queues.resize(static_cast<size_t>(std::clamp(priQueues, 1, STPOOL_PRI_MAX + 1)));
    pool->suspended = suspend != 0;
    std::lock_guard<std::mutex> lock(pool->mutex);
    for (int i = 0; i < pool->minThreads; ++i) pool->SpawnLocked();
    return pool;
}

int stpool_add_routine(stpool_t* pool, const char* name, stpool_run_fn run, stpool_err_fn err, void* arg,
                       const stpool_schattr* attr) {
    if (!pool || !run) return STPOOL_ERR_INVALID;
    stpool_schattr a = attr ? *attr : stpool_schattr{};
    std::lock_guard<std::mutex> lock(pool->mutex);
    if (pool->releasing) return STPOOL_ERR_DESTROYING;
    if (pool->throttled) return STPOOL_ERR_THROTTLED;
    const int pri = std::clamp(a.sche_pri, 0, STPOOL_PRI_MAX);
    // Scales the priority to the queues present: 0 gives level 0 and STPOOL_PRI_MAX the last
    // level. With a single queue, all priorities share level 0.
    const size_t level = static_cast<size_t>(pri) * pool->queues.size() / (STPOOL_PRI_MAX + 1);
    Task task;
    task.name = name ? name : "";
    task.run = run;
    task.err = err;
    task.arg = arg;
    task.permanent = a.permanent;
    auto& q = pool->queues[level];
    // Goes ahead within its own level only; of two such tasks still waiting, the later one is
    // taken first.
    if (a.sche_type == STPOOL_SCHE_TOP) {
        q.push_front(std::move(task));
    } else {
        q.push_back(std::move(task));
    }
    ++pool->queued;
    pool->StaffLocked();
    return STPOOL_OK;
}

void stpool_throttle_enable(stpool_t* pool, int enable) {
    if (!pool) return;
    std::lock_guard<std::mutex> lock(pool->mutex);
    pool->throttled = enable != 0;
}

int stpool_remove_all(stpool_t* pool, int) {
    if (!pool) return 0;
    std::vector<Task> dropped;
    {
        std::lock_guard<std::mutex> lock(pool->mutex);
        dropped = pool->DrainLocked();
        pool->quiet.NotifyAll();
    }
    // Run without the lock, so err may call back into the pool.
    for (Task& t : dropped) {
        if (t.err) t.err(t.arg, STPOOL_TASK_ERR_REMOVED);
    }
    return static_cast<int>(dropped.size());
}

int stpool_wait_all(stpool_t* pool, long ms) {
    if (!pool) return 0;
    std::unique_lock<std::mutex> lock(pool->mutex);
    // A suspended pool with queued tasks is not done until resumed or emptied. A task calling this
    // counts itself in running, so it must not wait without a limit.
    auto done = [pool] { return pool->queued == 0 && pool->running == 0; };
    if (ms < 0) {
        pool->quiet.Wait(lock, done);
        return 0;
    }
    return pool->quiet.WaitFor(lock, static_cast<uint64_t>(ms), done) ? 0 : 1;
}

void stpool_resume(stpool_t* pool) {
    if (!pool) return;
    std::lock_guard<std::mutex> lock(pool->mutex);
    pool->suspended = false;
    pool->StaffLocked();
}

void stpool_release(stpool_t* pool) {
    if (!pool) return;
    std::vector<Task> dropped;
    {
        std::lock_guard<std::mutex> lock(pool->mutex);
        // Set under the same lock as the drain: later adds are refused, and workers leave before
        // taking another task.
        pool->releasing = true;
        dropped = pool->DrainLocked();
        pool->work.notify_all();
    }
    for (Task& t : dropped) {
        if (t.err) t.err(t.arg, STPOOL_TASK_ERR_DESTROYING);
    }
    {
        std::unique_lock<std::mutex> lock(pool->mutex);
        pool->work.notify_all();
        // SpawnLocked raises threads before creating the thread, so one that has not reached its
        // loop is waited for too. Running tasks finish first.
        pool->quiet.Wait(lock, [pool] { return pool->threads == 0; });
        // A worker still has to unlock the mutex after its last notification, so it must be joined
        // before the pool is deleted.
        pool->JoinEndedLocked();
    }
    delete pool;
}

stpool_counts stpool_get_counts(stpool_t* pool) {
    stpool_counts c;
    if (!pool) return c;
    std::lock_guard<std::mutex> lock(pool->mutex);
    c.threads = pool->threads;
    c.idle = pool->idle;
    c.queued = pool->queued;
    c.running = pool->running;
    return c;
}

// The text belongs to the pool and ends with stpool_release; it is set only at creation, so no
// lock is taken.
const char* stpool_desc(stpool_t* pool) { return pool ? pool->desc.c_str() : ""; }

long stpool_caps(stpool_t* pool) { return pool ? pool->caps : 0; }
