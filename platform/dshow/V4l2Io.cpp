// The kernel's Video4Linux2 calls.
#include "dshow/V4l2Io.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>

namespace dshow {

namespace {

// Carries out the V4l2Io calls directly on the system: it finds nodes and their names by reading
// /dev, the by-id links and sysfs, and wraps the device calls. Interrupted open, ioctl and poll
// calls are repeated, and their other failures come back as negative errno values. The
// implementation keeps no state, so one shared object serves all callers.
constexpr char kDevFolder[] = "/dev";
constexpr char kNodePrefix[] = "video";
constexpr char kByIdFolder[] = "/dev/v4l/by-id";
constexpr char kSysfsFolder[] = "/sys/class/video4linux/";

// The N of a "videoN" name, or -1.
long NodeNumber(const std::string& name) {
    // sizeof counts the terminating zero, hence the minus one. "video12" gives 12; "video" alone
    // and "video2a" give -1.
    const size_t prefix = sizeof(kNodePrefix) - 1;
    if (name.size() <= prefix || name.compare(0, prefix, kNodePrefix) != 0) return -1;
    const std::string digits = name.substr(prefix);
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) return -1;
    return std::strtol(digits.c_str(), nullptr, 10);
}

std::string BaseName(const std::string& node) {
    const size_t slash = node.rfind('/');
    return slash == std::string::npos ? node : node.substr(slash + 1);
}

// Empty when the path cannot be resolved, as with a link whose target is gone.
std::string RealPath(const std::string& path) {
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : std::string();
}

// Empty when the file is missing or cannot be read; NodeIndex turns that into -1.
std::string FirstLine(const std::string& path) {
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    return line;
}

class MachineV4l2Io : public V4l2Io {
public:
    std::vector<std::string> Nodes() override {
        std::vector<std::pair<long, std::string>> found;
        if (DIR* dir = opendir(kDevFolder)) {
            while (const dirent* entry = readdir(dir)) {
                const long number = NodeNumber(entry->d_name);
                if (number >= 0) found.emplace_back(number, std::string(kDevFolder) + "/" + entry->d_name);
            }
            closedir(dir);
        }
        // Pairs sort by number first, so video2 comes before video10.
        std::sort(found.begin(), found.end());
        std::vector<std::string> nodes;
        for (auto& [number, path] : found) nodes.push_back(std::move(path));
        return nodes;
    }

    // Joins device number, inode and status-change time. A node made anew, or a chmod or chown,
    // alters the last, so the text differs even when the path is the same. It is meant for
    // comparing, not for parsing.
    std::string Identity(const std::string& node) override {
        struct stat info {};
        if (stat(node.c_str(), &info) != 0 || !S_ISCHR(info.st_mode)) return {};
        return std::to_string(info.st_rdev) + ":" + std::to_string(info.st_ino) + ":" +
               std::to_string(info.st_ctim.tv_sec) + "." + std::to_string(info.st_ctim.tv_nsec);
    }

    std::string StableName(const std::string& node) override {
        const std::string target = RealPath(node);
        std::string stable;
        if (DIR* dir = opendir(kByIdFolder)) {
            while (const dirent* entry = readdir(dir)) {
                if (entry->d_name[0] == '.') continue;
                const std::string link = std::string(kByIdFolder) + "/" + entry->d_name;
                // Several links may name one node: the first in name order is taken, so the choice is the same
                // every run.
                if (!target.empty() && RealPath(link) == target && (stable.empty() || link < stable)) stable = link;
            }
            closedir(dir);
        }
        return stable;
    }

    std::string DriverName(const std::string& node) override {
        return FirstLine(kSysfsFolder + BaseName(node) + "/name");
    }

    int NodeIndex(const std::string& node) override {
        const std::string text = FirstLine(kSysfsFolder + BaseName(node) + "/index");
        return text.empty() ? -1 : static_cast<int>(std::strtol(text.c_str(), nullptr, 10));
    }

    // Non-blocking, so later calls on the descriptor need not stall, and close-on-exec, so child
    // programs do not inherit it.
    int Open(const std::string& node) override {
        for (;;) {
            const int fd = open(node.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) return fd;
            if (errno != EINTR) return -errno;
        }
    }

    void Close(int fd) override { close(fd); }

    // Structures in `argument` are filled in place by the driver, so on success the results are
    // found there.
    int Ioctl(int fd, unsigned long request, void* argument) override {
        for (;;) {
            if (ioctl(fd, request, argument) == 0) return 0;
            if (errno != EINTR) return -errno;
        }
    }

    void* Map(int fd, size_t length, off_t offset) override {
        // The mapping is shared so that what the driver writes into its buffer is seen here. mmap
        // reports failure as MAP_FAILED, which is not null, so it is translated.
        void* address = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, offset);
        return address == MAP_FAILED ? nullptr : address;
    }

    void Unmap(void* address, size_t length) override { munmap(address, length); }

    int Poll(int fd, int wakeFd) override {
        // Only the device's events are returned. If just `wakeFd` is readable the answer is 0; if
        // both are ready, the device's events are answered and the wake-up is not reported.
        pollfd fds[2] = {{fd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
        for (;;) {
            if (poll(fds, 2, -1) >= 0) return fds[0].revents;
            if (errno != EINTR) return -errno;
        }
    }
};

}  // namespace

// The local static is built once, on first use, even when several threads call at the same time.
std::shared_ptr<V4l2Io> V4l2Io::Machine() {
    static const std::shared_ptr<V4l2Io> machine = std::make_shared<MachineV4l2Io>();
    return machine;
}

}  // namespace dshow
