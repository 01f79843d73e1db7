// Thread priority requests over per-thread nice values.
#include "win/ThreadPriority.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>

namespace win {

namespace {
constexpr int kNiceStep = 5;  // nice units per priority step
constexpr int kNiceMin = -20;
constexpr int kNiceMax = 19;
}  // namespace

BOOL SetCurrentThreadPriority(int priority) {
    // Relative to the process's own priority (its main thread's nice value), as Windows priorities are to the class.
    const int steps = std::clamp(priority, THREAD_PRIORITY_LOWEST, THREAD_PRIORITY_HIGHEST + 2);
    const int base = getpriority(PRIO_PROCESS, static_cast<id_t>(getpid()));
    const int nice = std::clamp(base - steps * kNiceStep, kNiceMin, kNiceMax);
    const auto tid = static_cast<id_t>(syscall(SYS_gettid));
    return setpriority(PRIO_PROCESS, tid, nice) == 0 ? 1 : 0;
}

}  // namespace win
