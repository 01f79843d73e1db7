// The temporary folder: $TMPDIR, else a checked private folder under /tmp.
#include "base/TempFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace base {

namespace {

constexpr char kTmpDirVariable[] = "TMPDIR";
constexpr char kSystemTemp[] = "/tmp";
constexpr char kUserFolderPrefix[] = "/vklive-";
constexpr mode_t kPrivateMode = 0700;
constexpr mode_t kModeBits = 07777;

std::string WithSlash(std::string dir) {
    if (dir.empty() || dir.back() != '/') dir += '/';
    return dir;
}

std::string WithoutSlash(std::string dir) {
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return dir;
}

}  // namespace

std::string GetTempFolder() {
    const char* tmp = std::getenv(kTmpDirVariable);
    if (tmp != nullptr && *tmp != '\0') return WithSlash(tmp);
    return PrivateUserFolder(kSystemTemp);
}

std::string PrivateUserFolder(const std::string& parent) {
    const std::string dir = WithoutSlash(parent) + kUserFolderPrefix + std::to_string(getuid());
    if (!MakePrivateFolder(dir)) return {};
    return dir + "/";
}

bool MakePrivateFolder(const std::string& dir) {
    const std::string folder = WithoutSlash(dir);
    if (folder.empty()) return false;
    if (mkdir(folder.c_str(), kPrivateMode) != 0 && errno != EEXIST) return false;
    struct stat st {};
    if (lstat(folder.c_str(), &st) != 0) return false;
    if (!S_ISDIR(st.st_mode) || st.st_uid != getuid()) return false;
    if ((st.st_mode & kModeBits) == kPrivateMode) return true;
    return chmod(folder.c_str(), kPrivateMode) == 0;
}

}  // namespace base
