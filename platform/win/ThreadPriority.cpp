// Thread priority requests as nice values of the calling thread.
#include "win/ThreadPriority.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace win {

namespace {

pid_t CurrentTid() { return static_cast<pid_t>(::syscall(SYS_gettid)); }

int ProcessNice() {
    errno = 0;
    const int value = ::getpriority(PRIO_PROCESS, 0);
    return errno == 0 ? value : 0;
}

}  // namespace

BOOL SetCurrentThreadPriority(int priority) {
    if (priority < THREAD_PRIORITY_LOWEST || priority > THREAD_PRIORITY_HIGHEST) return 0;
    // A higher priority is a lower nice value.
    return ::setpriority(PRIO_PROCESS, static_cast<id_t>(CurrentTid()), ProcessNice() - priority) == 0 ? 1 : 0;
}

int GetCurrentThreadPriority() {
    errno = 0;
    const int value = ::getpriority(PRIO_PROCESS, static_cast<id_t>(CurrentTid()));
    if (errno != 0) return THREAD_PRIORITY_NORMAL;
    return ProcessNice() - value;
}

}  // namespace win
