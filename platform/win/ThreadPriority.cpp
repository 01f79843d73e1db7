// Thread priority requests over per-thread nice values.
#include "win/ThreadPriority.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace win {

namespace {

constexpr int kNiceStep = 5;  // nice units per priority step
constexpr int kNiceMin = -20;
constexpr int kNiceMax = 19;
constexpr int kTimeCriticalSteps = THREAD_PRIORITY_HIGHEST + 2;

id_t CurrentTid() { return static_cast<id_t>(syscall(SYS_gettid)); }

// The process's own priority: its main thread's nice value (PRIO_PROCESS with 0 would name the calling thread).
int ProcessNice() {
    errno = 0;
    const int value = getpriority(PRIO_PROCESS, static_cast<id_t>(getpid()));
    return errno == 0 ? value : 0;
}

}  // namespace

BOOL SetCurrentThreadPriority(int priority) {
    int steps = 0;
    if (priority == THREAD_PRIORITY_TIME_CRITICAL) {
        steps = kTimeCriticalSteps;
    } else if (priority >= THREAD_PRIORITY_LOWEST && priority <= THREAD_PRIORITY_HIGHEST) {
        steps = priority;
    } else {
        return 0;
    }
    // Relative to the process's priority, as Windows priorities are to the priority class.
    const int nice = std::clamp(ProcessNice() - steps * kNiceStep, kNiceMin, kNiceMax);
    return setpriority(PRIO_PROCESS, CurrentTid(), nice) == 0 ? 1 : 0;
}

int GetCurrentThreadPriority() {
    errno = 0;
    const int own = getpriority(PRIO_PROCESS, CurrentTid());
    if (errno != 0) return THREAD_PRIORITY_NORMAL;
    const int steps = (ProcessNice() - own) / kNiceStep;
    if (steps >= kTimeCriticalSteps) return THREAD_PRIORITY_TIME_CRITICAL;
    return std::clamp(steps, THREAD_PRIORITY_LOWEST, THREAD_PRIORITY_HIGHEST);
}

}  // namespace win
