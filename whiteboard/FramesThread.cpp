// The render worker: one job at a time, a paced pause after each, old jobs dropped when they pile up.
#include "FramesThread.h"

#include <exception>

#include "win/LibraryUnload.h"
#include "win/TaskReport.h"

namespace VKLiveWbss {

namespace {
const char kQueue[] = "wbss render worker";
const char kUnknownException[] = "an exception that is not a std::exception";
}  // namespace

FramesThread::~FramesThread() {
    Stop();
    threads_.Stop();
}

FramesThread& FramesThread::Instance() {
    static FramesThread* instance = [] {
        auto* worker = new FramesThread;  // lives until the process ends, or the library is unloaded
        win::OnLibraryUnload([worker] { delete worker; });
        return worker;
    }();
    return *instance;
}

void FramesThread::Start() {
    uint64_t generation = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (running_) return;
        running_ = true;
        generation = ++generation_;
        ++liveThreads_;
    }
    if (threads_.Start([this, generation] { Run(generation); })) return;
    std::lock_guard<std::mutex> lock(mutex_);  // no thread: as if stopped at once
    if (generation == generation_) {
        running_ = false;
        ++generation_;
    }
    --liveThreads_;
    cond_.NotifyAll();
}

void FramesThread::Stop() {
    std::list<Posted> dropped;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        dropped.swap(jobs_);
        if (running_) {
            running_ = false;
            ++generation_;
        }
    }
    cond_.NotifyAll();
    for (const Posted& p : dropped) win::ReportTask(kQueue, p.from, win::kDroppedText);
}

void FramesThread::Join() { threads_.Join(); }

void FramesThread::Post(Job job, std::source_location from) {
    Posted oldest;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (jobs_.size() > kMaxWaiting) {
            oldest = std::move(jobs_.front());
            jobs_.pop_front();
        }
        jobs_.push_back(Posted{std::move(job), from});
    }
    cond_.NotifyAll();
    if (oldest.job) win::ReportTask(kQueue, oldest.from, win::kDroppedText);
}

void FramesThread::WaitIdle() {
    std::unique_lock<std::mutex> lock(mutex_);
    cond_.Wait(lock, [this] { return activeJobs_ == 0; });
}

size_t FramesThread::WaitingCount() {
    std::lock_guard<std::mutex> lock(mutex_);
    return jobs_.size();
}

bool FramesThread::Running() {
    std::lock_guard<std::mutex> lock(mutex_);
    return running_;
}

int FramesThread::LiveThreads() {
    std::lock_guard<std::mutex> lock(mutex_);
    return liveThreads_;
}

void FramesThread::Run(uint64_t generation) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        // A new worker also waits for the job of an older, stopped one: never two jobs at once.
        cond_.Wait(lock, [&] { return generation != generation_ || (!jobs_.empty() && activeJobs_ == 0); });
        if (generation != generation_) break;
        Posted posted = std::move(jobs_.front());
        jobs_.pop_front();
        ++activeJobs_;
        lock.unlock();
        try {
            posted.job();
        } catch (const std::exception& e) {
            win::ReportTask(kQueue, posted.from, win::ThrewText(e.what()));
        } catch (...) {
            win::ReportTask(kQueue, posted.from, win::ThrewText(kUnknownException));
        }
        lock.lock();
        --activeJobs_;
        cond_.NotifyAll();
        cond_.WaitFor(lock, kPauseMs, [&] { return generation != generation_; });
        lock.unlock();
        posted.job = nullptr;  // destroyed outside the lock, after the pause
        lock.lock();
    }
    --liveThreads_;
    cond_.NotifyAll();
}

}  // namespace VKLiveWbss
