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
    // Relative to the process's priority, as Windows priorities are to the priority class. A level the nice range
    // cannot give (a raise from the highest priority, a lowering from the lowest) is refused, the thread unchanged.
    const int base = ProcessNice();
    const int nice = std::clamp(base - steps * kNiceStep, kNiceMin, kNiceMax);
    if ((steps > 0 && nice >= base) || (steps < 0 && nice <= base)) return 0;
    return setpriority(PRIO_PROCESS, CurrentTid(), nice) == 0 ? 1 : 0;
}

int GetCurrentThreadPriority() {
    errno = 0;
    const int own = getpriority(PRIO_PROCESS, CurrentTid());
    if (errno != 0) return THREAD_PRIORITY_NORMAL;
    // Rounded to the nearest level (a level clamped at the end of the nice range reads back near the one asked for).
    const int diff = ProcessNice() - own;
    const int steps = (diff >= 0 ? diff + kNiceStep / 2 : diff - kNiceStep / 2) / kNiceStep;
    if (steps >= kTimeCriticalSteps) return THREAD_PRIORITY_TIME_CRITICAL;
    return std::clamp(steps, THREAD_PRIORITY_LOWEST, THREAD_PRIORITY_HIGHEST);
}

}  // namespace win
