// The older task queue: listed tasks run at once at the queue thread's 300 ms polls; delayed tasks run on threads of
// their own that a join thread joins at its 200 ms polls. Nothing in the library starts it.
//
// Guarantees: listed tasks run in the order added, each once, on the queue thread. stop and stopAndJoin wake both
// threads at once. Each task carries the place that added it: a task that throws, and a listed task dropped with the
// queue, is logged with that file and line.
// Threads: start, stop, stopAndJoin and destruction on the owner's thread; AddTask and AsyncTask from any thread.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <source_location>
#include <thread>
#include <vector>

#include "common/DispTask.h"
#include "common/QueuePoll.h"

class TaskQueue {
public:
    explicit TaskQueue(unsigned int id);
    virtual ~TaskQueue();
    TaskQueue(const TaskQueue&) = delete;
    TaskQueue& operator=(const TaskQueue&) = delete;

    bool start();
    void AddTask(std::shared_ptr<DispTask> task, std::source_location from = std::source_location::current());
    // Runs the task on a thread of its own; the join thread joins it.
    bool AsyncTask(std::shared_ptr<DispTask> task, std::source_location from = std::source_location::current());
    void stop();
    void stopAndJoin();

private:
    struct Listed {
        std::shared_ptr<DispTask> task;
        std::source_location from;
    };

    void onQueue();
    void onJoin();
    void wakeThreads();

    const unsigned int id_;
    std::atomic<bool> running_{false};
    QueuePoll queuePoll_;  // its mutex guards tasks_
    std::thread queueThread_;
    std::vector<Listed> tasks_;
    QueuePoll joinPoll_;  // its mutex guards threads_
    std::thread joinThread_;
    std::vector<std::thread> threads_;
};
