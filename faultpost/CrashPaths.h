// The sender's working paths: the program folder, and in the user's temporary folder the private "Quibra/Crash/"
// folder with the collection folder, the version zip and the temporary zip. Paths use "/"; folders end with "/".
// Threads: any thread.
#pragma once

#include <string>

// The folder of `exePath` with a trailing "/" (the path cut after its last "/" or "\"); empty when it has none.
std::string GetExeDir(const std::string& exePath);
// temporary folder + "Quibra/Crash/"
std::string GetCrashDir();
// temporary folder + "Quibra/Crash/CrashRpt/"
std::string GetCrashRptDir();
// temporary folder + "Quibra/Crash/CrashRpt_V" + version + ".zip"
std::string GetVersionZipPath(const std::string& version);
// temporary folder + "Quibra/Crash/~" + 32 upper-case hexadecimal digits of a new GUID + ".zip"
std::string GetTempZipPath();
// Makes "Quibra" and "Quibra/Crash" (mode 0700) when missing. Answers false when either is a link, not a folder,
// another user's, or cannot be made private: the temporary folder may be shared, and the dump holds process memory.
bool EnsurePrivateCrashDir();
