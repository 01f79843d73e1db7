// Fatal signals routed to one process-wide filter.
#include "win/ExceptionFilter.h"

#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <mutex>

namespace win {
namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr size_t kAltStackSize = 64 * 1024;

std::atomic<ExceptionFilter> gFilter{nullptr};
std::atomic<bool> gLocked{false};
std::atomic<ExceptionFilter> gLockAnswer{nullptr};
std::mutex gInstallMutex;
bool gHandlersInstalled = false;
thread_local bool tAltStack = false;

void RaiseByDefault(int sig) {
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, nullptr);
    // The signal is blocked while this handler runs: it is delivered, with the default action, when we return.
    // A fault re-executes its instruction and faults again in any case.
    raise(sig);
}

void OnFatalSignal(int sig, siginfo_t* info, void* context) {
    ExceptionFilter filter = gFilter.load();
    if (filter) {
        ExceptionInfo ex;
        ex.signal = sig;
        ex.code = info ? info->si_code : 0;
        ex.faultAddress = info ? info->si_addr : nullptr;
        ex.context = context;
        ex.threadId = static_cast<pid_t>(syscall(SYS_gettid));
        filter(ex);
    }
    RaiseByDefault(sig);
}

void InstallHandlersLocked() {
    if (gHandlersInstalled) return;
    for (int sig : kSignals) {
        struct sigaction sa {};
        sa.sa_sigaction = OnFatalSignal;
        sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&sa.sa_mask);
        sigaction(sig, &sa, nullptr);
    }
    gHandlersInstalled = true;
}

}  // namespace

void EnsureAltSignalStack() {
    if (tAltStack) return;
    stack_t current{};
    if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE) && current.ss_size >= kAltStackSize) {
        tAltStack = true;  // someone (a sanitizer, the thread's owner) already gave it one
        return;
    }
    stack_t ss{};
    // Kept for the thread's life (the handler may run at any time until the thread ends).
    ss.ss_sp = mmap(nullptr, kAltStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (ss.ss_sp == MAP_FAILED) return;
    ss.ss_size = kAltStackSize;
    ss.ss_flags = 0;
    if (sigaltstack(&ss, nullptr) == 0) tAltStack = true;
}

ExceptionFilter SetUnhandledExceptionFilter(ExceptionFilter filter) {
    std::lock_guard<std::mutex> lock(gInstallMutex);
    if (gLocked.load()) return gLockAnswer.load();
    EnsureAltSignalStack();
    InstallHandlersLocked();
    return gFilter.exchange(filter);
}

void LockUnhandledExceptionFilter(ExceptionFilter answer) {
    std::lock_guard<std::mutex> lock(gInstallMutex);
    gLockAnswer.store(answer);
    gLocked.store(true);
}

bool IsUnhandledExceptionFilterLocked() { return gLocked.load(); }

namespace test {
void ResetExceptionFilter() {
    std::lock_guard<std::mutex> lock(gInstallMutex);
    gLocked.store(false);
    gLockAnswer.store(nullptr);
    gFilter.store(nullptr);
}
}  // namespace test

}  // namespace win
