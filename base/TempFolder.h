// The temporary folder of every deliverable: $TMPDIR when it is set, else a private per-user folder under /tmp that
// no other user can read, write or swap for a link of their own.
//
// Threads: every function keeps no state and may run on any thread.
#pragma once

#include <string>

namespace base {

// The temporary folder, ending with "/": $TMPDIR when set and not empty, else PrivateUserFolder("/tmp"). Empty
// text when the private folder is refused.
std::string GetTempFolder();
// `parent` + "/vklive-<uid>/", made private with MakePrivateFolder; empty text when that refuses it.
std::string PrivateUserFolder(const std::string& parent);
// Makes `dir` a private folder of this user: created with mode 0700 when missing. An existing path must be a folder
// (not a link to one) owned by this user; its mode becomes 0700 when it was anything else. False, changing nothing,
// when the path is refused; false too when it cannot be made or its mode cannot be set.
bool MakePrivateFolder(const std::string& dir);

}  // namespace base
