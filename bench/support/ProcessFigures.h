// Figures of a running process read from /proc: its resident memory, the CPU time of all its threads so far and
// the shared objects it has mapped.
//
// Threads: any thread.
#pragma once

#include <sys/types.h>

#include <set>
#include <string>

namespace vkbench {

// VmRSS of `pid` in KiB, or 0 when the process is gone.
long ResidentKiB(pid_t pid);
// The user and system CPU seconds of every thread of `pid` so far, in clock ticks (10 ms as a rule), or 0.
double CpuSeconds(pid_t pid);
// The file names of the shared objects `pid` has mapped ("libfoo.so.1"), or none when the process is gone.
std::set<std::string> MappedLibraries(pid_t pid);

// The time the threads of `pid` running now have spent on a CPU, in seconds to the nanosecond (the scheduler's own
// count, /proc/<pid>/task/*/schedstat), and how often they gave the CPU up to wait (their voluntary context
// switches: each is one wake-up to come). Threads that ended are not counted: take both over a span in which the
// threads stay. Zero when the process is gone.
struct ThreadFigures {
    double cpuSeconds = 0;
    long long waits = 0;
};
ThreadFigures Threads(pid_t pid);

}  // namespace vkbench
