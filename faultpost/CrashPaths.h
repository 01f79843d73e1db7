// The sender's program folder. Its working paths in the temporary folder ("Quibra/Crash/" and what it holds) are
// shared with the client's problem report: base/CrashFolder.h.
// Threads: any thread.
#pragma once

#include <string>

// The folder of `exePath` with a trailing "/" (the path cut after its last "/" or "\"); empty when it has none.
std::string GetExeDir(const std::string& exePath);
