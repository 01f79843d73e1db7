// The debugger output: stands in for OutputDebugStringW/A and IsDebuggerPresent. As the real output reaches only a
// debugger, lines go to stderr only while a debugger is attached (TracerPid in /proc/self/status, read once at
// start), or always once a program asks for it (the crash-report sender). Tests capture every string.
//
// Not provided: debug events, DBWIN buffers, a real debugger connection.
//
// Threads: every function is safe from any thread; DebugOutputFd is also safe inside a signal handler.
#pragma once

#include <string>
#include <vector>

namespace win {

// Sends one string (UTF-32 wide text, written out as UTF-8). A null string sends nothing.
void OutputDebugStringW(const wchar_t* text);
// Sends one UTF-8 string.
void OutputDebugStringA(const char* text);
// Whether a debugger (tracer) was attached when the process started.
bool IsDebuggerPresent();
// Makes the output reach stderr even without a debugger (true), or only with one (false, the default).
void SetDebugOutputToStderr(bool always);
// Whether a string sent now reaches anyone (stderr, or a test's capture): a sender may skip making a string nobody
// takes.
bool DebugOutputTaken();
// The descriptor the output writes to (stderr), or -1 while lines reach nobody. For writers that cannot take locks
// (the crash filter): they write() their bytes to it directly. Async-signal-safe.
int DebugOutputFd();

// Test control: while an instance lives, every string sent is also recorded, one entry per call. One at a time.
class DebugOutputCapture {
public:
    DebugOutputCapture();
    ~DebugOutputCapture();
    DebugOutputCapture(const DebugOutputCapture&) = delete;
    DebugOutputCapture& operator=(const DebugOutputCapture&) = delete;

    // The strings sent so far (wide, as given; OutputDebugStringA strings are widened).
    std::vector<std::wstring> Strings() const;
    void Clear();
};

}  // namespace win
