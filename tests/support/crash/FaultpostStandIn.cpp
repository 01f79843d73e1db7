// Stand-in for the crash-report sender in crash mode: reads "-sw:<pid>:<event>" and "-v:<version>", writes the
// sender's debugger line, records its arguments and open descriptors, then does what VK_STANDIN_MODE says:
//   signal  signal the event, then wait (at most 20 s) for the client to end
//   exit    end at once without signalling
//   hang    neither signal nor end until the client is gone (at most 20 s)
// The record goes to the file named by VK_STANDIN_RECORD: one argument a line, then "fds:" and the descriptor list.
#include <dirent.h>
#include <errno.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int kClientWaitMs = 20000;

// Waits until the client has ended, at most kClientWaitMs.
void WaitClientEnd(int pidfd) {
    if (pidfd < 0) return;
    pollfd p{pidfd, POLLIN, 0};
    while (::poll(&p, 1, kClientWaitMs) < 0 && errno == EINTR) {
    }
}

}  // namespace

int main(int argc, char** argv) {
    unsigned int pid = 0;
    unsigned long event = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "-sw:", 4) == 0) std::sscanf(argv[i] + 4, "%x:%lx", &pid, &event);
    }
    std::fprintf(stderr, "dwPPID = 0x%x, hFinishShowEvent= 0x%lx\n", pid, event);

    // The descriptors this process was started with, listed before it opens anything itself.
    std::string fds = "fds:";
    if (DIR* d = opendir("/proc/self/fd")) {
        while (dirent* e = readdir(d)) {
            if (e->d_name[0] == '.') continue;
            int fd = std::atoi(e->d_name);
            if (fd == dirfd(d)) continue;
            fds += " " + std::to_string(fd);
        }
        closedir(d);
    }
    if (const char* record = std::getenv("VK_STANDIN_RECORD")) {
        // Written aside and renamed, so a test that sees the record sees all of it.
        const std::string part = std::string(record) + ".part";
        if (FILE* f = std::fopen(part.c_str(), "w")) {
            for (int i = 0; i < argc; ++i) std::fprintf(f, "%s\n", argv[i]);
            std::fprintf(f, "%s\n", fds.c_str());
            if (std::fclose(f) == 0) std::rename(part.c_str(), record);
        }
    }

    const char* modeText = std::getenv("VK_STANDIN_MODE");
    const std::string mode = modeText ? modeText : "signal";
    if (mode == "exit") return 0;
    int pidfd = static_cast<int>(syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
    if (mode == "signal" && event > 2) {
        uint64_t one = 1;
        (void)::write(static_cast<int>(event), &one, sizeof(one));
    }
    WaitClientEnd(pidfd);
    return 0;
}
