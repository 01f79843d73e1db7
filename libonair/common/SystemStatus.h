// Whole-system CPU load, and CPU share and memory of a process by id, over the sysstat layer. One process-wide
// instance (SystemStatus::instance) lives from library load to process exit; tests make their own over a fixed
// folder.
//
// Threads: any thread; every operation takes the object's own lock.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sysstat/SysStat.h"

namespace VKLIVE_COMMON {

class SystemStatus {
public:
    struct ProcessStatus {
        float cpuPercent = 0;
        uint64_t memory = 0;
        int listReread = 0;  // 1 when the process list had to be read again
    };
    struct MemoryInfo {
        uint64_t total = 0;
        uint64_t actualFree = 0;
        uint64_t actualUsed = 0;
    };

    // `root`: the /proc folder to read ("/proc" when empty).
    explicit SystemStatus(std::string root = std::string());
    virtual ~SystemStatus();
    SystemStatus(const SystemStatus&) = delete;
    SystemStatus& operator=(const SystemStatus&) = delete;

    // Load in percent since the previous call (the first call: since the system started).
    float getSystemCpuPercent();
    int getCpuCount();
    // pid 0 means this process.
    float getProcessCpuPercent(int pid);
    uint64_t getProcessMemory(int pid);
    ProcessStatus getProcessStatus(int pid);
    bool processExists(int pid);
    uint64_t getTotalMemory();
    MemoryInfo getMemoryInfo();

    bool openProcessList();
    bool ensureProcessList();
    void closeAll();

    static SystemStatus* instance;

private:
    enum class Query { Cpu, Memory, Both, Exists };
    // Finds the pid (re-reading the list once) and runs the query; false when not found or a query fails.
    bool findAndQuery(int pid, Query query, double& cpu, uint64_t& memory, int& reread);
    bool openProcessListLocked();
    int cpuCountLocked();

    std::mutex mutex_;
    const std::string root_;
    uint64_t totalMemory_ = 0;
    std::unique_ptr<sysstat::Handle> procHandle_;
    std::vector<int> procList_;
    bool procListOpen_ = false;
    std::unique_ptr<sysstat::Handle> cpuHandle_;
    sysstat::Cpu previousCpu_;
    int cpuCount_ = 0;
};

}  // namespace VKLIVE_COMMON
