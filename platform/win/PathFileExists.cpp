/*
 * Tests existence by whether stat succeeds, so a dangling link counts as missing.
 */
#include "win/PathFileExists.h"

#include <sys/stat.h>

namespace win {

bool PathFileExistsW(const std::string& path) {
    if (path.empty()) return false;
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

}  // namespace win
