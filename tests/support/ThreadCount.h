// The number of threads the test process runs now, read from /proc/self/task.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace test_support {

size_t ProcessThreadCount();
// The count to compare against later: first one thread is started and joined, so helper threads that a sanitizer
// starts with the process's first thread are up, then the count must stay steady (see WaitForSteadyThreadCount).
size_t BaselineThreadCount();
// Waits (real time, at most `timeoutMs`) until the process runs at most `count` threads: a thread that a join has
// returned for may still be leaving the kernel's list. Answers the last count read.
size_t WaitForThreadCount(size_t count, uint64_t timeoutMs = 5000);
// Waits (real time, at most `timeoutMs`) until the count has stayed the same for `steadyMs`, so threads another
// part of the test starts (a server's pool) are all up before a test counts. Answers the count.
size_t WaitForSteadyThreadCount(uint64_t steadyMs = 200, uint64_t timeoutMs = 5000);
// The threads' names, comma-separated (for failure messages).
std::string ProcessThreadNames();
// The number of threads named `name` (a layer's own threads, by the name it gives them).
size_t ProcessThreadsNamed(const std::string& name);

}  // namespace test_support
