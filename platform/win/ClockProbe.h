// A test probe of the manual clock (Clock.h) that waits for one known timed wait where other threads' waits come
// and go.
//
// Threads: any thread.
#pragma once

#include <cstdint>

namespace win {

// Waits (in real time, at most `realTimeoutMs`) until a thread is blocked in a timed wait or sleep on the installed
// manual clock whose deadline is `deadlineMs`. Answers whether that happened.
bool WaitForBlockedUntil(uint64_t deadlineMs, uint64_t realTimeoutMs = 10'000);

}  // namespace win
