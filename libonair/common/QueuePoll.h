// One polling thread of the media library's task queues (TaskQueue, TaskTimerQueue): the lock that guards what it
// polls, and a wait of the poll interval on the clock layer that ends at once when the queue stops.
//
// Threads: Wait and JoinAtPolls on the polling thread; Wake from any thread, after `running` turned false.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

#include "win/Clock.h"

class QueuePoll {
public:
    QueuePoll(uint64_t intervalMs, const std::atomic<bool>& running) : intervalMs_(intervalMs), running_(running) {}
    QueuePoll(const QueuePoll&) = delete;
    QueuePoll& operator=(const QueuePoll&) = delete;

    std::mutex& mutex() { return mutex_; }

    // One poll, with `lock` held on mutex(): waits the interval, or less once the queue stops. Answers whether the
    // queue still runs.
    bool Wait(std::unique_lock<std::mutex>& lock) {
        cond_.WaitFor(lock, intervalMs_, [this] { return !running_.load(); });
        return running_.load();
    }
    // Ends a wait in progress. Taking the lock once orders the change of `running` before a wait about to start.
    void Wake() {
        { std::lock_guard<std::mutex> lock(mutex_); }
        cond_.NotifyAll();
    }

    // The join thread's loop: at each poll joins the oldest thread of `threads` (`threadOf(element)` names it);
    // returns once the queue has stopped and no thread is left. The lock is not held while a thread is joined.
    template <typename Threads, typename ThreadOf>
    void JoinAtPolls(Threads& threads, ThreadOf threadOf) {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            const bool running = Wait(lock);
            if (threads.empty()) {
                if (!running) return;
                continue;
            }
            std::thread thread = std::move(threadOf(threads.front()));
            threads.erase(threads.begin());
            lock.unlock();
            if (thread.joinable()) thread.join();
            lock.lock();
        }
    }

private:
    const uint64_t intervalMs_;
    const std::atomic<bool>& running_;
    std::mutex mutex_;
    win::TimedCondition cond_;
};
