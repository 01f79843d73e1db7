// Thread priority requests: stands in for SetThreadPriority on the calling thread. Raising a thread above normal
// needs a privilege on Linux (CAP_SYS_NICE), so a request is best effort: without the privilege the thread keeps its
// priority and the call answers 0, as SetThreadPriority does when it is refused.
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

// Sets the calling thread's priority (one nice step per level, on top of the process's nice value); 0 when the
// system refused it.
BOOL SetCurrentThreadPriority(int priority);
// The calling thread's priority level relative to the process's (0 when unchanged).
int GetCurrentThreadPriority();

}  // namespace win
