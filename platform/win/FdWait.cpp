// Descriptor waits whose time limit follows the clock layer.
#include "win/FdWait.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <memory>
#include <mutex>
#include <thread>

#include "win/Clock.h"

namespace win {
namespace {

// A wait on a descriptor is split over two threads: a helper blocks in poll without a limit, while
// the caller sleeps on a TimedCondition whose limit follows the clock layer. They share a
// WaitState, and a pipe lets the caller end the helper's poll. The end of a process is awaited the
// same way, through a pidfd, which polls readable once its process has terminated.
struct WaitState {
    std::mutex mutex;
    TimedCondition cond;
    bool done = false;
    bool ready = false;
};

bool PollNow(int fd) {
    pollfd p{fd, POLLIN, 0};
    for (;;) {
        int n = ::poll(&p, 1, 0);
        if (n < 0 && errno == EINTR) continue;
        return n > 0;
    }
}

}  // namespace

bool WaitFdReadable(int fd, uint64_t timeoutMs) {
    if (fd < 0) return false;
    if (PollNow(fd)) return true;
    // A zero limit is settled by the first poll, without a pipe or a thread.
    if (timeoutMs == 0) return false;
    int stop[2];
    if (::pipe2(stop, O_CLOEXEC) != 0) return false;
    auto state = std::make_shared<WaitState>();
    std::thread poller([state, fd, stopFd = stop[0]] {
        pollfd fds[2] = {{fd, POLLIN, 0}, {stopFd, POLLIN, 0}};
        for (;;) {
            int n = ::poll(fds, 2, -1);
            if (n < 0 && errno == EINTR) continue;
            break;
        }
        {
            std::lock_guard<std::mutex> lock(state->mutex);
            // Hang-up and error bits count as ready too. If poll itself fails, revents stays 0 and
            // the wait ends as not ready.
            state->ready = fds[0].revents != 0;
            state->done = true;
        }
        state->cond.NotifyAll();
    });
    bool ready = false;
    {
        std::unique_lock<std::mutex> lock(state->mutex);
        auto pred = [&] { return state->done; };
        if (timeoutMs == kWaitNoLimit) {
            state->cond.Wait(lock, pred);
        } else {
            state->cond.WaitFor(lock, timeoutMs, pred);
        }
        ready = state->ready;
    }
    // Wakes a helper that is still blocked after a time-out. The pipe is closed only after the
    // join, when nothing polls it any more.
    char one = 1;
    (void)!::write(stop[1], &one, 1);
    poller.join();
    ::close(stop[0]);
    ::close(stop[1]);
    return ready;
}

int OpenProcessForWait(pid_t pid) {
    if (pid <= 0) return -1;
    int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0) return -1;
    int flags = ::fcntl(fd, F_GETFD);
    if (flags >= 0) ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
    return fd;
}

bool WaitProcessEnd(int pidfd, uint64_t timeoutMs) {
    if (pidfd < 0) return true;
    return WaitFdReadable(pidfd, timeoutMs);
}

void CloseProcessForWait(int pidfd) {
    if (pidfd >= 0) ::close(pidfd);
}

}  // namespace win
