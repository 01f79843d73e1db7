// The crash-report sender's three modes, chosen by the command line: crash mode (dialog, collection, hand-over to
// report mode, restart of the client), report mode (upload and report) and zip mode (packs a folder the client
// names, then signals it). `main` calls RunFaultPost with the program's own path; tests call it in-process.
// Threads: the sender's single thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct FaultPostOptions {
    // The running program's own path; its folder is the program folder (the client's folder).
    std::string exePath;
    // Longest wait for the crashed client's end, and for one pipe read. The program folder's `app.config` may set
    // them ("crash.clientEndWaitMs", "crash.pipeReadWaitMs"). After a limit the flow goes on.
    uint64_t clientEndWaitMs = 60'000;
    uint64_t pipeReadWaitMs = 10'000;
};

// The switches of a command line.
struct FaultPostSwitches {
    std::string version;        // "-v:" digits and dots; empty when absent
    bool crashSwitch = false;   // "-sw:<hex>:<hex>" found
    uint64_t clientPid = 0;     // its first value
    uint64_t finishEvent = 0;   // its second value
    bool reportSwitch = false;  // "-rpt:<hex>" found
    uint64_t descPipe = 0;      // its value
    uint64_t zip = 0;           // "-zip:<dec>", 0 when absent
    uint64_t jobPipe = 0;       // "-frp:<dec>"
    uint64_t zipEvent = 0;      // "-sw:<dec>"
    int64_t jobLength = 0;      // "-js:<dec>"
};

enum class FaultPostMode { None, Crash, Report, Zip };

// Each switch is searched anywhere in `cmdLine`; numbers too large for their use read as 0.
FaultPostSwitches ParseSwitches(const std::string& cmdLine);
FaultPostMode ChooseMode(const FaultPostSwitches& switches);

// Runs one mode for the argument vector `args` (program first; the rest joined as the command line) and answers the
// exit code, which is 0 on every path. The temporary zip is deleted before it returns.
int RunFaultPost(const std::vector<std::string>& args, FaultPostOptions options);
