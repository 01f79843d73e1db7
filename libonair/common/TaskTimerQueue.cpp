// The media library's timer queue.
#include "common/TaskTimerQueue.h"

#include <exception>
#include <system_error>

#include "util/OnairLog.h"
#include "win/Clock.h"

namespace Timer {

namespace {

constexpr uint64_t kPollMs = 500;
std::atomic<int> g_failAt{0};

// Holds a task while its own thread runs it.
class DispTaskTimerAsync {
public:
    explicit DispTaskTimerAsync(std::shared_ptr<DispTimerTask> task) : task_(std::move(task)) {}
    virtual ~DispTaskTimerAsync() = default;
    void run() { task_->onTimer(); }

private:
    std::shared_ptr<DispTimerTask> task_;
};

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

TaskTimerQueue::TaskTimerQueue(unsigned int id) : id_(id) {}

TaskTimerQueue::~TaskTimerQueue() {
    ONAIR_LOGI("~~TaskTimerQueue1");
    stopAndJoin();
    ONAIR_LOGI("~~TaskTimerQueue2");
    // Task threads that no join thread took (the queue was never started): they hold their own task and end when it
    // is disabled; they are released, not joined, so destruction never blocks on a task that is still enabled.
    std::lock_guard<std::mutex> lock(m_mtxJoin);
    for (std::thread& t : threads_)
        if (t.joinable()) t.detach();
    threads_.clear();
}

bool TaskTimerQueue::start() {
    if (binit_) return true;
    running_.store(true);
    if (!MakeThread(queueThread_, [this] { onQueue(); })) {
        running_.store(false);
        binit_ = false;
        return false;
    }
    if (!MakeThread(joinThread_, [this] { onJoin(); })) {
        // Stop the first thread at its next poll and join it (no cancellation of a thread that may hold a lock).
        running_.store(false);
        binit_ = false;
        queueThread_.join();
        return false;
    }
    binit_ = true;
    return true;
}

void TaskTimerQueue::AddTask(std::shared_ptr<DispTimerTask> task) {
    std::lock_guard<std::mutex> lock(queueMutex_);
    tasks_.push_back(std::move(task));
}

void TaskTimerQueue::AsyncTask(std::shared_ptr<DispTimerTask> task) {
    try {
        auto holder = std::make_shared<DispTaskTimerAsync>(task);
        {
            std::lock_guard<std::mutex> lock(lastMutex_);
            lastAsync_ = task;
        }
        std::thread thread;
        if (!MakeThread(thread, [holder]() mutable {
                holder->run();
                holder.reset();
            })) {
            ONAIR_LOGE("create thread fail. task:%p", static_cast<void*>(task.get()));
            std::lock_guard<std::mutex> lock(lastMutex_);
            lastAsync_.reset();
            return;
        }
        std::lock_guard<std::mutex> lock(m_mtxJoin);
        threads_.push_back(std::move(thread));
    } catch (const std::exception&) {
        ONAIR_LOGE("AsyncTask ception");
    }
}

bool TaskTimerQueue::runAndJoin(std::shared_ptr<DispTimerTask> task) {
    std::thread thread;
    if (!MakeThread(thread, [task] {
            if (task && task->body) task->body(task->argument);
        }))
        return false;
    thread.join();
    return true;
}

void TaskTimerQueue::disableLastAsync() {
    std::lock_guard<std::mutex> lock(lastMutex_);
    if (lastAsync_) lastAsync_->disable();
}

void TaskTimerQueue::stop() {
    running_.store(false);
    disableLastAsync();
}

void TaskTimerQueue::stopAndJoin() {
    ONAIR_LOGI("~DispTimerTask() binit = %d", binit_ ? 1 : 0);
    if (binit_) {
        running_.store(false);
        disableLastAsync();
        if (queueThread_.joinable()) queueThread_.join();
        if (joinThread_.joinable()) joinThread_.join();
        binit_ = false;
    }
    ONAIR_LOGI("~DispTimerTask() binit = %d over", binit_ ? 1 : 0);
}

void TaskTimerQueue::onQueue() {
    try {
        while (running_.load()) {
            win::SleepMs(kPollMs);
            std::shared_ptr<DispTimerTask> task;
            {
                std::lock_guard<std::mutex> lock(queueMutex_);
                if (!tasks_.empty()) {
                    task = tasks_.front();
                    tasks_.erase(tasks_.begin());
                }
            }
            if (task && task->body) {
                task->body(task->argument);
                task->body = nullptr;
            }
        }
    } catch (const std::exception&) {
        ONAIR_LOGE("trdId:%u onQueue.ception", id_);
    }
    size_t left = 0;
    {
        std::lock_guard<std::mutex> lock(queueMutex_);
        left = tasks_.size();
    }
    ONAIR_LOGI("trdId:%u delay onQueue(%ld) task complte.", id_, static_cast<long>(left));
}

void TaskTimerQueue::onJoin() {
    try {
        for (;;) {
            win::SleepMs(kPollMs);
            std::thread thread;
            {
                std::lock_guard<std::mutex> lock(m_mtxJoin);
                if (threads_.empty()) {
                    if (!running_.load()) break;
                    continue;
                }
                thread = std::move(threads_.front());
                threads_.erase(threads_.begin());
            }
            if (thread.joinable()) thread.join();
        }
    } catch (const std::exception&) {
        ONAIR_LOGE("trdId:%u onJoin.ception", id_);
    }
    ONAIR_LOGI("trdId:%u delay onJoin task complte.", id_);
}

}  // namespace Timer
