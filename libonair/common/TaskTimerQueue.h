// The media library's timer queue: periodic tasks on threads of their own (AsyncTask), one-shot tasks on the queue
// thread (AddTask), and a join thread that joins the task threads as they end.
//
// Guarantees: listed tasks run in the order they were added, one at a time, each once, on the queue thread, at the
// queue's 500 ms polls. An async task runs on its own thread until disabled; stop and stopAndJoin disable only the
// last async task, so a queue serves one periodic task at a time. Neither lock is held while a body runs or a thread
// is joined.
//
// Threads: start, stop, stopAndJoin and destruction on the owner's thread; AddTask and AsyncTask from any thread.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "common/DispTimerTask.h"

namespace Timer {

class TaskTimerQueue {
public:
    explicit TaskTimerQueue(unsigned int id);
    virtual ~TaskTimerQueue();
    TaskTimerQueue(const TaskTimerQueue&) = delete;
    TaskTimerQueue& operator=(const TaskTimerQueue&) = delete;

    // Starts the queue and join threads; false (nothing left running) when a thread cannot be created.
    bool start();
    void AddTask(std::shared_ptr<DispTimerTask> task);
    void AsyncTask(std::shared_ptr<DispTimerTask> task);
    // Calls the body once with its argument on a new thread and joins it; true when the thread could be created.
    bool runAndJoin(std::shared_ptr<DispTimerTask> task);
    void stop();
    void stopAndJoin();

    bool isStarted() const { return binit_; }
    // Test control: the n-th next thread creation of any queue fails (1: the next one; 0: none).
    static void FailNthThreadForTest(int n);

private:
    void onQueue();
    void onJoin();
    void disableLastAsync();

    const unsigned int id_;
    std::mutex queueMutex_;
    std::thread queueThread_;
    std::vector<std::shared_ptr<DispTimerTask>> tasks_;
    std::mutex m_mtxJoin;
    std::thread joinThread_;
    std::vector<std::thread> threads_;
    std::mutex lastMutex_;
    std::shared_ptr<DispTimerTask> lastAsync_;
    std::atomic<bool> running_{false};
    bool binit_ = false;
};

}  // namespace Timer
