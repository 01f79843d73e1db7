// Thread priorities as requests: stands in for SetThreadPriority on the calling thread. On Linux a thread's priority
// is its nice value; raising it needs the right to do so, so a raise the process may not make is refused (FALSE) and
// the thread runs on at its priority.
//
// Threads: any thread, for itself.
#pragma once

#include "win/Message.h"

namespace win {

constexpr int THREAD_PRIORITY_LOWEST = -2;
constexpr int THREAD_PRIORITY_BELOW_NORMAL = -1;
constexpr int THREAD_PRIORITY_NORMAL = 0;
constexpr int THREAD_PRIORITY_ABOVE_NORMAL = 1;
constexpr int THREAD_PRIORITY_HIGHEST = 2;
constexpr int THREAD_PRIORITY_TIME_CRITICAL = 15;

// Requests `priority` for the calling thread; answers whether it was honoured (0 for a level Windows does not know).
BOOL SetCurrentThreadPriority(int priority);
// The calling thread's priority level relative to the process's (THREAD_PRIORITY_NORMAL when unchanged).
int GetCurrentThreadPriority();

}  // namespace win
