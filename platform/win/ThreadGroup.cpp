// Owned worker threads: start, join the ended ones, stop and join all.
#include "win/ThreadGroup.h"

#include <pthread.h>

#include <exception>

#include "win/Process.h"
#include "win/TaskReport.h"

namespace win {

namespace {

// Runs each job on its own thread and keeps a record of that thread in a list until it is joined.
// Start adds the record before the thread exists, RunJob marks it ended, and TakeJoinable moves it
// to a local list for JoinAll, which runs with the mutex released. The mutex guards the list, the
// running count and the stop flag.
const char kUnknownException[] = "an exception that is not a std::exception";
// Linux allows 16 bytes with the terminator, and pthread_setname_np fails on a longer name.
constexpr size_t kThreadNameMax = 15;

}  // namespace

ThreadGroup::ThreadGroup(std::string name) : name_(std::move(name)) {}

ThreadGroup::~ThreadGroup() { Stop(); }

bool ThreadGroup::Start(std::function<void()> job, std::source_location from) {
    std::list<Worker> ended;
    Worker* worker = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_) return false;
        ended = TakeJoinable(false);
        // The new thread keeps a pointer to this record, which a list leaves valid while others
        // are added or removed.
        workers_.emplace_back();
        worker = &workers_.back();
        ++running_;
    }
    // Joined without the mutex: an ended thread may still be destroying what its job captured, and
    // that code could call the group.
    JoinAll(ended);
    auto thread = StartThread([this, worker, job = std::move(job), from] { RunJob(worker, job, from); });
    std::lock_guard<std::mutex> lock(mutex_);
    if (!thread) {
        --running_;
        workers_.remove_if([worker](const Worker& w) { return &w == worker; });
        // A Join may be waiting on the record just removed.
        changed_.NotifyAll();
        return false;
    }
    worker->id = thread->get_id();
    worker->thread = std::move(thread);
    // A job that calls Join may get there before its id is stored; this wakes it to recognise its
    // own record and stop waiting for itself.
    changed_.NotifyAll();
    return true;
}

void ThreadGroup::RunJob(Worker* worker, const std::function<void()>& job, const std::source_location& from) {
    pthread_setname_np(pthread_self(), name_.substr(0, kThreadNameMax).c_str());
    // An exception that left the thread's function would end the whole program.
    try {
        job();
    } catch (const std::exception& e) {
        ReportTask(name_, from, ThrewText(e.what()));
    } catch (...) {
        ReportTask(name_, from, ThrewText(kUnknownException));
    }
    std::lock_guard<std::mutex> lock(mutex_);
    worker->ended = true;
    --running_;
    changed_.NotifyAll();
}

// An adopted thread does not run RunJob, so it is not counted as running and its record is never
// marked ended. Join leaves it out of the condition and waits for it in the thread join instead.
void ThreadGroup::Adopt(std::unique_ptr<std::thread> thread) {
    if (!thread || !thread->joinable()) return;
    std::lock_guard<std::mutex> lock(mutex_);
    Worker& w = workers_.emplace_back();
    w.id = thread->get_id();
    w.thread = std::move(thread);
    w.adopted = true;
}

std::list<ThreadGroup::Worker> ThreadGroup::TakeJoinable(bool all) {
    std::list<Worker> out;
    const std::thread::id self = std::this_thread::get_id();
    for (auto it = workers_.begin(); it != workers_.end();) {
        // A job's own thread is never joined by itself; a job still being started has no thread yet.
        const bool joinable = it->thread && it->id != self && (all || it->ended);
        if (!joinable) {
            ++it;
            continue;
        }
        // Taken before the splice, after which the iterator belongs to the other list.
        auto next = std::next(it);
        out.splice(out.end(), workers_, it);
        it = next;
    }
    return out;
}

void ThreadGroup::JoinAll(std::list<Worker>& workers) {
    for (Worker& w : workers)
        if (w.thread && w.thread->joinable()) w.thread->join();
    workers.clear();
}

void ThreadGroup::Join() {
    std::list<Worker> joinable;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        const std::thread::id self = std::this_thread::get_id();
        changed_.Wait(lock, [&] {
            for (const Worker& w : workers_)
                if (!w.adopted && !w.ended && w.id != self) return false;
            return true;
        });
        joinable = TakeJoinable(true);
    }
    JoinAll(joinable);
}

void ThreadGroup::Stop() {
    // The flag goes up first, so that Start adds no new jobs while Join waits.
    RequestStop();
    Join();
}

void ThreadGroup::RequestStop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    changed_.NotifyAll();
}

void ThreadGroup::Restart() {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = false;
}

bool ThreadGroup::StopRequested() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return stopping_;
}

size_t ThreadGroup::Running() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return running_;
}

size_t ThreadGroup::Unjoined() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return workers_.size();
}

}  // namespace win
