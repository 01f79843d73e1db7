// A fixed /proc folder in a temporary directory (stat, meminfo and per-process files) for the readers of process and
// system figures to read instead of the real one. Owned by one test.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace vktest {

class ProcFixture {
public:
    ProcFixture() {
        std::string pattern = (std::filesystem::temp_directory_path() / "procXXXXXX").string();
        root = mkdtemp(pattern.data());
    }
    ~ProcFixture() { std::filesystem::remove_all(root); }

    void Write(const std::string& name, const std::string& text) const {
        std::filesystem::path path = std::filesystem::path(root) / name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << text;
    }
    // cpu line: user nice system idle iowait irq softirq steal; plus `cpus` per-CPU lines.
    void Stat(const std::string& cpuTicks, int cpus = 2) const {
        std::string text = "cpu  " + cpuTicks + " 0 0\n";
        for (int i = 0; i < cpus; ++i) text += "cpu" + std::to_string(i) + " 1 1 1 1 1 1 1 1 0 0\n";
        text += "intr 1\nctxt 2\n";
        Write("stat", text);
    }
    void Process(int pid, unsigned utime, unsigned stime, unsigned rssKb) const {
        std::string stat = std::to_string(pid) + " (my (odd) name) S 1 1 1 0 -1 0 0 0 0 0 " + std::to_string(utime) +
                           " " + std::to_string(stime) + " 0 0 20 0 1 0 500 0 0\n";
        Write(std::to_string(pid) + "/stat", stat);
        Write(std::to_string(pid) + "/status", "Name:\tx\nVmPeak:\t 9 kB\nVmRSS:\t " + std::to_string(rssKb) + " kB\n");
    }
    void Meminfo(unsigned totalKb, unsigned availableKb) const {
        Write("meminfo", "MemTotal:       " + std::to_string(totalKb) +
                             " kB\nMemFree:  1 kB\nMemAvailable:   " + std::to_string(availableKb) + " kB\n");
    }

    std::string root;
};

}  // namespace vktest
