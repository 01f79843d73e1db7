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

}  // namespace vkbench
