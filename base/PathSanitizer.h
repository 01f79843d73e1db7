// The one gate for paths built from outside input (a server's file id, a user's file name, an archive entry):
// a name joined to a folder stays inside that folder.
//
// A safe name is relative and made of non-empty segments separated by "/" (a "\" also counts as a separator when
// checking), none of them "." or "..", with no NUL byte. Nothing is resolved on disk.
//
// Threads: every function is safe from any thread.
#pragma once

#include <string>

namespace base {

namespace PathSanitizer {

// True when `name` may be joined to a folder without leaving it.
bool IsSafeName(const std::string& name);

// `folder` + "/" + `name` (one "/" between them), or "" when `name` is not safe.
std::string Join(const std::string& folder, const std::string& name);
// As Join, for a name that must be one file directly in the folder: "" also when `name` holds a separator.
std::string JoinFileName(const std::string& folder, const std::string& name);

}  // namespace PathSanitizer

}  // namespace base
