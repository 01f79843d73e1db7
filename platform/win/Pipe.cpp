// Pipes whose ends children inherit only when named.
#include "win/Pipe.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include "win/FdWait.h"

namespace win {
namespace {

// Moves a descriptor above the standard ones (kept close-on-exec).
int AboveStandard(int fd) {
    if (fd > 2) return fd;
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
    if (fds[0] < 0 || fds[1] < 0) {
        if (fds[0] >= 0) ::close(fds[0]);
        if (fds[1] >= 0) ::close(fds[1]);
        return false;
    }
    *readFd = fds[0];
    *writeFd = fds[1];
    return true;
}

bool WritePipe(int fd, const std::string& data) {
    if (fd <= 2) return false;
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

std::string ReadPipeOnce(int fd, size_t maxBytes, uint64_t timeoutMs) {
    if (fd <= 2 || maxBytes == 0) return {};
    if (!WaitFdReadable(fd, timeoutMs)) return {};
    std::string out(maxBytes, '\0');
    for (;;) {
        ssize_t n = ::read(fd, out.data(), maxBytes);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return {};
        out.resize(static_cast<size_t>(n));
        return out;
    }
}

void ClosePipeEnd(int fd) {
    if (fd > 2) ::close(fd);
}

}  // namespace win
