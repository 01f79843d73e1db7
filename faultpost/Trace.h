// The sender's only output: one line per step to the debugger output (it writes no log file).
// Threads: any thread.
#pragma once

#include <string>

// printf-style text to the debugger output.
void Trace(const char* format, ...) __attribute__((format(printf, 1, 2)));
void TraceText(const std::string& text);
