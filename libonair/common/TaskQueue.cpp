// The older task queue.
#include "common/TaskQueue.h"

#include <exception>
#include <system_error>

#include "util/OnairLog.h"

namespace {

// Runs tasks in two ways: AddTask lists them for one queue thread, while AsyncTask gives each a
// thread of its own and hands that thread to a join thread. start creates the two service threads,
// which loop in onQueue and onJoin at the polls of their QueuePoll. tasks_ and threads_ are each
// guarded by the mutex of the poll that works on them. Stopping means clearing running_ first and
// then waking both polls, because a woken wait ends only if it finds running_ false.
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

TaskQueue::TaskQueue(unsigned int id) : id_(id), queuePoll_(kQueuePollMs, running_), joinPoll_(kJoinPollMs, running_) {}

TaskQueue::~TaskQueue() {
    // Has to come first: both service threads use members of this object. After a start, the join
    // thread has emptied threads_ by the time it ends, so the loop below mainly serves a queue
    // that was never started.
    stopAndJoin();
    std::lock_guard<std::mutex> lock(joinPoll_.mutex());
    for (std::thread& t : threads_)
        if (t.joinable()) t.join();  // one-shot tasks end by themselves
    threads_.clear();
    std::lock_guard<std::mutex> queueLock(queuePoll_.mutex());
    for (const Listed& l : tasks_)
        ONAIR_LOGW("trdId:%u task from %s:%u dropped", id_, l.from.file_name(), static_cast<unsigned>(l.from.line()));
}

bool TaskQueue::start() {
    if (queueThread_.joinable()) return true;
    // Set before the threads exist, because onQueue leaves its loop at once if it finds running_
    // false.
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
        // The queue thread is already waiting or about to wait; waking it keeps the join below
        // from lasting a whole poll interval. Once joined, it is no longer joinable, so start can
        // be tried again.
        wakeThreads();
        queueThread_.join();
        return false;
    }
    return true;
}

void TaskQueue::AddTask(std::shared_ptr<DispTask> task, std::source_location from) {
    std::lock_guard<std::mutex> lock(queuePoll_.mutex());
    tasks_.push_back(Listed{std::move(task), from});
}

bool TaskQueue::AsyncTask(std::shared_ptr<DispTask> task, std::source_location from) {
    auto holder = std::make_shared<DispTaskAsync>(std::move(task));
    std::thread thread;
    // The id is copied so that the thread's own code needs no pointer to the queue.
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
    std::lock_guard<std::mutex> lock(joinPoll_.mutex());
    threads_.push_back(std::move(thread));
    return true;
}

void TaskQueue::wakeThreads() {
    queuePoll_.Wake();
    joinPoll_.Wake();
}

void TaskQueue::stop() {
    running_.store(false);
    wakeThreads();
}

// The joinable checks make a second call, or one on a queue never started, harmless. Joining the
// join thread also waits for the delayed tasks still running, because its loop returns only when
// threads_ is empty.
void TaskQueue::stopAndJoin() {
    running_.store(false);
    wakeThreads();
    if (queueThread_.joinable()) queueThread_.join();
    if (joinThread_.joinable()) joinThread_.join();
}

void TaskQueue::onQueue() {
    std::unique_lock<std::mutex> lock(queuePoll_.mutex());
    while (running_.load()) {
        // Each 300 ms wait lets one task through, so of three tasks listed together the third
        // starts at least 600 ms after the first. After a stop Wait answers false, and the loop
        // ends without taking another task.
        if (!queuePoll_.Wait(lock) || tasks_.empty()) continue;
        Listed listed = std::move(tasks_.front());
        tasks_.erase(tasks_.begin());
        // The body runs unlocked, so AddTask can be called meanwhile, even from the body itself.
        lock.unlock();
        const std::shared_ptr<DispTask>& task = listed.task;
        try {
            if (task && task->body) {
                ONAIR_LOGI("handle tash:0x%p", static_cast<void*>(task.get()));
                task->body(task->argument);
                // Drops what the body captured, and makes a task that was listed twice run only
                // once.
                task->body = nullptr;
            }
        } catch (const std::exception& e) {
            ONAIR_LOGE("trdId:%u onQueue.ception task from %s:%u:%s", id_, listed.from.file_name(),
                       static_cast<unsigned>(listed.from.line()), e.what());
            // The lock is taken again before leaving, because the final log line reads tasks_.
            lock.lock();
            break;
        }
        lock.lock();
    }
    ONAIR_LOGI("trdId:%u delay onQueue(%ld) task complte.", id_, static_cast<long>(tasks_.size()));
}

void TaskQueue::onJoin() {
    joinPoll_.JoinAtPolls(threads_, [](std::thread& t) -> std::thread& { return t; });
    ONAIR_LOGI("trdId:%u delay onJoin task complte.", id_);
}
