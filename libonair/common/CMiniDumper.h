// The media library's crash writer, for an embedding program to install: a crash (SIGSEGV, SIGBUS, SIGFPE, SIGILL,
// SIGABRT) writes the win layer's text crash record (signal, fault address, thread id, time, the crashing thread's
// stack, the process's memory map) into "<prefix>_YYYYMMDD_hhmmss_mmm.dmp", owner-only; then the process dies by the
// same signal. Everything the crash path needs is prepared at installation; the path itself makes only
// async-signal-safe calls.
//
// Threads: install and uninstall at start-up and shut-down on one thread; the filter runs on the crashing thread.
#pragma once

#include <cstdint>
#include <string>

#include "win/ExceptionFilter.h"

namespace VKLIVE_COMMON {

class CMiniDumper {
public:
    CMiniDumper();
    virtual ~CMiniDumper();
    CMiniDumper(const CMiniDumper&) = delete;
    CMiniDumper& operator=(const CMiniDumper&) = delete;
};

// Does nothing once a prefix is set. Otherwise keeps `prefix` when longer than 3 characters (cut to 127), else
// "vklive"; dumps go to `folder` (the current directory when null or empty). Registers the filter.
void InstallCrashDumper(const char* prefix, const char* folder = nullptr);
// Drops the writer: the filter stays registered and passes every crash on; the prefix stays set.
void UninstallCrashDumper();
// Locks the filter registration: later registrations answer null and change nothing.
void PatchSetUnhandledExceptionFilter();
long CrashDumpFilter(const win::ExceptionInfo& info);
// The dump file name for now (local time), and for a given wall time and UTC offset.
std::string MakeDumpFileName();
std::string MakeDumpFileNameAt(int64_t wallMs, long utcOffsetSeconds);
// The prefix in use ("" until installed).
std::string CrashDumpPrefix();

namespace test {
// Forgets the prefix and the writer (tests).
void ResetCrashDumper();
}  // namespace test

}  // namespace VKLIVE_COMMON
