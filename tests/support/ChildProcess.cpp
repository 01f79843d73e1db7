// Helper programs of tests: posix_spawn with redirected output, signals and bounded waits.
#include "support/ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

// Spawns a program with its output sent to a log, feeds its input, signals it and reaps it. Start
// stores the process id and the writing end of the input; from then on a positive pid_ means a
// child not yet reaped, and Signal, Wait and Stop act only in that state. Wait resets pid_ once
// waitpid has collected the exit. The destructor kills a child that is left over before it closes
// the input.
extern char** environ;

namespace vktest {
namespace {

constexpr char kDevNull[] = "/dev/null";
constexpr auto kPollStep = std::chrono::milliseconds(5);

}  // namespace

ChildProcess::~ChildProcess() {
    if (pid_ > 0) {
        Stop(SIGKILL);
    }
    CloseInput();
}

bool ChildProcess::Start(const std::vector<std::string>& argv, const std::string& logFile) {
    return Start(argv, logFile, Launch{});
}

bool ChildProcess::Start(const std::vector<std::string>& argv, const std::string& logFile, const Launch& launch) {
    if (pid_ > 0 || argv.empty()) {
        return false;
    }
    std::vector<char*> args;
    for (const std::string& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    std::vector<std::string> environment = launch.environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        // The name keeps its '=', so a set "PATH=/x" replaces an inherited "PATH=..." but leaves
        // "PATHEXT=..." alone.
        const std::string name = text.substr(0, text.find('=') + 1);
        const bool replaced = std::any_of(launch.environment.begin(), launch.environment.end(),
                                          [&](const std::string& set) { return set.rfind(name, 0) == 0; });
        if (!replaced) {
            environment.push_back(text);
        }
    }
    std::vector<char*> env;
    for (const std::string& e : environment) {
        // Pointers are taken only now that the list is complete: a later push_back could move the
        // strings they refer to.
        env.push_back(const_cast<char*>(e.c_str()));
    }
    env.push_back(nullptr);
    // The input "pipe" is a socket pair: writing to a child that has gone then fails instead of raising SIGPIPE.
    int input[2] = {-1, -1};
    // Close-on-exec keeps the writing end out of the child; if it held a copy, it would never read
    // the end of its own input.
    if (launch.inputPipe && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, input) != 0) {
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const char* log = logFile.empty() ? kDevNull : logFile.c_str();
    if (launch.inputPipe) {
        posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, kDevNull, O_RDONLY, 0);
    }
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log, O_WRONLY | O_CREAT | O_APPEND, 0600);
    // File actions run in the order added, so standard output must already be the log when it is
    // copied here.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = -1;
    const int started = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    // The child's end is closed here whether or not the spawn worked. Kept open, it would let
    // writes succeed after the child has gone.
    if (launch.inputPipe) {
        ::close(input[0]);
    }
    if (started != 0) {
        if (launch.inputPipe) {
            ::close(input[1]);
        }
        return false;
    }
    pid_ = pid;
    // Without an input pipe this is -1, which makes WriteInput fail and CloseInput do nothing.
    inputFd_ = input[1];
    return true;
}

bool ChildProcess::WriteInput(const std::string& text) {
    size_t done = 0;
    while (inputFd_ >= 0 && done < text.size()) {
        // No SIGPIPE for a child that has gone: the write fails instead.
        const ssize_t n = ::send(inputFd_, text.data() + done, text.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return inputFd_ >= 0;
}

void ChildProcess::CloseInput() {
    if (inputFd_ >= 0) {
        ::close(inputFd_);
        inputFd_ = -1;
    }
}

bool ChildProcess::Signal(int signal) const { return pid_ > 0 && ::kill(pid_, signal) == 0; }

int ChildProcess::Wait(uint64_t timeoutMs) {
    if (pid_ <= 0) {
        return -1;
    }
    // A helper program's end has no notice to wait on but its exit: polled with a real-time limit.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            pid_ = -1;
            // Exit code 3 gives 3; death by SIGKILL (9) gives 137.
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        // pid_ stays set on a time-out, so the caller can wait again or call Stop. A limit of 0
        // still polls once.
        if (done < 0 || std::chrono::steady_clock::now() >= deadline) {
            return -1;
        }
        std::this_thread::sleep_for(kPollStep);
    }
}

int ChildProcess::Stop(int signal, uint64_t timeoutMs) {
    if (pid_ <= 0) {
        return -1;
    }
    ::kill(pid_, SIGCONT);  // a stopped child must run to take the signal
    ::kill(pid_, signal);
    const int code = Wait(timeoutMs);
    // A positive pid_ tells a failed wait from a reaped child. The wait after SIGKILL gets the
    // full limit again, so Stop may take about twice timeoutMs.
    if (code == -1 && pid_ > 0) {
        ::kill(pid_, SIGKILL);
        return Wait(timeoutMs);
    }
    return code;
}

int ChildProcess::Run(const std::vector<std::string>& argv, const std::string& logFile, uint64_t timeoutMs) {
    ChildProcess child;
    if (!child.Start(argv, logFile)) {
        return -1;
    }
    // After a time-out, the destructor of the local object kills the child as Run returns.
    return child.Wait(timeoutMs);
}

}  // namespace vktest
