// The media library's timer queue: periodic tasks on threads of their own (AsyncTask), one-shot tasks on the queue
// thread (AddTask), and a join thread that joins the task threads as they end.
//
// Guarantees: listed tasks run in the order they were added, one at a time, each once, on the queue thread, at the
// queue's 500 ms polls. An async task runs on its own thread until disabled; stop and stopAndJoin disable every
// async task the queue started, so none keeps running after the queue stops. Neither lock is held while a body runs
// or a thread is joined. stop and stopAndJoin wake both threads at once; a listed task not yet run stays listed.
// Destruction disables every async task whose thread is still the queue's and joins it. Each task carries the place
// that added it: a task that throws, and a listed task dropped with the queue, is logged with that file and line.
//
// Threads: start, stop, stopAndJoin and destruction on the owner's thread; AddTask and AsyncTask from any thread.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <source_location>
#include <thread>
#include <vector>

#include "common/DispTimerTask.h"
#include "common/QueuePoll.h"

namespace Timer {

class TaskTimerQueue {
public:
    explicit TaskTimerQueue(unsigned int id);
    virtual ~TaskTimerQueue();
    TaskTimerQueue(const TaskTimerQueue&) = delete;
    TaskTimerQueue& operator=(const TaskTimerQueue&) = delete;

    // Starts the queue and join threads; false (nothing left running) when a thread cannot be created.
    bool start();
    void AddTask(std::shared_ptr<DispTimerTask> task, std::source_location from = std::source_location::current());
    void AsyncTask(std::shared_ptr<DispTimerTask> task, std::source_location from = std::source_location::current());
    // Calls the body once with its argument on a new thread and joins it; true when the thread could be created.
    bool runAndJoin(std::shared_ptr<DispTimerTask> task);
    void stop();
    void stopAndJoin();

    bool isStarted() const { return binit_; }
    // Test control: the n-th next thread creation of any queue fails (1: the next one; 0: none).
    static void FailNthThreadForTest(int n);

private:
    struct Listed {
        std::shared_ptr<DispTimerTask> task;
        std::source_location from;
    };
    struct TaskThread {
        std::thread thread;
        std::shared_ptr<DispTimerTask> task;
    };

    void onQueue();
    void onJoin();
    void disableAsyncTasks();
    // Ends the polls' current waits (after running_ changed).
    void wakeThreads();

    const unsigned int id_;
    std::atomic<bool> running_{false};
    QueuePoll queuePoll_;  // its mutex guards tasks_
    std::thread queueThread_;
    std::vector<Listed> tasks_;
    QueuePoll joinPoll_;  // its mutex guards threads_
    std::thread joinThread_;
    std::vector<TaskThread> threads_;
    std::mutex asyncMutex_;
    // Every async task started and not yet gone; guarded by asyncMutex_.
    std::vector<std::weak_ptr<DispTimerTask>> asyncTasks_;
    bool binit_ = false;
};

}  // namespace Timer
