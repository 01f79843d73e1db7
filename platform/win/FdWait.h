// Timed waits on descriptors: stands in for WaitForSingleObject on a process handle (OpenProcess with SYNCHRONIZE)
// and on a pipe before ReadFile. The time limit runs on the clock layer, so a manual clock drives it: a helper
// thread polls the descriptor while the caller waits on a TimedCondition.
//
// Not provided: waits on several descriptors, alertable waits.
//
// Threads: every function is safe from any thread.
#pragma once

#include <sys/types.h>

#include <cstdint>

namespace win {

constexpr uint64_t kWaitNoLimit = UINT64_MAX;

// Waits until `fd` polls readable (or hung up) or `timeoutMs` of the clock layer have passed (kWaitNoLimit: no
// limit). Answers true when the descriptor became ready, false on time-out or for a descriptor below 0.
bool WaitFdReadable(int fd, uint64_t timeoutMs);

// A descriptor to wait on for the end of process `pid`, which need not be a child (a pidfd), or -1 when the process
// is gone or cannot be opened.
int OpenProcessForWait(pid_t pid);
// Waits until the process of `pidfd` has ended, at most `timeoutMs`. A descriptor of -1 answers true at once (the
// process is gone). Answers false on time-out.
bool WaitProcessEnd(int pidfd, uint64_t timeoutMs);
void CloseProcessForWait(int pidfd);

}  // namespace win
