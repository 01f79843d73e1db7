// The whiteboard's render worker ("wbss"): runs posted jobs one at a time with a 66 ms pause after each, keeping at
// most 26 waiting jobs (the oldest are dropped), so mouse drawing renders at most about fifteen times a second and
// never on the UI thread.
//
// Guarantees: jobs run in the order posted (minus the dropped ones), one at a time, never two at once even across a
// Stop followed by a Start; a job sees everything done before it was posted. Post, Start and Stop are safe from any
// thread. Jobs posted while no worker runs wait for the next Start; Stop drops every waiting job, while a job that is
// running finishes. Not guaranteed: that a posted job runs at all (it may be dropped).
#pragma once

#include <functional>
#include <list>
#include <mutex>

#include "win/Clock.h"

namespace VKLiveWbss {

class FramesThread {
public:
    using Job = std::function<void()>;
    static constexpr size_t kMaxWaiting = 25;  // more waiting than this drops the oldest before appending
    static constexpr uint64_t kPauseMs = 66;

    FramesThread() = default;
    // Stops and waits until every worker thread of this instance has ended.
    ~FramesThread();
    FramesThread(const FramesThread&) = delete;
    FramesThread& operator=(const FramesThread&) = delete;

    // The process's one worker, never deleted.
    static FramesThread& Instance();

    void Start();
    void Stop();
    void Post(Job job);
    // Blocks until no job is running (after a Stop: until the running job has finished).
    void WaitIdle();

    // Test views.
    size_t WaitingCount();
    bool Running();
    int LiveThreads();

private:
    void Run(uint64_t generation);

    std::mutex mutex_;
    win::TimedCondition cond_;
    std::list<Job> jobs_;
    bool running_ = false;
    uint64_t generation_ = 0;  // a worker runs only while its generation is current
    int activeJobs_ = 0;
    int liveThreads_ = 0;
};

}  // namespace VKLiveWbss
