// Whole-system and per-process CPU and memory figures over the sysstat layer.
#include "common/SystemStatus.h"

#include <unistd.h>

#include <algorithm>

namespace VKLIVE_COMMON {

namespace {
// The process-wide instance, made when the library loads and destroyed at exit.
SystemStatus g_systemStatus;
}  // namespace

// Answers CPU and memory questions about the system and single processes, keeping handles and
// earlier readings between calls. The public methods take mutex_ and then use the Locked helpers
// and findAndQuery, which expect it to be held already. Process queries share a cached pid list
// that is opened on demand and read again on a miss; system CPU load is measured against the
// sample the previous call left. A failed reading comes back as 0 or false, except the processor
// count, which falls back to 1.
SystemStatus* SystemStatus::instance = &g_systemStatus;

SystemStatus::SystemStatus(std::string root) : root_(std::move(root)) {}

SystemStatus::~SystemStatus() {
    closeAll();
    // Only the object that `instance` points to clears it, so destroying another SystemStatus
    // leaves the process-wide pointer alone.
    if (instance == this) instance = nullptr;
}

float SystemStatus::getSystemCpuPercent() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!cpuHandle_ && sysstat::Handle::Open(cpuHandle_, root_) != sysstat::kOk) return 0;
    sysstat::Cpu current;
    // A failed read leaves previousCpu_ untouched, so the next successful call covers the longer
    // span. Callers share that one sample: a result counts from the last successful call by
    // anyone.
    if (cpuHandle_->CpuGet(&current) != sysstat::kOk) return 0;
    sysstat::CpuPerc perc;
    sysstat::CpuPercCalculate(previousCpu_, current, &perc);
    previousCpu_ = current;
    return static_cast<float>(perc.combined) * 100.0f;
}

// Caches only a real count. On failure it answers 1 without storing it, so the next call tries
// again and findAndQuery never divides by zero.
int SystemStatus::cpuCountLocked() {
    if (cpuCount_ > 0) return cpuCount_;
    std::unique_ptr<sysstat::Handle> handle;
    int count = 0;
    if (sysstat::Handle::Open(handle, root_) != sysstat::kOk || handle->CpuListCount(&count) != sysstat::kOk ||
        count <= 0)
        return 1;
    cpuCount_ = count;
    return cpuCount_;
}

int SystemStatus::getCpuCount() {
    std::lock_guard<std::mutex> lock(mutex_);
    return cpuCountLocked();
}

// Starts by marking the list closed, so a failure cannot leave old pids in use; procListOpen_
// turns true only once both the handle and the list are there.
bool SystemStatus::openProcessListLocked() {
    procList_.clear();
    procListOpen_ = false;
    if (sysstat::Handle::Open(procHandle_, root_) != sysstat::kOk) return false;
    if (procHandle_->ProcList(&procList_) != sysstat::kOk) {
        procHandle_.reset();
        return false;
    }
    procListOpen_ = true;
    return true;
}

bool SystemStatus::openProcessList() {
    std::lock_guard<std::mutex> lock(mutex_);
    return openProcessListLocked();
}

bool SystemStatus::ensureProcessList() {
    std::lock_guard<std::mutex> lock(mutex_);
    return procListOpen_ || openProcessListLocked();
}

// previousCpu_, cpuCount_ and totalMemory_ are kept, so the next system CPU figure still counts
// from the earlier sample.
void SystemStatus::closeAll() {
    std::lock_guard<std::mutex> lock(mutex_);
    procHandle_.reset();
    procList_.clear();
    procListOpen_ = false;
    cpuHandle_.reset();
}

