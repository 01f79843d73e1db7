// Owned worker threads, one per job (a request, a room entry), for work that must outlive the call that started it.
// The group keeps every thread joinable: it joins the ended ones as new ones start, and Join, Stop and destruction
// join them all, so a library that stops its groups when it is unloaded leaves no thread behind.
//
// Guarantees: a started job runs exactly once, on its own thread, named after the group. Stop makes StopRequested
// answer true for the group's jobs (a job that can end early, such as a transfer, checks it), then waits for every
// job; after Stop no job runs and Start refuses until Restart. A job that throws is caught and reported
// (win/TaskReport.h) with the place that started it. Jobs of one group run concurrently, in no fixed order.
//
// Not provided: cancelling a job that does not check StopRequested, time limits on joins, priorities.
//
// Threads: every method is safe from any thread. Join and Stop called from one of the group's own jobs wait for the
// others and leave the caller's own thread to a later join.
#pragma once

#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <source_location>
#include <string>
#include <thread>

#include "win/Clock.h"

namespace win {

class ThreadGroup {
public:
    // `name` names the threads (at most 15 characters are kept).
    explicit ThreadGroup(std::string name);
    // Stops the group.
    ~ThreadGroup();
    ThreadGroup(const ThreadGroup&) = delete;
    ThreadGroup& operator=(const ThreadGroup&) = delete;

    // Runs `job` on a new thread of the group. False, with the job not run, once the group is stopping or stopped, or
    // when no thread can be made (win::test::FailNextThreadStarts counts these starts too).
    bool Start(std::function<void()> job, std::source_location from = std::source_location::current());
    // Takes a started thread that ends by itself (a worker that deleted its own object); joined with the others.
    void Adopt(std::unique_ptr<std::thread> thread);
    // Waits until no job runs, then joins every ended thread. The group stays usable.
    void Join();
    // Asks the jobs to end, waits for them and joins every thread; Start refuses from now on.
    void Stop();
    // The first half of Stop: StopRequested turns true and Start refuses, without waiting for anything.
    void RequestStop();
    // Lets a stopped group start jobs again.
    void Restart();
    // True from the start of Stop until Restart.
    bool StopRequested() const;
    // Jobs started and not yet ended.
    size_t Running() const;
    // Threads started and not yet joined (ended or not).
    size_t Unjoined() const;

private:
    struct Worker {
        std::unique_ptr<std::thread> thread;
        std::thread::id id;
        bool ended = false;  // the job has returned; the thread is about to end
        bool adopted = false;
    };
    using Workers = std::list<Worker>;

    void RunJob(Worker* worker, const std::function<void()>& job, const std::source_location& from);
    // Takes out the threads that can be joined now (ended ones, or all but the caller's with `all`).
    std::list<Worker> TakeJoinable(bool all);
    static void JoinAll(std::list<Worker>& workers);

    const std::string name_;
    mutable std::mutex mutex_;
    TimedCondition changed_;
    Workers workers_;
    size_t running_ = 0;
    bool stopping_ = false;
};

}  // namespace win
