// The render worker: one job at a time, a paced pause after each, old jobs dropped when they pile up.
#include "FramesThread.h"

#include <pthread.h>

#include <thread>

namespace VKLiveWbss {

namespace {
constexpr char kThreadName[] = "wbss";
}

FramesThread::~FramesThread() {
    Stop();
    std::unique_lock<std::mutex> lock(mutex_);
    cond_.Wait(lock, [this] { return liveThreads_ == 0; });
}

FramesThread& FramesThread::Instance() {
    static FramesThread* instance = new FramesThread;  // never deleted: detached workers may outlive static destruction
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
    std::thread([this, generation] { Run(generation); }).detach();
}

void FramesThread::Stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        jobs_.clear();
        if (running_) {
            running_ = false;
            ++generation_;
        }
    }
    cond_.NotifyAll();
}

void FramesThread::Post(Job job) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (jobs_.size() > kMaxWaiting) jobs_.pop_front();
        jobs_.push_back(std::move(job));
    }
    cond_.NotifyAll();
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
    pthread_setname_np(pthread_self(), kThreadName);
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        // A new worker also waits for the job of an older, stopped one: never two jobs at once.
        cond_.Wait(lock, [&] { return generation != generation_ || (!jobs_.empty() && activeJobs_ == 0); });
        if (generation != generation_) break;
        Job job = std::move(jobs_.front());
        jobs_.pop_front();
        ++activeJobs_;
        lock.unlock();
        job();
        lock.lock();
        --activeJobs_;
        cond_.NotifyAll();
        cond_.WaitFor(lock, kPauseMs, [&] { return generation != generation_; });
        lock.unlock();
        job = nullptr;  // destroyed outside the lock, after the pause
        lock.lock();
    }
    --liveThreads_;
    cond_.NotifyAll();
}

}  // namespace VKLiveWbss
