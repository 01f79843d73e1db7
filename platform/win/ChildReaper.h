// Reaps child processes that nobody waits for (programs started through ShellExecute): one owned thread waits on
// the children's process descriptors and collects each exit status as the child ends, so no child stays a zombie.
// The thread starts with the first child and is stopped and joined when the process exits (or the library holding
// this layer is unloaded); children still running then are left to the system.
//
// Threads: Reap from any thread; the reaper's own thread does the waiting.
#pragma once

#include <sys/types.h>

#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace win {

class ChildReaper {
public:
    // The process's reaper.
    static ChildReaper& Instance();

    ChildReaper();
    // Stops and joins the thread without waiting for the children.
    ~ChildReaper();
    ChildReaper(const ChildReaper&) = delete;
    ChildReaper& operator=(const ChildReaper&) = delete;

    // Collects `pid`'s exit status once it ends. False when the child cannot be watched (then nothing reaps it).
    bool Reap(pid_t pid);
    // Children being watched now.
    size_t Watched();

private:
    struct Child {
        pid_t pid;
        int pidfd;
    };
    void Run();
    void Wake();

    std::mutex mutex_;
    std::vector<Child> children_;  // under mutex_
    bool stop_ = false;            // under mutex_
    int wakeFd_ = -1;              // eventfd: a new child, or the stop
    std::unique_ptr<std::thread> thread_;
};

}  // namespace win
