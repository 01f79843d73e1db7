// A helper program a test runs (ffmpeg, nginx): started with an argument vector, its output sent to a log file,
// signalled, waited for and killed when the object dies. Owned by one test.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vktest {

class ChildProcess {
public:
    ChildProcess() = default;
    // Kills (SIGKILL) and reaps a child that still runs.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // What a child starts with besides its arguments.
    struct Launch {
        // "NAME=value" entries set in the child's environment (over the inherited ones of that name).
        std::vector<std::string> environment;
        // Standard input is a pipe the test writes with WriteInput (else /dev/null).
        bool inputPipe = false;
    };

    // Starts `argv` (argv[0] looked up on PATH); standard output and error go to `logFile` (empty: /dev/null).
    bool Start(const std::vector<std::string>& argv, const std::string& logFile = {});
    bool Start(const std::vector<std::string>& argv, const std::string& logFile, const Launch& launch);
    // Writes to the child's standard input (Launch::inputPipe); false when the child no longer reads it.
    bool WriteInput(const std::string& text);
    // Closes the child's standard input (it reads the end).
    void CloseInput();
    bool Running() const { return pid_ > 0; }
    // The child's process id while it runs (its figures in /proc), else -1.
    pid_t Pid() const { return pid_; }
    bool Signal(int signal) const;
    // Waits (real time, at most timeoutMs) for the child to end; its exit code (128 + signal), or -1 on time-out.
    int Wait(uint64_t timeoutMs = 30'000);
    // Sends `signal`, then waits as Wait does.
    int Stop(int signal, uint64_t timeoutMs = 10'000);

    // Runs `argv` to its end (at most timeoutMs of real time); its exit code, or -1.
    static int Run(const std::vector<std::string>& argv, const std::string& logFile = {}, uint64_t timeoutMs = 60'000);

private:
    pid_t pid_ = -1;
    int inputFd_ = -1;  // the writing end of the child's standard input, with Launch::inputPipe
};

}  // namespace vktest
