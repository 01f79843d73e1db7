// Stands in for the SIGAR library: process and whole-system CPU and memory figures read from a /proc folder
// (the real "/proc" by default; tests point a handle at a folder of fixed files). Results are SIGAR-style codes:
// kOk (0) or a non-zero error; nothing throws.
//
// Not provided: disks, network interfaces, file systems, process arguments and environments.
//
// Threads: a handle belongs to one thread at a time; different handles may be used at once.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace sysstat {

constexpr int kOk = 0;
constexpr int kNotFound = 2;      // ENOENT: no such process or file
constexpr int kBadData = 22;      // EINVAL: a file that does not read as expected
constexpr int kBadArgument = 14;  // EFAULT: a null output

// Cumulative ticks of all CPUs (first "cpu" line of stat).
struct Cpu {
    uint64_t user = 0, nice = 0, sys = 0, idle = 0, wait = 0, irq = 0, softIrq = 0, stolen = 0, total = 0;
};

// Shares (0..1) between two samples.
struct CpuPerc {
    double user = 0, sys = 0, nice = 0, idle = 0, wait = 0, irq = 0, softIrq = 0, stolen = 0;
    double combined = 0;  // user + nice + sys + wait over all ticks
};

struct ProcCpu {
    uint64_t startTimeMs = 0;
    uint64_t userMs = 0;
    uint64_t sysMs = 0;
    uint64_t totalMs = 0;
    uint64_t lastQueryMs = 0;  // clock-layer time of this query
    double percent = 0;        // share of one CPU since the previous query of this pid on this handle; 0 at first
};

// A process's memory in bytes; the figures after `resident` read 0 where the status file lacks their line.
struct ProcMem {
    uint64_t resident = 0;      // VmRSS
    uint64_t peakResident = 0;  // VmHWM
    uint64_t size = 0;          // VmSize: the address space in use
    uint64_t peakSize = 0;      // VmPeak
    uint64_t anon = 0;          // RssAnon
    uint64_t swap = 0;          // VmSwap
};

// The user address space of a process (47 bits on x86-64 Linux), in bytes.
constexpr uint64_t kAddressSpaceBytes = uint64_t{1} << 47;

struct Mem {
    uint64_t total = 0;
    uint64_t actualFree = 0;  // MemAvailable
    uint64_t actualUsed = 0;  // total - actualFree
    uint64_t swapTotal = 0;   // SwapTotal (0 without the line)
    uint64_t swapFree = 0;    // SwapFree (0 without the line)
};

class Handle {
public:
    // Opens a handle over `root` ("/proc" when empty). Answers kOk, or kNotFound when the folder has no "stat".
    static int Open(std::unique_ptr<Handle>& out, const std::string& root = std::string());
    ~Handle();

    int CpuGet(Cpu* out);
    int CpuListCount(int* count);
    // Numeric entries of the root folder, ascending.
    int ProcList(std::vector<int>* pids);
    // kOk when the process exists and its stat file reads.
    int ProcState(int pid);
    int ProcTime(int pid, ProcCpu* out);
    int ProcCpuGet(int pid, ProcCpu* out);
    int ProcMemGet(int pid, ProcMem* out);
    int MemGet(Mem* out);

    const std::string& root() const { return root_; }

private:
    explicit Handle(std::string root);
    std::string root_;
    std::map<int, ProcCpu> lastCpu_;
};

int CpuPercCalculate(const Cpu& previous, const Cpu& current, CpuPerc* out);

namespace test {
// Calls made through any handle since the last reset (the test control records calls).
struct Calls {
    int open = 0;
    int procList = 0;
    int memGet = 0;
    int cpuList = 0;
};
Calls GetCalls();
void ResetCalls();
}  // namespace test

}  // namespace sysstat
