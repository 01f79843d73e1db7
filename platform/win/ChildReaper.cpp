// The reaper of unwatched children: one thread polling the children's pidfds and a wake descriptor.
#include "win/ChildReaper.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "win/FdWait.h"
#include "win/Process.h"

namespace win {

// Hands children that nobody waits for to a single background thread. Reap records a child and its
// process descriptor under mutex_, starts the thread on first use and wakes it; Run polls a
// snapshot of the list, collects each ended child's status and drops its entry. mutex_ guards
// children_ and stop_, and the eventfd breaks into a poll that has no timeout.
ChildReaper& ChildReaper::Instance() {
    static ChildReaper reaper;  // destroyed at exit: stops and joins its thread
    return reaper;
}

ChildReaper::ChildReaper() : wakeFd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

ChildReaper::~ChildReaper() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    // Run polls without a timeout, so without this wake it might never see stop_ and the join
    // would hang.
    Wake();
    if (thread_ && thread_->joinable()) thread_->join();
    for (const Child& c : children_) CloseProcessForWait(c.pidfd);
    if (wakeFd_ >= 0) ::close(wakeFd_);
}

bool ChildReaper::Reap(pid_t pid) {
    const int pidfd = OpenProcessForWait(pid);
    if (pidfd < 0 || wakeFd_ < 0) {
        CloseProcessForWait(pidfd);
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stop_) {
            CloseProcessForWait(pidfd);
            return false;
        }
        children_.push_back(Child{pid, pidfd});
        // The new thread's first step is to take mutex_, so it cannot see the list until this
        // block ends; that keeps the pop_back below exact.
        if (!thread_) thread_ = StartThread([this] { Run(); });
        if (!thread_) {
            children_.pop_back();
            CloseProcessForWait(pidfd);
            return false;
        }
    }
    Wake();
    return true;
}

size_t ChildReaper::Watched() {
    std::lock_guard<std::mutex> lock(mutex_);
    return children_.size();
}

void ChildReaper::Wake() {
    const uint64_t one = 1;
    if (wakeFd_ >= 0) (void)::write(wakeFd_, &one, sizeof(one));
}

void ChildReaper::Run() {
    for (;;) {
        std::vector<pollfd> fds;
        std::vector<Child> watched;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (stop_) return;
            // Polling a copy leaves mutex_ free, so Reap can add children meanwhile; fds[i]
            // belongs to watched[i - 1] because slot 0 is the eventfd.
            watched = children_;
        }
        fds.push_back(pollfd{wakeFd_, POLLIN, 0});
        for (const Child& c : watched) fds.push_back(pollfd{c.pidfd, POLLIN, 0});
        if (::poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) return;
        if (fds[0].revents != 0) {
            // Reading resets the eventfd counter, so several wakes collapse into one round and the
            // next poll can block again.
            uint64_t count = 0;
            (void)::read(wakeFd_, &count, sizeof(count));
        }
        for (size_t i = 1; i < fds.size(); ++i) {
            if (fds[i].revents == 0) continue;
            const Child ended = watched[i - 1];
            int status = 0;
            while (::waitpid(ended.pid, &status, WNOHANG) < 0 && errno == EINTR) {
            }
            std::lock_guard<std::mutex> lock(mutex_);
            // Matched by descriptor, not index, since children_ may have grown since the snapshot.
            std::erase_if(children_, [&](const Child& c) { return c.pidfd == ended.pidfd; });
            CloseProcessForWait(ended.pidfd);
        }
    }
}

}  // namespace win
