// The older task queue.
#include "common/TaskQueue.h"

#include <exception>
#include <system_error>

#include "util/OnairLog.h"
#include "win/Clock.h"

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
        queueThread_.join();
        return false;
    }
    return true;
}

void TaskQueue::AddTask(std::shared_ptr<DispTask> task) {
    std::lock_guard<std::mutex> lock(queueMutex_);
    tasks_.push_back(std::move(task));
}

bool TaskQueue::AsyncTask(std::shared_ptr<DispTask> task) {
    auto holder = std::make_shared<DispTaskAsync>(std::move(task));
    std::thread thread;
    try {
        thread = std::thread([holder]() mutable {
            holder->run();
            holder.reset();
        });
    } catch (const std::system_error&) {
        return false;
    }
    std::lock_guard<std::mutex> lock(joinMutex_);
    threads_.push_back(std::move(thread));
    return true;
}

void TaskQueue::stop() { running_.store(false); }

void TaskQueue::stopAndJoin() {
    running_.store(false);
    if (queueThread_.joinable()) queueThread_.join();
    if (joinThread_.joinable()) joinThread_.join();
}

void TaskQueue::onQueue() {
    try {
        while (running_.load()) {
            win::SleepMs(kQueuePollMs);
            std::shared_ptr<DispTask> task;
            {
                std::lock_guard<std::mutex> lock(queueMutex_);
                if (!tasks_.empty()) {
                    task = tasks_.front();
                    tasks_.erase(tasks_.begin());
                }
            }
            if (task && task->body) {
                ONAIR_LOGI("handle tash:0x%p", static_cast<void*>(task.get()));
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

void TaskQueue::onJoin() {
    try {
        for (;;) {
            win::SleepMs(kJoinPollMs);
            std::thread thread;
            {
                std::lock_guard<std::mutex> lock(joinMutex_);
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
