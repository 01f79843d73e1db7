// Checks in debug builds that an object's methods run on the thread that owns it, as Chromium's thread checker does.
// A checker attaches to the thread of its first check; DetachFromThread lets the object move, and the next check
// attaches again. A check on another thread calls the failure handler with the caller's file and line (by default:
// the message on stderr, then abort). With NDEBUG the checker and every check compile to nothing.
//
// Use through the macros, so a release build keeps no member and runs no code:
//     VK_THREAD_CHECKER(uiThread_);                      // a member
//     VK_DCHECK_CALLED_ON_VALID_THREAD(uiThread_);       // at the top of each method that must run on the owner
//     VK_DETACH_FROM_THREAD(uiThread_);                  // before the object moves to another thread
//
// Threads: any thread; one checker may be checked from several threads at once (that is what it is for).
#pragma once

#include <functional>
#include <source_location>
#include <string>

#ifndef NDEBUG
#include <atomic>
#include <thread>
#endif

namespace base {

#ifndef NDEBUG

class ThreadChecker {
public:
    // Called with a line naming the check's file and line when a check fails.
    using FailureHandler = std::function<void(const std::string& message)>;

    ThreadChecker() = default;
    ThreadChecker(const ThreadChecker&) = delete;
    ThreadChecker& operator=(const ThreadChecker&) = delete;

    // True on the owning thread (attaching to the calling thread when none owns it yet).
    bool CalledOnValidThread() const;
    // Calls the failure handler unless CalledOnValidThread().
    void Check(std::source_location where = std::source_location::current()) const;
    // The next check attaches again, on whichever thread makes it.
    void DetachFromThread();

    // Replaces the process's failure handler (an empty one restores the default); answers the previous one.
    static FailureHandler SetFailureHandler(FailureHandler handler);

private:
    mutable std::atomic<std::thread::id> owner_{};
};

#define VK_THREAD_CHECKER(name) ::base::ThreadChecker name
#define VK_DCHECK_CALLED_ON_VALID_THREAD(name) (name).Check()
#define VK_DETACH_FROM_THREAD(name) (name).DetachFromThread()

#else

// Release builds: the macros leave nothing behind; the class remains for code that names it.
class ThreadChecker {
public:
    using FailureHandler = std::function<void(const std::string& message)>;
    bool CalledOnValidThread() const { return true; }
    void Check(std::source_location = std::source_location::current()) const {}
    void DetachFromThread() {}
    static FailureHandler SetFailureHandler(FailureHandler) { return {}; }
};

#define VK_THREAD_CHECKER(name) static_assert(true, "")
#define VK_DCHECK_CALLED_ON_VALID_THREAD(name) ((void)0)
#define VK_DETACH_FROM_THREAD(name) ((void)0)

#endif

}  // namespace base
