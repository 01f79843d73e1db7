// The private crash folders in the temporary folder and the file rules of the collections made in them, shared by the
// crash-report sender and the client's problem report: "Quibra/Crash/" (mode 0700; refused when a link or another
// user's), its collection folder "CrashRpt/", the zips beside it, and folder listing, clearing and copying that
// never follow a planted link. Paths use "/"; folders end with "/".
//
// Threads: every function keeps no state and may run on any thread.
#pragma once

#include <string>

namespace base {

// temporary folder + "Quibra/Crash/"
std::string GetCrashDir();
// temporary folder + "Quibra/Crash/CrashRpt/"
std::string GetCrashRptDir();
// temporary folder + "Quibra/Crash/CrashRpt_V" + version + ".zip"
std::string GetVersionZipPath(const std::string& version);
// temporary folder + "Quibra/Crash/~" + 32 upper-case hexadecimal digits of a new GUID + ".zip"
std::string GetTempZipPath();
// Makes "Quibra" and "Quibra/Crash" (mode 0700) when missing. Answers false when either is a link, not a folder,
// another user's, or cannot be made private: the temporary folder may be shared, and the collections hold logs,
// settings and process memory.
bool EnsurePrivateCrashDir();

// True when `name` matches the wildcard `pattern` as a Windows folder listing matches it: "*" any run, "?" one
// character, case ignored, and "*.*" every name (also names without a dot).
bool WildcardMatch(const std::string& pattern, const std::string& name);
// Deletes every entry of `folder` as a file (a link itself, never what it names; subfolders are not deleted and make
// the answer false); false for an empty argument or a folder that cannot be listed.
bool ClearFolder(const std::string& folder);
// Copies `src` over `dst`: `dst` is removed, then created exclusively and owner-only, so no link planted there is
// followed. False when it cannot.
bool CopyFileReplacing(const std::string& src, const std::string& dst);
// Writes `data` over `dst` by the same rule.
bool WriteFileReplacing(const std::string& dst, const std::string& data);

}  // namespace base
