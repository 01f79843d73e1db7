// The sender's program folder.
#include "CrashPaths.h"

// Cuts after the last separator and turns only that one into "/": "a\b\x.exe" gives "a\b/".
std::string GetExeDir(const std::string& exePath) {
    size_t cut = exePath.find_last_of("/\\");
    if (cut == std::string::npos) return {};
    std::string dir = exePath.substr(0, cut + 1);
    if (dir.back() == '\\') dir.back() = '/';
    return dir;
}
