// Starts a grandchild through a short-lived intermediate child.
#include "win/DetachedProcess.h"

#include <errno.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "win/InheritedEvent.h"

namespace win {

bool StartDetached(const std::vector<std::string>& argv, const std::vector<int>& keepFds) {
    if (argv.empty() || ::access(argv[0].c_str(), X_OK) != 0) return false;
    // Everything the intermediate child touches is made before it exists.
    std::vector<char*> args;
    // The pointers refer to the strings inside `argv`, so nothing is copied; the closing null is
    // what ends an exec argument vector.
    args.reserve(argv.size() + 1);
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // With SIGCHLD as its only flag the raw call acts like fork on a copied address space, but
    // runs no pthread_atfork handlers.
    pid_t mid = static_cast<pid_t>(::syscall(SYS_clone, SIGCHLD, 0, 0, 0, 0));
    if (mid < 0) return false;
    if (mid == 0) {
        ::setsid();
        pid_t child = StartChildSignalSafe(args[0], args.data(), keepFds.data(), static_cast<int>(keepFds.size()));
        ::_exit(child > 0 ? 0 : 1);
    }
    int status = 0;
    while (::waitpid(mid, &status, 0) < 0) {
        if (errno != EINTR) return false;
    }
    // A positive pid from the second start gives exit code 0; death by a signal or exit code 1
    // answers false.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace win
