// Process facts and process control: stands in for GetModuleFileNameW (own program file), GetCurrentDirectoryW,
// GetTempPathW, the documents folder (SHGetFolderPathW CSIDL_PERSONAL), GetCommandLineW, the environment,
// CreateProcessW without handle inheritance, TerminateProcess of the own process and CreateThread.
// Texts are UTF-8; folders end with "/".
//
// Not provided: handle inheritance (see the crash-report issue), process priority, start-up information, job objects.
//
// Threads: every function is safe from any thread. Test controls are for tests only and must be set before the code
// under test runs.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace win {

// Full path of the running program file (/proc/self/exe).
std::string GetModuleFileName();
// Current folder, ending with "/".
std::string GetCurrentDirectory();
// Temporary folder, ending with "/": base::GetTempFolder ($TMPDIR, else the checked private per-user folder under
// /tmp). Empty text when the private folder is refused.
std::string GetTempPath();
// The user's documents folder without a trailing "/": $XDG_DOCUMENTS_DIR, else the XDG user-dirs entry, else
// $HOME/Documents.
std::string GetDocumentsFolder();
// The process's arguments (program first).
std::vector<std::string> GetCommandLineArgs();
// The command line as one text: the arguments joined by blanks, each quoted by the Windows rules when it holds a
// blank or a double quote or is empty (win/CommandLine.h reads it back).
std::string GetCommandLine();
// The same join for any argument vector.
std::string JoinCommandLine(const std::vector<std::string>& args);
// An environment variable; nothing when unset.
std::optional<std::string> GetEnvironmentVariable(const std::string& name);
uint32_t GetCurrentProcessId();

// A started child process. Dropping the record neither waits for nor ends the child.
struct ProcessInfo {
    pid_t pid = 0;
};

// Starts `argv[0]` with the argument vector `argv`; the child inherits only standard input, output and error.
// Answers false (and sets nothing) when the program cannot be started.
bool CreateProcess(const std::vector<std::string>& argv, ProcessInfo* info);
// The same, with `stdinFd` (a pipe's read end, win/Pipe.h) as the child's standard input; the caller keeps and
// closes its own copy.
bool CreateProcessWithInput(const std::vector<std::string>& argv, int stdinFd, ProcessInfo* info);
// Waits for a child started by CreateProcess and answers its exit code (128 + signal when killed), or -1.
int WaitForProcessExit(const ProcessInfo& info);

// Ends the own process at once with `code` (_exit), from any thread.
void TerminateCurrentProcess(int code);

// Starts a thread running `fn`; null when the thread cannot be created.
std::unique_ptr<std::thread> StartThread(std::function<void()> fn);

namespace test {
// Overrides for the process facts above; an empty value restores the real one.
void SetModuleFileName(const std::string& path);
void SetCurrentDirectory(const std::string& dir);
void SetCommandLineArgs(const std::vector<std::string>& args);
// Replaces process creation: the hook gets the argument vector and answers the result. Null restores the real one.
void SetCreateProcessHook(std::function<bool(const std::vector<std::string>&)> hook);
// Replaces TerminateCurrentProcess: the hook gets the exit code and TerminateCurrentProcess returns. Null restores.
void SetTerminateHook(std::function<void(int)> hook);
// The next `count` StartThread calls fail.
void FailNextThreadStarts(int count);
// Clears every override above.
void ResetProcess();
}  // namespace test

}  // namespace win
