// The thread service's interface: run tasks on the client's numbered threads (the UI thread, the database and
// audio/video threads with their own message loops) or on the pool.
//
// Guarantees: tasks posted to thread 0, 1 or 2 run one at a time on that thread, in posting order; a sent task runs
// as soon as the target thread takes messages (at once when the sender is the target). Pool tasks run concurrently
// in no fixed order. A task that will not run (no such thread, its loop has ended, the pool refused or dropped it)
// is dropped without being called. Nothing is guaranteed about tasks of different threads relative to each other.
// Each task carries the place that posted or sent it: a task that throws (caught on the target thread, which goes on
// taking tasks) and a posted task that is dropped are logged with that file and line.
//
// Threads: every operation is safe from any thread, except UnregThread (on the thread that registered).
#pragma once

#include <functional>
#include <source_location>
#include <string>

class ITrd {
public:
    enum TrdName : int {
        kUiThread = 0,
        kDbThread = 1,
        kAvThread = 2,
        kPoolThread = 3,
    };
    // A task: called with its argument on the target thread.
    using TaskFunc = std::function<void(void*)>;
    // The outcome of a named thread's start: (0, "") started, (1, text) not.
    using StartCallback = std::function<void(int, std::string)>;

    virtual ~ITrd() = default;

    // Queues the task for the thread; true when queued (for the pool: when the pool accepted it).
    virtual bool Post(TrdName name, TaskFunc task, void* arg,
                      std::source_location from = std::source_location::current()) = 0;
    // Runs the task on the thread and waits until it has run; true when it ran. False for the pool, for a name not
    // registered, and when the thread unregisters before running it.
    virtual bool Send(TrdName name, TaskFunc task, void* arg,
                      std::source_location from = std::source_location::current()) = 0;
    // Registers the calling thread under the name; false when the name is taken (the first registration stays).
    virtual bool RegThread(TrdName name) = 0;
    // Forgets the name, drops the tasks still queued for it and the timers the thread set (ITimer::DropThreadTimers);
    // false when not registered.
    virtual bool UnregThread(TrdName name) = 0;
    // Starts a pool thread with a message loop registered under the name; the outcome arrives through `started`.
    virtual void CreateNamedThread(TrdName name, StartCallback started) = 0;
    // Ends the named thread's message loop; false when the name is not registered.
    virtual bool QuitThread(TrdName name) = 0;
};
