// The crash record: stands in for MiniDumpWriteDump. A text record of the crashing thread and the process, written
// with open and write only, so a signal handler can write it: signal and code, fault address, process and thread,
// program version, time, the thread's registers, the return addresses on its stack, a bounded window of its stack
// memory, and copies of /proc/self/maps and /proc/self/status.
//
// Not provided: a minidump file, other threads' stacks, full memory.
//
// Threads: async-signal-safe. Call PrepareCrashRecord once beforehand (outside the handler).
#pragma once

#include "win/ExceptionFilter.h"

namespace win {

// Loads what the record's stack walk needs, so the first crash does not load it inside a signal handler.
void PrepareCrashRecord();
// Creates (or replaces) `path` with mode 0600 and writes the record; false when the file cannot be written.
bool WriteCrashRecord(const char* path, const ExceptionInfo& info, const char* version);
// Writes the record to an open descriptor.
bool WriteCrashRecordTo(int fd, const ExceptionInfo& info, const char* version);

}  // namespace win
