// Lock files taken with flock(LOCK_EX | LOCK_NB) in a private runtime folder.
#include "SingleInstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace win {

namespace {

// Turns a name into a lock file path and holds an exclusive flock on that file while the object
// lives. Create checks the folder and the name, opens the file and tries the lock without waiting.
// The object then owns the descriptor, and its destructor closes it; the file stays on disk.
bool ValidName(const std::string& name) {
    if (name.empty() || name.size() > 200) return false;
    for (char c : name) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
                  c == '-';
        if (!ok) return false;
    }
    return name != "." && name != "..";
}

// The folder may exist already and belong to somebody else, so its owner and mode are checked
// after mkdir. lstat does not follow a symbolic link, which therefore fails the directory test.
// Mode 0755 passes, 0775 does not: 022 covers writing by group and others.
bool PrivateDir(const std::string& dir) {
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st {};
    if (lstat(dir.c_str(), &st) != 0) return false;
    return S_ISDIR(st.st_mode) && st.st_uid == getuid() && (st.st_mode & 022) == 0;
}

}  // namespace

std::string SingleInstanceLock::LockFolder() {
    const char* runtime = getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime) {
        std::string dir = runtime;
        if (dir.back() != '/') dir += '/';
        return dir;
    }
    std::string dir = "/tmp/vklive-run-" + std::to_string(getuid());
    if (!PrivateDir(dir)) return {};
    return dir + "/";
}

std::unique_ptr<SingleInstanceLock> SingleInstanceLock::Create(const std::string& name, Result* result) {
    Result unused;
    if (!result) result = &unused;
    *result = Result::Failed;
    std::string folder = LockFolder();
    if (folder.empty() || !ValidName(name)) return nullptr;
    std::string path = folder + name + ".lock";
    // Without O_CLOEXEC a program started from here would inherit the descriptor and keep the lock
    // held after this process ends.
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return nullptr;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        *result = errno == EWOULDBLOCK ? Result::AlreadyExists : Result::Failed;
        // Comes after errno is read, since close may change it.
        close(fd);
        return nullptr;
    }
    *result = Result::Created;
    return std::unique_ptr<SingleInstanceLock>(new SingleInstanceLock(fd));
}

SingleInstanceLock::~SingleInstanceLock() {
    if (fd_ >= 0) close(fd_);
}

}  // namespace win
