// The older task queue: listed tasks run at once at the queue thread's 300 ms polls; delayed tasks run on threads of
// their own that a join thread joins at its 200 ms polls. Nothing in the library starts it.
//
// Guarantees: listed tasks run in the order added, each once, on the queue thread.
// Threads: start, stop, stopAndJoin and destruction on the owner's thread; AddTask and AsyncTask from any thread.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "common/DispTask.h"

class TaskQueue {
public:
    explicit TaskQueue(unsigned int id);
    virtual ~TaskQueue();
    TaskQueue(const TaskQueue&) = delete;
    TaskQueue& operator=(const TaskQueue&) = delete;

    bool start();
    void AddTask(std::shared_ptr<DispTask> task);
    // Runs the task on a thread of its own; the join thread joins it.
    bool AsyncTask(std::shared_ptr<DispTask> task);
    void stop();
    void stopAndJoin();

private:
    void onQueue();
    void onJoin();

    const unsigned int id_;
    std::mutex queueMutex_;
    std::thread queueThread_;
    std::vector<std::shared_ptr<DispTask>> tasks_;
    std::mutex joinMutex_;
    std::thread joinThread_;
    std::vector<std::thread> threads_;
    std::atomic<bool> running_{false};
};
