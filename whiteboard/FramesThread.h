// The whiteboard's render worker ("wbss"): runs posted jobs one at a time with a 66 ms pause after each, keeping at
// most 26 waiting jobs (the oldest are dropped), so mouse drawing renders at most about fifteen times a second and
// never on the UI thread.
//
// Guarantees: jobs run in the order posted (minus the dropped ones), one at a time, never two at once even across a
// Stop followed by a Start; a job sees everything done before it was posted. Post, Start and Stop are safe from any
// thread. Jobs posted while no worker runs wait for the next Start; Stop drops every waiting job, while a job that is
// running finishes. Not guaranteed: that a posted job runs at all (it may be dropped). Each job carries the place
// that posted it: a job that throws (caught; the worker goes on) and a dropped job are reported with that file and
// line (win/TaskReport.h).
//
// The worker threads are joinable and the object's own: a stopped worker's thread is joined by the next Start, by
// Join, by destruction and, for the process's instance, when the library is unloaded. Stop itself never waits, so
// it may be called while holding a lock a running job needs.
#pragma once

#include <functional>
#include <list>
#include <mutex>
#include <source_location>

#include "win/Clock.h"
#include "win/ThreadGroup.h"

namespace VKLiveWbss {

class FramesThread {
public:
    using Job = std::function<void()>;
    static constexpr size_t kMaxWaiting = 25;  // more waiting than this drops the oldest before appending
    static constexpr uint64_t kPauseMs = 66;

    FramesThread() = default;
    // Stops and joins every worker thread of this instance.
    ~FramesThread();
    FramesThread(const FramesThread&) = delete;
    FramesThread& operator=(const FramesThread&) = delete;

    // The process's one worker; stopped, joined and deleted when the library is unloaded.
    static FramesThread& Instance();

    void Start();
    void Stop();
    void Post(Job job, std::source_location from = std::source_location::current());
    // Blocks until no job is running (after a Stop: until the running job has finished).
    void WaitIdle();
    // After a Stop (and no Start since): waits until the stopped workers have ended and joins them. Not on a worker.
    void Join();

    // Test views.
    size_t WaitingCount();
    bool Running();
    int LiveThreads();

private:
    struct Posted {
        Job job;
        std::source_location from;
    };

    void Run(uint64_t generation);

    std::mutex mutex_;
    win::TimedCondition cond_;
    std::list<Posted> jobs_;
    bool running_ = false;
    uint64_t generation_ = 0;  // a worker runs only while its generation is current
    int activeJobs_ = 0;
    int liveThreads_ = 0;
    // Last: joins the workers before the members they use go.
    win::ThreadGroup threads_{"wbss"};
};

}  // namespace VKLiveWbss
