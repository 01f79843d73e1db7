// An SDK's callback thread: runs posted tasks one at a time, in the order they were posted.
//
// Threads: Post, WaitIdle, OnThread and Stop are safe from any thread (Stop not from the thread itself); tasks run
// on the one thread this object owns. A task posted from a running task runs after every task posted before it.
// Tasks still queued when the thread stops (Stop or destruction) are dropped uncalled, as are tasks posted later.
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
    // Lets a running task finish, drops the queued ones and joins the thread. Later calls do nothing.
    void Stop();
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
