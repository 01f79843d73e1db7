// An SDK's callback thread: one ordered task queue, with a thread that starts on demand.
#include "hub/CallbackThread.h"

#include <chrono>

namespace hub {

CallbackThread::CallbackThread() = default;

CallbackThread::~CallbackThread() { Stop(); }

void CallbackThread::Halt() { End(false); }

void CallbackThread::Stop() { End(true); }

void CallbackThread::End(bool forever) {
    std::deque<std::function<void()>> dropped;
    std::thread thread;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (forever) {
            stop_ = true;
        }
        halting_ = true;
        dropped.swap(tasks_);
        thread = std::move(thread_);
    }
    dropped.clear();  // released before the join: a dropped task may own what the running task waits for
    wake_.notify_all();
    idle_.notify_all();
    if (thread.joinable()) {
        thread.join();
    }
    std::lock_guard<std::mutex> lock(mutex_);
    halting_ = false;
    threadId_ = {};
}

void CallbackThread::Post(std::function<void()> task) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stop_ || halting_) {
            return;
        }
        tasks_.push_back(std::move(task));
        if (!thread_.joinable()) {
            thread_ = std::thread([this] { Run(); });
            threadId_ = thread_.get_id();
            return;
        }
    }
    wake_.notify_one();
}

bool CallbackThread::WaitIdle(uint64_t timeoutMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    // A real-time safety limit only: the wait ends as soon as the queue is empty.
    return idle_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return tasks_.empty() && !running_; });
}

bool CallbackThread::OnThread() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return threadId_ != std::thread::id() && std::this_thread::get_id() == threadId_;
}

bool CallbackThread::Running() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return thread_.joinable();
}

void CallbackThread::Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return halting_ || !tasks_.empty(); });
        if (halting_) {
            return;
        }
        std::function<void()> task = std::move(tasks_.front());
        tasks_.pop_front();
        running_ = true;
        lock.unlock();
        task();
        task = nullptr;
        lock.lock();
        running_ = false;
        if (tasks_.empty()) {
            idle_.notify_all();
        }
    }
}

}  // namespace hub
