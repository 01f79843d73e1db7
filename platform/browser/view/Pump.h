// The pump of the GLib main context that GTK and WebKit use in the client process, driven from outside: Run
// dispatches what is ready without blocking and answers when the context next needs work; a watcher thread polls
// the context's descriptors in between and, when one becomes ready, asks for work through `wake` (the engine turns
// that into OnScheduleMessagePumpWork(0)). Each Run hands the watcher the descriptors of that moment, so it wakes at
// most once per Run.
//
// Not provided: running the context from another thread than the pump thread; nested pumps of other contexts.
//
// Threads: Run and WaitReady on the pump thread (the one that made the Pump); `wake` is called on the watcher
// thread; the destructor on the pump thread stops and joins the watcher.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "win/Clock.h"
#include "win/PollableEvent.h"
#include "win/ThreadGroup.h"

struct _GPollFD;

namespace browser {

class Pump {
public:
    explicit Pump(std::function<void()> wake);
    ~Pump();
    Pump(const Pump&) = delete;
    Pump& operator=(const Pump&) = delete;

    // Dispatches ready sources, at most `maxDispatches`; `*dispatched` says how many ran. Answers the delay until
    // the context needs work again: 0 when it stopped at the limit (more may be ready), the time to its next timeout,
    // or -1 when only a descriptor can wake it (the watcher then waits on them).
    int64_t Run(int maxDispatches, int* dispatched);
    // Blocks (real time) until a descriptor of the context is ready, its next timeout is due or `timeoutMs` passed;
    // answers whether the context has work. For tests that wait on the engine's processes.
    bool WaitReady(int timeoutMs);

private:
    struct Fd {
        int fd;
        short events;
    };
    // Prepares and queries the context; answers the number of descriptors in `polls_`.
    int Query(int* priority, int* timeout);
    void Watch();

    std::function<void()> wake_;
    std::vector<_GPollFD> polls_;

    std::mutex mutex_;
    win::TimedCondition changed_;
    std::vector<Fd> watched_;
    uint64_t generation_ = 0;
    bool stop_ = false;
    win::PollableEventHandle interrupt_;
    win::ThreadGroup watcher_;
};

}  // namespace browser
