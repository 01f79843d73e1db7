// eventfd events shared with children, and a fork/exec that keeps only chosen descriptors.
#include "win/InheritedEvent.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>

extern char** environ;

namespace win {
namespace {

int PidfdOpen(pid_t pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); }

}  // namespace

// Close-on-exec keeps the event out of children started elsewhere; StartChildSignalSafe lifts the
// flag for the descriptors it is told to keep. Answers -1 on failure.
int CreateInheritableEvent() {
    int fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (fd < 0) return -1;
    if (fd <= 2) {  // standard input was closed: keep the event above the standard descriptors
        // The duplicate refers to the same event, non-blocking mode included, so closing the
        // original loses nothing.
        int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
        ::close(fd);
        fd = moved;
    }
    return fd;
}

// Adds 1 to the event's counter, which stays readable until consumed; a write interrupted by a
// signal is retried.
bool SignalInheritedEvent(int fd) {
    if (fd <= 2) return false;
    uint64_t one = 1;
    for (;;) {
        ssize_t n = ::write(fd, &one, sizeof(one));
        if (n == static_cast<ssize_t>(sizeof(one))) return true;
        if (n < 0 && errno == EINTR) continue;
        return false;
    }
}

// One read takes the whole counter and resets it to zero, so three signals sent before it are
// consumed as one.
bool ConsumeInheritedEvent(int fd) {
    uint64_t value = 0;
    return fd > 2 && ::read(fd, &value, sizeof(value)) == static_cast<ssize_t>(sizeof(value)) && value > 0;
}

void CloseInheritableEvent(int fd) {
    if (fd > 2) ::close(fd);
}

pid_t StartChildSignalSafe(const char* path, char* const argv[], const int* keepFds, int keepCount) {
    if (!path || ::access(path, X_OK) != 0) return -1;
    // A plain fork without atfork handlers: the child only adjusts descriptors and execs.
    pid_t pid = static_cast<pid_t>(syscall(SYS_clone, SIGCHLD, 0, 0, 0, 0));
    if (pid < 0) return -1;
    if (pid == 0) {
        // The child has its own descriptor table after the fork, so clearing close-on-exec here
        // leaves the parent's flags as they were.
        for (int i = 0; i < keepCount; ++i) {
            int flags = fcntl(keepFds[i], F_GETFD);
            if (flags >= 0) fcntl(keepFds[i], F_SETFD, flags & ~FD_CLOEXEC);
        }
        // Close everything else above 2, in the gaps between kept descriptors.
        int from = 3;
        // Each pass finds the lowest kept descriptor not yet passed, so order and duplicates in
        // keepFds do not matter. Keeping {7, 5} closes 3 to 4, then 6, then 8 and up.
        for (;;) {
            int next = -1;
            for (int i = 0; i < keepCount; ++i)
                if (keepFds[i] >= from && (next < 0 || keepFds[i] < next)) next = keepFds[i];
            if (next < 0) {
                syscall(SYS_close_range, from, ~0U, 0);
                break;
            }
            if (next > from) syscall(SYS_close_range, from, next - 1, 0);
            from = next + 1;
        }
        execve(path, argv, environ);
        // Reached only when execve fails. _exit skips the exit handlers and stdio buffers copied
        // from the parent; the caller already has a pid and sees status 127 when it waits.
        _exit(127);
    }
    return pid;
}

// Only watches the child through a pidfd and never reaps it, so collecting the exit status is left
// to the caller.
ChildWait WaitChildOrEvent(pid_t child, int eventFd, int timeoutMs) {
    int pidfd = PidfdOpen(child);
    if (pidfd < 0) return ChildWait::ChildEnded;  // a pid that is gone answers at once
    pollfd fds[2] = {{pidfd, POLLIN, 0}, {eventFd, POLLIN, 0}};
    const nfds_t count = eventFd > 2 ? 2 : 1;
    ChildWait result = ChildWait::Failed;
    for (;;) {
        int n = ::poll(fds, count, timeoutMs);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        if (n == 0) {
            result = ChildWait::TimedOut;
            break;
        }
        // The event is tested first, so it wins when the child has ended too.
        if (count == 2 && (fds[1].revents & POLLIN)) {
            ConsumeInheritedEvent(eventFd);
            result = ChildWait::EventSignalled;
        } else {
            result = ChildWait::ChildEnded;
        }
        break;
    }
    ::close(pidfd);
    return result;
}

}  // namespace win
