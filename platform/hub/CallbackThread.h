// An SDK's callback thread: runs posted tasks one at a time, in the order they were posted.
//
// Threads: Post, WaitIdle and OnThread are safe from any thread; tasks run on the one thread this object owns. A task
// posted from a running task runs after every task posted before it. Nothing is guaranteed about tasks still queued
// when the object is destroyed: they are dropped.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace hub {

class CallbackThread {
public:
    CallbackThread();
    ~CallbackThread();
    CallbackThread(const CallbackThread&) = delete;
    CallbackThread& operator=(const CallbackThread&) = delete;

    void Post(std::function<void()> task);
    // Waits (real time, at most timeoutMs) until no task is queued or running. Must not be called from the thread.
    bool WaitIdle(uint64_t timeoutMs);
    bool OnThread() const;

private:
    void Run();

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<std::function<void()>> tasks_;
    bool running_ = false;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace hub
