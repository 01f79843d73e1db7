// The process's unhandled-exception filter over fatal signals: stands in for SetUnhandledExceptionFilter and for
// the hook that keeps a filter in place. A filter installed here runs on the crashing thread, on an alternate
// signal stack (so a stack overflow of that thread still reaches it), for SIGSEGV, SIGBUS, SIGILL, SIGFPE and
// SIGABRT (an uncaught C++ exception ends in SIGABRT). Whatever the filter answers, the default action is then
// restored and the signal raised again, so the process ends by its signal and a parent sees how it died.
//
// Not provided: continuing execution after a fault, vectored handlers, stopping code that calls sigaction itself.
//
// Threads: registration from any thread. The filter runs inside a signal handler: it may use only
// async-signal-safe calls and what was prepared beforehand.
#pragma once

#include <sys/types.h>

namespace win {

// What a filter learns of the fault.
struct ExceptionInfo {
    int signal = 0;
    int code = 0;                  // si_code
    void* faultAddress = nullptr;  // si_addr
    void* context = nullptr;       // the ucontext_t of the crashing thread
    pid_t threadId = 0;
};

constexpr long EXCEPTION_CONTINUE_SEARCH = 0;
constexpr long EXCEPTION_EXECUTE_HANDLER = 1;

using ExceptionFilter = long (*)(const ExceptionInfo& info);

// Installs `filter` (null removes it) and answers the previous one. Once the registration is locked, nothing is
// installed and the value given to the lock is answered instead.
ExceptionFilter SetUnhandledExceptionFilter(ExceptionFilter filter);
// From now on every registration installs nothing and answers `answer`.
void LockUnhandledExceptionFilter(ExceptionFilter answer);
bool IsUnhandledExceptionFilterLocked();
// Gives the calling thread an alternate signal stack (once per thread), so its stack overflow reaches the filter.
// The registering thread gets one automatically.
void EnsureAltSignalStack();

namespace test {
// Unlocks and removes the filter (tests of the lock only).
void ResetExceptionFilter();
}  // namespace test

}  // namespace win
