// Stands in for PathFileExistsW: whether a path names anything in the file system (a file, a folder or any other
// entry, followed through symbolic links). The path is UTF-8 text, the file system's own names.
//
// Threads: safe from any thread.
#pragma once

#include <string>

namespace win {

// True when `path` exists; false for an empty path or one that cannot be reached.
bool PathFileExistsW(const std::string& path);

}  // namespace win
