// The media library's timer queue.
#include "common/TaskTimerQueue.h"

#include <algorithm>
#include <exception>
#include <system_error>

#include "util/OnairLog.h"

namespace Timer {

namespace {

// Runs one-shot tasks one after another on a queue thread, and timer tasks on threads of their own
// that a join thread collects. AddTask feeds onQueue through tasks_; AsyncTask starts the thread,
// notes the task in asyncTasks_ so that stopping can disable it, and passes the thread to onJoin
// through threads_. binit_ is true from a successful start until stopAndJoin and has no lock, so
// the methods that change it belong on one thread. Threads are created through MakeThread, where a
// test can force a failure.
constexpr uint64_t kPollMs = 500;
// One countdown for all queues in the process; at 0 no failure is forced.
std::atomic<int> g_failAt{0};

// After the loop, failAt holds the count before this call's decrement, so only the call that saw 1
// fails. With 2 set, the first call leaves 1 and creates its thread, the second leaves 0 and
// fails, and later calls see 0. A failed exchange reloads failAt, so simultaneous callers each
// take a count of their own.
template <typename F>
bool MakeThread(std::thread& out, F&& body) {
    int failAt = g_failAt.load();
    while (failAt > 0 && !g_failAt.compare_exchange_weak(failAt, failAt - 1)) {
    }
    if (failAt == 1) return false;
    try {
        out = std::thread(std::forward<F>(body));
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

}  // namespace

void TaskTimerQueue::FailNthThreadForTest(int n) { g_failAt.store(n); }

TaskTimerQueue::TaskTimerQueue(unsigned int id)
    : id_(id), queuePoll_(kPollMs, running_), joinPoll_(kPollMs, running_) {}

TaskTimerQueue::~TaskTimerQueue() {
    ONAIR_LOGI("~~TaskTimerQueue1");
    stopAndJoin();
    ONAIR_LOGI("~~TaskTimerQueue2");
    // Task threads that no join thread took (the queue was never started): each task is disabled, so its thread ends
    // after its current wait and one more run, and is joined here.
    std::vector<TaskThread> left;
    {
        std::lock_guard<std::mutex> lock(joinPoll_.mutex());
        // Moves the threads out so that the lock is free while they are joined.
        left.swap(threads_);
    }
    for (TaskThread& t : left) {
        if (t.task) t.task->disable();
        if (t.thread.joinable()) t.thread.join();
    }
    std::lock_guard<std::mutex> lock(queuePoll_.mutex());
    for (const Listed& l : tasks_)
        ONAIR_LOGW("trdId:%u task from %s:%u dropped", id_, l.from.file_name(), static_cast<unsigned>(l.from.line()));
}

// binit_ turns true only after both threads exist. If the second cannot be created, the first is
// stopped, woken and joined, so a failed start leaves nothing to clean up and can be repeated.
// running_ is set beforehand because onQueue ends at once when it is false.
bool TaskTimerQueue::start() {
    if (binit_) return true;
    running_.store(true);
    if (!MakeThread(queueThread_, [this] { onQueue(); })) {
        running_.store(false);
        binit_ = false;
        return false;
    }
    if (!MakeThread(joinThread_, [this] { onJoin(); })) {
        running_.store(false);
        wakeThreads();
        binit_ = false;
        queueThread_.join();
        return false;
    }
    binit_ = true;
    return true;
}

void TaskTimerQueue::AddTask(std::shared_ptr<DispTimerTask> task, std::source_location from) {
    std::lock_guard<std::mutex> lock(queuePoll_.mutex());
    tasks_.push_back(Listed{std::move(task), from});
}

void TaskTimerQueue::AsyncTask(std::shared_ptr<DispTimerTask> task, std::source_location from) {
    try {
        std::thread thread;
        const unsigned id = id_;
        // The thread's copy of the pointer keeps the task alive while onTimer runs, even after the
        // join thread has taken its entry out of threads_.
        if (!MakeThread(thread, [task, from, id] {
                try {
                    task->onTimer();
                } catch (const std::exception& e) {
                    ONAIR_LOGE("trdId:%u task from %s:%u threw:%s", id, from.file_name(),
                               static_cast<unsigned>(from.line()), e.what());
                }
            })) {
            ONAIR_LOGE("create thread fail. task:%p", static_cast<void*>(task.get()));
            return;
        }
        {
            std::lock_guard<std::mutex> lock(asyncMutex_);
            // Tasks that are gone leave the list as new ones come.
            asyncTasks_.erase(std::remove_if(asyncTasks_.begin(), asyncTasks_.end(),
                                             [](const std::weak_ptr<DispTimerTask>& t) { return t.expired(); }),
                              asyncTasks_.end());
            // Held weakly, so this list can disable a running task without keeping a finished one
            // alive. The block ends here so that asyncMutex_ is released before the join lock is
            // taken.
            asyncTasks_.push_back(task);
        }
        std::lock_guard<std::mutex> lock(joinPoll_.mutex());
        threads_.push_back(TaskThread{std::move(thread), task});
    } catch (const std::exception&) {
        ONAIR_LOGE("AsyncTask ception");
    }
}

// Blocks the caller until the body has returned, independent of the queue's polls and of whether
// it was started. Unlike onQueue it leaves the body in place, so the same task can be run again.
bool TaskTimerQueue::runAndJoin(std::shared_ptr<DispTimerTask> task) {
    std::thread thread;
    if (!MakeThread(thread, [task] {
            if (task && task->body) task->body(task->argument);
        }))
        return false;
    thread.join();
    return true;
}

void TaskTimerQueue::disableAsyncTasks() {
    std::lock_guard<std::mutex> lock(asyncMutex_);
    for (const std::weak_ptr<DispTimerTask>& weak : asyncTasks_) {
        // Locking the weak pointer keeps the task alive during disable; a task that is already
        // gone gives null and is skipped.
        if (std::shared_ptr<DispTimerTask> task = weak.lock()) task->disable();
    }
}

void TaskTimerQueue::wakeThreads() {
    queuePoll_.Wake();
    joinPoll_.Wake();
}

// Does not wait for the threads and leaves binit_ set, so a later stopAndJoin still joins them.
void TaskTimerQueue::stop() {
    running_.store(false);
    wakeThreads();
    disableAsyncTasks();
}

void TaskTimerQueue::stopAndJoin() {
    ONAIR_LOGI("~DispTimerTask() binit = %d", binit_ ? 1 : 0);
    // On a queue that was never started this does nothing; the destructor then deals with the task
    // threads itself.
    if (binit_) {
        running_.store(false);
        wakeThreads();
        // Has to precede the joins: the join thread may be blocked joining a timer task that runs
        // until it is disabled, and joining it would then wait just as long.
        disableAsyncTasks();
        if (queueThread_.joinable()) queueThread_.join();
        if (joinThread_.joinable()) joinThread_.join();
        binit_ = false;
    }
    ONAIR_LOGI("~DispTimerTask() binit = %d over", binit_ ? 1 : 0);
}

void TaskTimerQueue::onQueue() {
    std::unique_lock<std::mutex> lock(queuePoll_.mutex());
    while (running_.load()) {
        // At most one task is taken per 500 ms wait, so the second of two tasks listed together
        // starts at least 500 ms after the first. Tasks still listed at a stop stay in tasks_.
        if (!queuePoll_.Wait(lock) || tasks_.empty()) continue;
        Listed listed = std::move(tasks_.front());
        tasks_.erase(tasks_.begin());
        // Unlocked so that a long body does not block AddTask; `listed` owns the task from here
        // on, so changes to tasks_ cannot affect it.
        lock.unlock();
        const std::shared_ptr<DispTimerTask>& task = listed.task;
        try {
            if (task && task->body) {
                task->body(task->argument);
                task->body = nullptr;
            }
        } catch (const std::exception& e) {
            ONAIR_LOGE("trdId:%u onQueue.ception task from %s:%u:%s", id_, listed.from.file_name(),
                       static_cast<unsigned>(listed.from.line()), e.what());
            lock.lock();
            break;
        }
        lock.lock();
    }
    ONAIR_LOGI("trdId:%u delay onQueue(%ld) task complte.", id_, static_cast<long>(tasks_.size()));
}

void TaskTimerQueue::onJoin() {
    // The lambda picks the thread out of each entry. Erasing the entry also drops its pointer to
    // the task before the join begins.
    joinPoll_.JoinAtPolls(threads_, [](TaskThread& t) -> std::thread& { return t.thread; });
    ONAIR_LOGI("trdId:%u delay onJoin task complte.", id_);
}

}  // namespace Timer
