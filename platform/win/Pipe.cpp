// Pipes whose ends children inherit only when named.
#include "win/Pipe.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include "win/FdWait.h"

namespace win {
namespace {

// Moves a descriptor above the standard ones (kept close-on-exec).
int AboveStandard(int fd) {
    if (fd > 2) return fd;
    // Takes the lowest free number from 3 up, so an end that came back as 0 becomes 3 when that is
    // free. The old descriptor is closed even when the duplication fails, so a caller that gets -1
    // has nothing left to close.
    int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    ::close(fd);
    return moved;
}

}  // namespace

bool CreateInheritablePipe(int* readFd, int* writeFd) {
    int fds[2];
    if (!readFd || !writeFd || ::pipe2(fds, O_CLOEXEC) != 0) return false;
    fds[0] = AboveStandard(fds[0]);
    fds[1] = AboveStandard(fds[1]);
    // Both ends have been through the move by now, so each is either negative or still open and
    // owned here. Only the open ones are closed.
    if (fds[0] < 0 || fds[1] < 0) {
        if (fds[0] >= 0) ::close(fds[0]);
        if (fds[1] >= 0) ::close(fds[1]);
        return false;
    }
    *readFd = fds[0];
    *writeFd = fds[1];
    return true;
}

bool WritePipe(int fd, const std::string& data) { return WritePipeBytes(fd, data.data(), data.size()) == 0; }

int WritePipeBytes(int fd, const void* data, size_t size) {
    if (fd <= 2) return EBADF;
    // SIGPIPE is blocked for this thread while writing; one raised by this write is taken back before the mask is
    // restored, unless one was already pending.
    sigset_t pipeOnly;
    sigset_t old;
    sigemptyset(&pipeOnly);
    sigaddset(&pipeOnly, SIGPIPE);
    sigset_t pending;
    sigemptyset(&pending);
    sigpending(&pending);
    const bool wasPending = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipeOnly, &old);
    const auto* bytes = static_cast<const char*>(data);
    size_t done = 0;
    int error = 0;
    // A write may take only part of the data: if 4 of 10 bytes go in, the next round starts at
    // byte 4 with 6 left. With size 0 nothing is written and the answer is 0.
    while (done < size) {
        ssize_t n = ::write(fd, bytes + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = errno;
            break;
        }
        // No progress without an error would repeat forever, so it ends the loop as EIO.
        if (n == 0) {
            error = EIO;
            break;
        }
        done += static_cast<size_t>(n);
    }
    if (error == EPIPE && !wasPending) {
        // The zero time-out only polls: with no SIGPIPE to take, the call fails with something
        // other than EINTR and the loop ends.
        const timespec none{};
        while (sigtimedwait(&pipeOnly, nullptr, &none) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return error;
}

std::string ReadPipeOnce(int fd, size_t maxBytes, uint64_t timeoutMs) {
    if (fd <= 2 || maxBytes == 0) return {};
    if (!WaitFdReadable(fd, timeoutMs)) return {};
    std::string out(maxBytes, '\0');
    for (;;) {
        ssize_t n = ::read(fd, out.data(), maxBytes);
        if (n < 0 && errno == EINTR) continue;
        // An end of data and a read error both answer empty, so callers cannot tell them apart.
        if (n <= 0) return {};
        out.resize(static_cast<size_t>(n));
        return out;
    }
}

void ClosePipeEnd(int fd) {
    if (fd > 2) ::close(fd);
}

}  // namespace win
