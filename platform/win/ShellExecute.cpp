// Shell execute over the process layer, and the per-thread last error.
#include "ShellExecute.h"

#include <sys/stat.h>
#include <unistd.h>

#include <mutex>

#include "ChildReaper.h"
#include "Process.h"

namespace win {

namespace {

thread_local uint32_t t_lastError = 0;

std::mutex g_callsMutex;
std::vector<test::ShellExecuteCall> g_calls;

}  // namespace

uint32_t GetLastError() { return t_lastError; }
void SetLastError(uint32_t error) { t_lastError = error; }

bool ShellExecute(const std::string& verb, const std::string& file, int showCmd) {
    {
        std::lock_guard<std::mutex> lock(g_callsMutex);
        g_calls.push_back({verb, file, showCmd});
    }
    struct stat st {};
    if (file.empty() || stat(file.c_str(), &st) != 0) {
        SetLastError(kErrorFileNotFound);
        return false;
    }
    if (!S_ISREG(st.st_mode) || access(file.c_str(), X_OK) != 0) {
        SetLastError(kErrorAccessDenied);
        return false;
    }
    ProcessInfo child;
    if (!CreateProcess({file}, &child)) {
        SetLastError(kErrorBadExeFormat);
        return false;
    }
    // Nobody waits for a shell-started program: the reaper collects it when it ends.
    if (child.pid > 0) ChildReaper::Instance().Reap(child.pid);
    return true;
}

namespace test {

std::vector<ShellExecuteCall> ShellExecuteCalls() {
    std::lock_guard<std::mutex> lock(g_callsMutex);
    return g_calls;
}

void ResetShellExecute() {
    std::lock_guard<std::mutex> lock(g_callsMutex);
    g_calls.clear();
}

}  // namespace test

}  // namespace win
