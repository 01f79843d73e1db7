// Whole-file reads and atomic replacement of a file's content, for every deliverable. Nothing here logs: each call
// answers which step failed and the system's error number, and the caller decides what to report.
//
// Threads: every function keeps no state and may run on any thread.
#pragma once

#include <string>

namespace base {

// The outcome of a file operation: the step that failed (kNone on success) and its errno value.
struct FileResult {
    enum Step { kNone, kOpen, kRead, kWrite, kRename };

    Step failedStep = kNone;
    int error = 0;

    bool Ok() const { return failedStep == kNone; }
};

// True only for an existing path that is not a folder.
bool IsFileExist(const std::string& path);
// Creates the file empty when missing (mode 0666 less the umask); an existing file keeps its bytes.
FileResult CreateFileIfMissing(const std::string& path);
// Every byte of the file up to its end (NUL bytes included; /proc files too) into `out`. On failure `out` is empty.
FileResult ReadWholeFile(const std::string& path, std::string& out);
// Replaces the file's content with `data` as one step: the bytes go to a temporary file in the same folder that is
// renamed over the target only after a complete, synced write. The new file keeps the old file's permission bits
// (a new file gets 0666 less the umask). On failure the old file stays as it was and no temporary file is left.
FileResult WriteFileAtomically(const std::string& path, const std::string& data);

}  // namespace base
