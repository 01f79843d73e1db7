// The older task queue.
#include "common/TaskQueue.h"

#include <exception>
#include <system_error>

#include "util/OnairLog.h"

namespace {

constexpr uint64_t kQueuePollMs = 300;
constexpr uint64_t kJoinPollMs = 200;

// Holds a delayed task while its own thread runs it.
class DispTaskAsync {
public:
    explicit DispTaskAsync(std::shared_ptr<DispTask> task) : task_(std::move(task)) {}
    virtual ~DispTaskAsync() { ONAIR_LOGI("~DispTaskAsync()"); }
    void run() { task_->run(); }

private:
    std::shared_ptr<DispTask> task_;
};

}  // namespace

TaskQueue::TaskQueue(unsigned int id) : id_(id) {}

TaskQueue::~TaskQueue() {
    stopAndJoin();
    std::lock_guard<std::mutex> lock(joinMutex_);
    for (std::thread& t : threads_)
        if (t.joinable()) t.join();  // one-shot tasks end by themselves
    threads_.clear();
    std::lock_guard<std::mutex> queueLock(queueMutex_);
    for (const Listed& l : tasks_)
        ONAIR_LOGW("trdId:%u task from %s:%u dropped", id_, l.from.file_name(), static_cast<unsigned>(l.from.line()));
}

bool TaskQueue::start() {
    if (queueThread_.joinable()) return true;
    running_.store(true);
    try {
        queueThread_ = std::thread([this] { onQueue(); });
    } catch (const std::system_error&) {
        running_.store(false);
        return false;
    }
    try {
        joinThread_ = std::thread([this] { onJoin(); });
    } catch (const std::system_error&) {
        running_.store(false);
        wakeThreads();
        queueThread_.join();
        return false;
    }
    return true;
}

void TaskQueue::AddTask(std::shared_ptr<DispTask> task, std::source_location from) {
    std::lock_guard<std::mutex> lock(queueMutex_);
    tasks_.push_back(Listed{std::move(task), from});
}

bool TaskQueue::AsyncTask(std::shared_ptr<DispTask> task, std::source_location from) {
    auto holder = std::make_shared<DispTaskAsync>(std::move(task));
    std::thread thread;
    const unsigned id = id_;
    try {
        thread = std::thread([holder, from, id]() mutable {
            try {
                holder->run();
            } catch (const std::exception& e) {
                ONAIR_LOGE("trdId:%u task from %s:%u threw:%s", id, from.file_name(),
                           static_cast<unsigned>(from.line()), e.what());
            }
            holder.reset();
        });
    } catch (const std::system_error&) {
        return false;
    }
    std::lock_guard<std::mutex> lock(joinMutex_);
    threads_.push_back(std::move(thread));
    return true;
}

void TaskQueue::wakeThreads() {
    // Taking each mutex once orders the change of running_ before a poll that is about to wait.
    { std::lock_guard<std::mutex> lock(queueMutex_); }
    queueWake_.NotifyAll();
    { std::lock_guard<std::mutex> lock(joinMutex_); }
    joinWake_.NotifyAll();
}

void TaskQueue::stop() {
    running_.store(false);
    wakeThreads();
}

void TaskQueue::stopAndJoin() {
    running_.store(false);
    wakeThreads();
    if (queueThread_.joinable()) queueThread_.join();
    if (joinThread_.joinable()) joinThread_.join();
}

void TaskQueue::onQueue() {
    std::unique_lock<std::mutex> lock(queueMutex_);
    while (running_.load()) {
        queueWake_.WaitFor(lock, kQueuePollMs, [this] { return !running_.load(); });
        if (!running_.load() || tasks_.empty()) continue;
        Listed listed = std::move(tasks_.front());
        tasks_.erase(tasks_.begin());
        lock.unlock();
        const std::shared_ptr<DispTask>& task = listed.task;
        try {
            if (task && task->body) {
                ONAIR_LOGI("handle tash:0x%p", static_cast<void*>(task.get()));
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

void TaskQueue::onJoin() {
    std::unique_lock<std::mutex> lock(joinMutex_);
    for (;;) {
        joinWake_.WaitFor(lock, kJoinPollMs, [this] { return !running_.load(); });
        if (threads_.empty()) {
            if (!running_.load()) break;
            continue;
        }
        std::thread thread = std::move(threads_.front());
        threads_.erase(threads_.begin());
        lock.unlock();
        if (thread.joinable()) thread.join();
        lock.lock();
    }
    ONAIR_LOGI("trdId:%u delay onJoin task complte.", id_);
}
