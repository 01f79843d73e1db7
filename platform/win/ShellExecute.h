// Stands in for ShellExecuteW and the thread's last error: a file is run as a program through the process layer
// (no file associations, no elevation: the verb is recorded, and "runas" runs the program like "open"). The child
// is reaped in the background (ChildReaper); the caller gets no handle.
//
// Threads: every function is safe from any thread; the last error is per thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace win {

// Error numbers as the system reports them.
constexpr uint32_t kErrorFileNotFound = 2;
constexpr uint32_t kErrorAccessDenied = 5;
constexpr uint32_t kErrorBadExeFormat = 193;

uint32_t GetLastError();
void SetLastError(uint32_t error);

// Runs `file` (a path) as a program with no arguments. Answers true when it started; otherwise false with the
// reason as the last error: kErrorFileNotFound (no such file), kErrorAccessDenied (not an executable file or not
// allowed), kErrorBadExeFormat (the system could not start it).
bool ShellExecute(const std::string& verb, const std::string& file, int showCmd);

namespace test {
struct ShellExecuteCall {
    std::string verb;
    std::string file;
    int showCmd = 0;
};
// Every ShellExecute call so far, started or not.
std::vector<ShellExecuteCall> ShellExecuteCalls();
void ResetShellExecute();
}  // namespace test

}  // namespace win
