// An SDK's callback thread: one ordered task queue.
#include "hub/CallbackThread.h"

#include <chrono>

namespace hub {

CallbackThread::CallbackThread() : thread_([this] { Run(); }) {}

CallbackThread::~CallbackThread() { Stop(); }

void CallbackThread::Stop() {
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
        dropped.swap(tasks_);
    }
    dropped.clear();  // released before the join: a dropped task may own what the running task waits for
    wake_.notify_all();
    idle_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
}

void CallbackThread::Post(std::function<void()> task) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stop_) {
            return;
        }
        tasks_.push_back(std::move(task));
    }
    wake_.notify_one();
}

bool CallbackThread::WaitIdle(uint64_t timeoutMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    // A real-time safety limit only: the wait ends as soon as the queue is empty.
    return idle_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return tasks_.empty() && !running_; });
}

bool CallbackThread::OnThread() const { return std::this_thread::get_id() == thread_.get_id(); }

void CallbackThread::Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stop_ || !tasks_.empty(); });
        if (stop_) {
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
