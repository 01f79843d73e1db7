// Gathers the crashed client's newest logs, its dump and a few fixed files from the program folder into the
// collection folder, and packs that folder into a crash zip under the root name "QuibraCrash".
// Threads: the sender's single thread.
#pragma once

#include <string>

// True when `name` matches the wildcard `pattern` as a Windows folder listing matches it: "*" any run, "?" one
// character, case ignored, and "*.*" every name (also names without a dot).
bool WildcardMatch(const std::string& pattern, const std::string& name);
// The greatest name (byte order) of the regular files of `folder` that match `pattern`, or empty. Folders and links
// are skipped; an empty folder argument gives an empty result.
std::string FindNewestFile(const std::string& folder, const std::string& pattern);
// The media-log pattern that goes with an ECSDK log name: the text between its first "_" and its last "." with "_"
// after its eighth character, followed by "*_ecmediaConsole.log"; empty when the name gives none.
std::string MediaLogPattern(const std::string& ecLogName);
// Deletes every entry of `folder` (subfolders are not deleted and make the answer false); false for an empty
// argument or a folder that cannot be listed.
bool ClearFolder(const std::string& folder);
// Builds the collection from `exeDir` (the program folder, ending with "/") into the collection folder and packs it
// into `zipPath`; answers the packing's result (false also when the private folder cannot be had).
bool CollectCrashFiles(const std::string& zipPath, const std::string& exeDir);
// Copies `src` over `dst` (the copy is owner-only; no link is followed at `dst`). False when it cannot.
bool CopyFileReplacing(const std::string& src, const std::string& dst);
// The `app.config` text with the remembered password's value masked.
std::string MaskConfigSecrets(const std::string& configText);
