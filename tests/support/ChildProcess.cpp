// Helper programs of tests: posix_spawn with redirected output, signals and bounded waits.
#include "support/ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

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
}

bool ChildProcess::Start(const std::vector<std::string>& argv, const std::string& logFile) {
    if (pid_ > 0 || argv.empty()) {
        return false;
    }
    std::vector<char*> args;
    for (const std::string& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const char* log = logFile.empty() ? kDevNull : logFile.c_str();
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, kDevNull, O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log, O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = -1;
    const int started = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0) {
        return false;
    }
    pid_ = pid;
    return true;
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
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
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
    return child.Wait(timeoutMs);
}

}  // namespace vktest
