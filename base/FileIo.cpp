// Whole-file reads and atomic writes over POSIX calls.
#include "base/FileIo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace base {

namespace {

// Reads whole files and replaces them through a temporary sibling, reporting each failure as a
// step and an errno value. WriteFileAtomically ties the helpers together: TempSiblingPattern names
// the temporary file, ProcessUmask helps choose a new file's mode, and WriteAll fills it before
// the sync, close and rename. No state is kept between calls.
constexpr char kStatusFile[] = "/proc/self/status";
constexpr char kUmaskField[] = "Umask:";
constexpr char kTempSuffix[] = ".XXXXXX";
constexpr mode_t kDefaultUmask = 022;
constexpr mode_t kNewFileMode = 0666;
constexpr size_t kReadChunk = 65536;

FileResult Failed(FileResult::Step step, int error) { return FileResult{step, error}; }

// The process's umask, read without changing it (umask(2) would, for a moment, for every thread).
mode_t ProcessUmask() {
    std::ifstream status(kStatusFile);
    std::string line;
    const std::string field = kUmaskField;
    while (std::getline(status, line)) {
        // rfind with position 0 tests only the start of the line, so it acts as a prefix check.
        if (line.rfind(field, 0) == 0) {
            // strtoul skips the blank after the field name and reads octal: "0022" gives 18, which
            // is 022.
            return static_cast<mode_t>(std::strtoul(line.c_str() + field.size(), nullptr, 8));
        }
    }
    // Reached when the status file cannot be opened or has no such field.
    return kDefaultUmask;
}

bool WriteAll(int fd, const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// The temporary file's name: a hidden sibling of the target.
std::string TempSiblingPattern(const std::string& path) {
    // Keeping the folder part puts both names in one folder, as rename cannot cross file systems.
    // "a/b.cfg" gives "a/.b.cfg.XXXXXX".
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return "." + path + kTempSuffix;
    return path.substr(0, slash + 1) + "." + path.substr(slash + 1) + kTempSuffix;
}

}  // namespace

bool IsFileExist(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

FileResult CreateFileIfMissing(const std::string& path) {
    // Without O_TRUNC an existing file keeps its content, and without O_EXCL its presence is no
    // error.
    int fd = open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, kNewFileMode);
    if (fd < 0) return Failed(FileResult::kOpen, errno);
    close(fd);
    return {};
}

FileResult ReadWholeFile(const std::string& path, std::string& out) {
    out.clear();
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Failed(FileResult::kOpen, errno);
    struct stat st {};
    // The size is only a hint for reserving: /proc files report 0, so the loop reads until read
    // answers 0.
    if (fstat(fd, &st) == 0 && st.st_size > 0) out.reserve(static_cast<size_t>(st.st_size));
    char buffer[kReadChunk];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof(buffer));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // Saved first because close may overwrite errno.
            const int error = errno;
            close(fd);
            out.clear();
            return Failed(FileResult::kRead, error);
        }
        if (n == 0) break;
        out.append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    return {};
}

FileResult WriteFileAtomically(const std::string& path, const std::string& data) {
    std::string temp = TempSiblingPattern(path);
    // mkostemp replaces the X characters inside temp itself, so the later unlink and rename use
    // the real name.
    int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return Failed(FileResult::kOpen, errno);
    struct stat old {};
    // For a new file and umask 022 this is 0666 & ~022 = 0644. mkostemp creates the file as 0600,
    // hence the explicit mode.
    const mode_t mode = stat(path.c_str(), &old) == 0 ? (old.st_mode & 07777) : (kNewFileMode & ~ProcessUmask());
    fchmod(fd, mode);
    // The data is synced before the rename, so the target name does not come to stand for bytes
    // that have not reached the disk.
    if (!WriteAll(fd, data) || fsync(fd) != 0) {
        const int error = errno;
        close(fd);
        unlink(temp.c_str());
        return Failed(FileResult::kWrite, error);
    }
    if (close(fd) != 0) {
        const int error = errno;
        unlink(temp.c_str());
        return Failed(FileResult::kWrite, error);
    }
    if (rename(temp.c_str(), path.c_str()) != 0) {
        const int error = errno;
        unlink(temp.c_str());
        return Failed(FileResult::kRename, error);
    }
    return {};
}

}  // namespace base
