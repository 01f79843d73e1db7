// The debug-build thread checker: the owning thread, attached on first check, and the failure handler.
#include "base/ThreadChecker.h"

#ifndef NDEBUG

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace base {

namespace {

// Ownership is one atomic thread id, whose default value means that no thread owns the object yet.
// A check claims an unowned object or compares ids, and a mismatch becomes one message for the
// installed handler or, when none is set, for the default that aborts.
const char kWrongThread[] = "called on a thread that does not own the object, at ";

std::mutex g_handlerMutex;
ThreadChecker::FailureHandler g_handler;  // under g_handlerMutex; empty: the default

void DefaultFailure(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    std::fflush(stderr);
    std::abort();
}

}  // namespace

bool ThreadChecker::CalledOnValidThread() const {
    const std::thread::id self = std::this_thread::get_id();
    std::thread::id expected{};
    // When the exchange fails, it writes the stored owner into expected, so the comparison below
    // needs no second load that a concurrent detach could change.
    if (owner_.compare_exchange_strong(expected, self)) return true;  // attached now
    return expected == self;
}

void ThreadChecker::Check(std::source_location where) const {
    if (CalledOnValidThread()) return;
    const std::string message = std::string(kWrongThread) + where.file_name() + ":" + std::to_string(where.line()) +
                                " " + where.function_name();
    // Copied under the lock but called after it is released, so a handler may call
    // SetFailureHandler without deadlocking.
    FailureHandler handler;
    {
        std::lock_guard<std::mutex> lock(g_handlerMutex);
        handler = g_handler;
    }
    if (handler) return handler(message);
    DefaultFailure(message);
}

void ThreadChecker::DetachFromThread() { owner_.store(std::thread::id{}); }

ThreadChecker::FailureHandler ThreadChecker::SetFailureHandler(FailureHandler handler) {
    std::lock_guard<std::mutex> lock(g_handlerMutex);
    FailureHandler previous = std::move(g_handler);
    g_handler = std::move(handler);
    return previous;
}

}  // namespace base

#endif
