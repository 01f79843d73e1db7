// Resident memory, CPU time and mapped shared objects of a process from /proc/<pid>/status, stat and maps; its
// threads' scheduler figures from /proc/<pid>/task.
#include "ProcessFigures.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace vkbench {

// Each call reads the kernel's text files under /proc afresh and keeps nothing between calls, so a
// figure over a span is the difference of two calls. The files are scanned by key or by field
// position rather than by line number. For a process that is gone the files do not open, the reads
// fail at once, and the answer is zero or an empty set instead of an error.
long ResidentKiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") {
            long kib = 0;
            status >> kib;
            return kib;
        }
        status.ignore(4096, '\n');
    }
    return 0;
}

double CpuSeconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The fields after the command name, which ends at the last ')': state is field 3, utime 14 and stime 15.
    const size_t end = text.rfind(')');
    if (end == std::string::npos) return 0;
    std::istringstream fields(text.substr(end + 1));
    std::string field;
    unsigned long long ticks = 0;
    // The first field after the ')' is number 3, so the loop counts from 3 and adds up fields 14
    // and 15.
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i >= 14) ticks += std::stoull(field);
    }
    // Ticks become seconds: at 100 ticks a second, 250 ticks are 2.5 s.
    return static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

std::set<std::string> MappedLibraries(pid_t pid) {
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::set<std::string> names;
    std::string line;
    while (std::getline(maps, line)) {
        const size_t slash = line.rfind('/');
        // Anonymous memory and entries such as [heap] have no path.
        if (slash == std::string::npos) continue;
        std::string name = line.substr(slash + 1);
        // A library is mapped in several pieces, one line each; the set keeps its name once.
        if (name.find(".so") != std::string::npos) names.insert(std::move(name));
    }
    return names;
}

ThreadFigures Threads(pid_t pid) {
    ThreadFigures figures;
    std::error_code ec;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    // With the error code a missing directory gives an empty loop rather than an exception.
    for (const auto& task : std::filesystem::directory_iterator(tasks, ec)) {
        std::ifstream schedstat(task.path() / "schedstat");
        unsigned long long runNs = 0;
        // A thread that ended since the listing fails this read and adds nothing.
        if (schedstat >> runNs) figures.cpuSeconds += static_cast<double>(runNs) / 1e9;
        std::ifstream status(task.path() / "status");
        std::string key;
        while (status >> key) {
            // The whole key is compared, so the nonvoluntary count is not taken for this one.
            if (key == "voluntary_ctxt_switches:") {
                long long count = 0;
                status >> count;
                figures.waits += count;
                break;
            }
            status.ignore(4096, '\n');
        }
    }
    return figures;
}

}  // namespace vkbench
