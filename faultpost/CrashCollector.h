// Gathers the crashed client's newest logs, its dump and a few fixed files from the program folder into the
// collection folder, and packs that folder into a crash zip under the root name "QuibraCrash".
// Threads: the sender's single thread.
#pragma once

#include <string>

// The greatest name (byte order) of the regular files of `folder` that match `pattern`, or empty. Folders and links
// are skipped; an empty folder argument gives an empty result.
std::string FindNewestFile(const std::string& folder, const std::string& pattern);
// The media-log pattern that goes with an ECSDK log name: the text between its first "_" and its last "." with "_"
// after its eighth character, followed by "*_ecmediaConsole.log"; empty when the name gives none.
std::string MediaLogPattern(const std::string& ecLogName);
// Builds the collection from `exeDir` (the program folder, ending with "/") into the collection folder and packs it
// into `zipPath`; answers the packing's result (false also when the private folder cannot be had).
bool CollectCrashFiles(const std::string& zipPath, const std::string& exeDir);
