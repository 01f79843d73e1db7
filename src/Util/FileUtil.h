// One way for every module to test, create, read, write, delete and measure files and folders, split and combine
// paths, compare version texts and know the program's own folder and version. Paths are UTF-8 and use "/".
// Failures are logged to the client log and answered with an empty or zero result; nothing throws. The reads and
// writes are base/FileIo's, which answer their failures instead of logging them.
//
// Threads: every function keeps no state and may run on any thread.
#pragma once

#include <cstdint>
#include <string>

#include "base/FileIo.h"

namespace FileUtil {

// True only for an existing path that is not a folder.
bool IsFileExist(const std::string& path);
// Creates the file empty when missing; an existing file keeps its bytes. Logs an open failure.
void MakesureFileExist(const std::string& path);
// Creates the whole folder chain when the path does not exist; an existing path (folder or file) is left alone.
void MakesureDirExist(const std::string& dir);
// Every byte of the file up to its end (NUL bytes included; /proc files too), or "" after a logged open failure.
std::string ReadToStr(const std::string& path);
// Replaces the file's content with `data` as one step: the bytes go to a temporary file in the same folder that is
// renamed over the target only after a complete write, keeping the old file's permission bits. On failure the old
// file stays as it was and the failure is logged. Answers whether the new content is in place.
bool WriteToFile(const std::string& path, const std::string& data);
// Logs a failed file step of `function` on `path` as the reads and writes above do; nothing for a success.
void LogFailure(const base::FileResult& result, const std::string& path, const char* function);
// Deletes the file; a failure is ignored.
void DeleteFile(const std::string& path);
// The file's size, or 0 after a logged failure.
uint64_t GetFileSize(const std::string& path);
// Splits at the last "/": folder up to and including it, and the rest. No "/": folder "" and the whole text.
void SplitPath(const std::string& path, std::string& folder, std::string& name);
// The same split, for URLs.
void SplitUrl(const std::string& url, std::string& prefix, std::string& name);
// Expands %NAME% environment variables in `folder`, joins `name` with one "/" and removes "." and ".." segments
// (a ".." may leave the folder: names from outside input go through PathSanitizer instead).
std::string CombinePath(const std::string& folder, const std::string& name);
// Compares up to four dot-separated numbers ("%d.%d.%d.%d"; missing fields are 0): 1 when `first` is newer,
// -1 when older, 0 when equal. Logs the result.
int CompareVersionString(const std::string& first, const std::string& second);

}  // namespace FileUtil

// The program's version, "5.3.4.138".
std::string GetAppVersion();
std::wstring GetAppVersionW();
// The running program's folder, ending with "/", in the ANSI code page.
std::string GetModuleDir();
