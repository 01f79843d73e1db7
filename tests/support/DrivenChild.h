// A child program a test drives line by line (the other end of support/ChildCommands.h): started with extra
// environment entries (the hub server's address), its output kept in a log file; Ask sends one command and waits for
// its answer. Killed (SIGKILL) when the object dies. Owned by one test.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/ChildProcess.h"

namespace vktest {

class DrivenChild {
public:
    bool Start(const std::string& program, const std::string& logFile, const std::vector<std::string>& environment);
    // Sends one command and waits (real time, at most timeoutMs) for its answer line. The answer without its "= "; on
    // a time-out or an unknown command, a text saying so (which no answer starts with).
    std::string Ask(const std::string& command, uint64_t timeoutMs = 20'000);
    pid_t Pid() const { return process_.Pid(); }
    ChildProcess& Process() { return process_; }
    // All the child has written.
    std::string Log() const;

private:
    ChildProcess process_;
    std::string logFile_;
    size_t answered_ = 0;  // answer lines taken so far
};

}  // namespace vktest
