// An SDK's callback thread: runs posted tasks one at a time, in the order they were posted.
//
// The thread starts with the first task posted and runs until Halt or Stop: an SDK whose uninitialisation must leave
// no thread of its own behind halts it there, and the next task posted starts a new one.
//
// Threads: Post, WaitIdle, OnThread, Halt and Stop are safe from any thread (Halt and Stop not from the thread
// itself); tasks run on the one thread this object owns at a time. A task posted from a running task runs after every
// task posted before it. Tasks still queued when the thread halts or stops (Halt, Stop or destruction) are dropped
// uncalled, as are tasks posted while it halts and every task posted after Stop.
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
    // Lets a running task finish, drops the queued ones and joins the thread. A later Post starts a new thread.
    void Halt();
    // As Halt, for good: later posts are dropped. Later calls do nothing.
    void Stop();
    // Waits (real time, at most timeoutMs) until no task is queued or running. Must not be called from the thread.
    bool WaitIdle(uint64_t timeoutMs);
    bool OnThread() const;
    // Whether a thread runs now (started by a post and not halted since).
    bool Running() const;

private:
    void Run();
    // Halts the thread; with `forever` later posts are dropped.
    void End(bool forever);

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<std::function<void()>> tasks_;
    bool running_ = false;  // a task runs now
    bool halting_ = false;  // the thread is being halted: it leaves its loop, posts are dropped
    bool stop_ = false;     // stopped for good
    std::thread thread_;
    std::thread::id threadId_;  // the running thread's, until a halt has joined it
};

}  // namespace hub
