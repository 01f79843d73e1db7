// The client's crash filter: on a fault nothing handles it writes "crash.mini.dmp" and "crash.bmp" into the program
// folder, starts the crash-report sender "faultpost" in crash mode with the process id, an inherited event and the
// version, and lets the process end once the sender has signalled the event or has ended (or a time limit passed).
// DisableSetUnhandledExceptionFilter keeps the filter the client's for the whole run.
//
// Threads: install and disable on the main thread during start-up; the filter runs on the failing thread, inside a
// signal handler, using only what the installation prepared.
#pragma once

#include <cstdint>
#include <string>

#include "win/ExceptionFilter.h"

struct CrashHandlerSettings {
    // The program folder (UTF-8, ending with "/"); empty: the running program's folder.
    std::string programDir;
    // The client version handed to the sender; empty: GetAppVersion().
    std::string version;
    // How long the filter waits for the sender to signal or end (the sender signals after its dialog closes).
    int senderWaitMs = 10 * 60 * 1000;
    // How long the filter waits for the screen picture.
    int pictureWaitMs = 5000;
};

// Prepares everything the filter needs (paths, argument vector, the picture worker) and installs the filter.
// Answers false when the preparation failed (the filter is then not installed).
bool InstallCrashHandler(const CrashHandlerSettings& settings = CrashHandlerSettings());
// The filter itself; answers 1 (the process then ends by its signal).
long CrashHandler(const win::ExceptionInfo& info);
// Locks the filter registration: every later SetUnhandledExceptionFilter installs nothing and answers CrashHandler.
void DisableSetUnhandledExceptionFilter();
// "-sw:<pid>:<event>" in lower-case hexadecimal, as the sender reads it.
std::string CrashSenderSwitch(uint32_t processId, uintptr_t event);
