// Detached children: stands in for CreateProcessW with handle inheritance where the starter does not wait for the
// child, and for ShellExecuteW("open") of a program file (no shell: the program is started with an argument vector).
// The child is started through an intermediate process that ends at once, so it is never this process's child and
// never lingers as a zombie; it gets the descriptors named plus 0-2, as InheritedEvent.h's StartChildSignalSafe.
//
// Not provided: the child's pid or exit code, start-up information, a working folder other than the current one.
//
// Threads: any thread.
#pragma once

#include <string>
#include <vector>

namespace win {

// Starts `argv[0]` with `argv`, passing `keepFds` besides 0-2. Answers false when the program is missing or not
// executable, or no process could be made.
bool StartDetached(const std::vector<std::string>& argv, const std::vector<int>& keepFds = {});

}  // namespace win
