// A stand-in for the music player the accompaniment starts. It writes "player.record" beside itself: its pid, its
// arguments and its open descriptors, one a line ("pid:", "arg:", "fd:"); then it waits until "player.go" appears
// beside it or its folder goes (at most two minutes) and exits, so a test can see it outlive whoever started it.
#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string OwnFolder() {
    char buf[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    if (n <= 0) return ".";
    std::string path(buf, static_cast<size_t>(n));
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

std::vector<int> OpenDescriptors() {
    std::vector<int> fds;
    DIR* dir = ::opendir("/proc/self/fd");
    if (dir == nullptr) return fds;
    const int own = ::dirfd(dir);
    while (dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        const int fd = std::stoi(entry->d_name);
        if (fd != own) fds.push_back(fd);
    }
    ::closedir(dir);
    return fds;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<int> fds = OpenDescriptors();
    const std::string folder = OwnFolder();
    const std::string record = folder + "/player.record";
    {
        std::ofstream out(record + ".tmp");
        out << "pid:" << ::getpid() << "\n";
        for (int i = 0; i < argc; ++i) out << "arg:" << argv[i] << "\n";
        for (int fd : fds) out << "fd:" << fd << "\n";
    }
    std::rename((record + ".tmp").c_str(), record.c_str());
    const std::string go = folder + "/player.go";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    // A test that ends removes the folder: nothing is left waiting on its output then.
    while (::access(go.c_str(), F_OK) != 0 && ::access(folder.c_str(), F_OK) == 0 &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return 0;
}