// Tries the cached list, then at most one fresh one. A listed pid whose state cannot be read
// counts as a miss too, which covers a process that ended after the list was read. Once the
// process is found, a failing query ends the call without a retry. Use cpu and memory only when
// the result is true: Query::Both may set cpu before the memory reading fails.
bool SystemStatus::findAndQuery(int pid, Query query, double& cpu, uint64_t& memory, int& reread) {
    if (!procListOpen_ && !openProcessListLocked()) return false;
    for (int attempt = 0; attempt < 2; ++attempt) {
        // The binary search needs procList_ in ascending order.
        bool listed = std::binary_search(procList_.begin(), procList_.end(), pid);
        if (listed && procHandle_->ProcState(pid) == sysstat::kOk) {
            if (query == Query::Exists) return true;
            if (query == Query::Cpu || query == Query::Both) {
                sysstat::ProcCpu procCpu;
                if (procHandle_->ProcCpuGet(pid, &procCpu) != sysstat::kOk) return false;
                // Spreads the share over all processors: a percent of 2.0 on 4 processors gives
                // 2.0 * 100 / 4 = 50. getCpuCount would deadlock here, because mutex_ is already
                // held and is not recursive.
                cpu = procCpu.percent * 100.0 / cpuCountLocked();
                if (query == Query::Cpu) return true;
            }
            sysstat::ProcCpu times;
            sysstat::ProcMem mem;
            if (procHandle_->ProcTime(pid, &times) != sysstat::kOk ||
                procHandle_->ProcMemGet(pid, &mem) != sysstat::kOk)
                return false;
            memory = mem.resident;
            return true;
        }
        if (attempt == 1) break;
        // Not in the cached list: read it again once, and drop the CPU handle too (reopened on its next use).
        reread = 1;
        cpuHandle_.reset();
        if (!openProcessListLocked()) return false;
    }
    return false;
}

float SystemStatus::getProcessCpuPercent(int pid) {
    std::lock_guard<std::mutex> lock(mutex_);
    double cpu = 0;
    uint64_t memory = 0;
    int reread = 0;
    if (!findAndQuery(pid == 0 ? static_cast<int>(getpid()) : pid, Query::Cpu, cpu, memory, reread)) return 0;
    return static_cast<float>(cpu);
}

uint64_t SystemStatus::getProcessMemory(int pid) {
    std::lock_guard<std::mutex> lock(mutex_);
    double cpu = 0;
    uint64_t memory = 0;
    int reread = 0;
    if (!findAndQuery(pid == 0 ? static_cast<int>(getpid()) : pid, Query::Memory, cpu, memory, reread)) return 0;
    return memory;
}

SystemStatus::ProcessStatus SystemStatus::getProcessStatus(int pid) {
    std::lock_guard<std::mutex> lock(mutex_);
    ProcessStatus status;
    double cpu = 0;
    uint64_t memory = 0;
    // The pid is passed on as given, without turning 0 into this process. listReread is reported
    // even when the query fails, while the two figures then stay 0.
    if (findAndQuery(pid, Query::Both, cpu, memory, status.listReread)) {
        status.cpuPercent = static_cast<float>(cpu);
        status.memory = memory;
    }
    return status;
}

bool SystemStatus::processExists(int pid) {
    std::lock_guard<std::mutex> lock(mutex_);
    double cpu = 0;
    uint64_t memory = 0;
    int reread = 0;
    return findAndQuery(pid, Query::Exists, cpu, memory, reread);
}

uint64_t SystemStatus::getTotalMemory() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Here 0 means not yet read, so a failed reading is tried again on the next call.
    if (totalMemory_ != 0) return totalMemory_;
    std::unique_ptr<sysstat::Handle> handle;
    sysstat::Mem mem;
    if (sysstat::Handle::Open(handle, root_) != sysstat::kOk || handle->MemGet(&mem) != sysstat::kOk) return 0;
    totalMemory_ = mem.total;
    return totalMemory_;
}

// Reads afresh on each call, since the free and used amounts change; a failure gives all zeros.
SystemStatus::MemoryInfo SystemStatus::getMemoryInfo() {
    std::lock_guard<std::mutex> lock(mutex_);
    MemoryInfo info;
    std::unique_ptr<sysstat::Handle> handle;
    sysstat::Mem mem;
    if (sysstat::Handle::Open(handle, root_) != sysstat::kOk || handle->MemGet(&mem) != sysstat::kOk) return info;
    info.total = mem.total;
    info.actualFree = mem.actualFree;
    info.actualUsed = mem.actualUsed;
    return info;
}

}  // namespace VKLIVE_COMMON
