// The room engine's statistics worker: figures of the machine, the process and the vendor, and the stat thread.
#include "libVKLive/impl/CVKLiveStat.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <utility>

#include "sysstat/SysStat.h"
#include "util/OnairLog.h"

namespace VKLIVE_COMMON {
namespace {

// A work cycle follows three waits of this length, so the first one comes about 3000 ms after the
// start. The next wait begins only when the cycle's own work is done, so slow reporters stretch
// the period.
constexpr uint64_t kTickMs = 1000;
constexpr uint64_t kTicksPerCycle = 3;

// The shift divides by 1048576 and rounds down: 1572864 bytes, one and a half MiB, give 1.
uint32_t Mb32(uint64_t bytes) { return static_cast<uint32_t>(bytes >> 20); }
uint64_t Mb64(uint64_t bytes) { return bytes >> 20; }

}  // namespace

CVKLiveStat::CVKLiveStat() = default;

// The thread uses this object's members, and destroying a std::thread that is still joinable ends
// the process, so the join has to come first.
CVKLiveStat::~CVKLiveStat() { stop(); }

void CVKLiveStat::start() {
    std::lock_guard<std::mutex> control(controlMutex_);
    // The thread stays joinable until stop joins it, even when its loop has already ended, so a
    // restart needs a stop in between.
    if (thread_.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set before the thread exists, because run tests the flag first and would otherwise leave
        // with no cycle done.
        running_ = true;
        exitResult_ = 0;
        cycles_ = 0;
    }
    thread_ = std::thread([this] { run(); });
}

// The control lock is held through the join, so a start that arrives meanwhile waits until the old
// thread is gone. A reporter must not call this: it runs on the very thread being joined.
int CVKLiveStat::stop() {
    std::lock_guard<std::mutex> control(controlMutex_);
    if (!thread_.joinable()) return 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Cleared under the lock that the worker holds while it tests the flag. Without it the
        // wake could fall between that test and the sleep and be lost until the tick ends.
        running_ = false;
    }
    wake_.NotifyAll();
    ONAIR_LOGI("stat.stop +");
    // Joined with mutex_ released, since the worker must take that lock again to leave its wait.
    thread_.join();
    ONAIR_LOGI("stat.stop - ret:%d", exitResult_);
    return exitResult_;
}

void CVKLiveStat::installStreamReporter(Reporter reporter) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The first reporter wins until the object ends. A running thread reads the slots anew in each
    // cycle, so one installed late is called from the next cycle on.
    if (!streamReporter_) streamReporter_ = std::move(reporter);
}

void CVKLiveStat::installLocalReporter(Reporter reporter) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!localReporter_) localReporter_ = std::move(reporter);
}

void CVKLiveStat::setProcRoot(const std::string& root) {
    std::lock_guard<std::mutex> lock(mutex_);
    procRoot_ = root;
}

// Each figure is stored on its own, so a sysStatus call that runs at the same time may mix two
// reports.
void CVKLiveStat::setVendorFigures(const VKLiveMerge::MergeStreamStat& report) {
    upLoss_ = report.upLoss;
    valueB_ = report.valueB;
    appCpu_ = report.appCpu;
    sysCpu_ = report.sysCpu;
    rtt_ = report.rtt;
    valueF_ = report.valueF;
    valueG_ = report.valueG;
}

VKLIVE::SysStatus CVKLiveStat::sysStatus() const {
    VKLIVE::SysStatus status;
    status.sendLoss = upLoss_.load();
    status.vendorB = valueB_.load();
    status.systemCpu = sysCpu_.load();
    status.usedMemoryMb = static_cast<int32_t>(totalPhysMb_.load() - availPhysMb_.load());
    const float load = processorLoad_.load();
    // The fraction is cut, not rounded: 37.9 gives 37. A load of zero or below gives 0 and never
    // reaches the unsigned cast.
    status.cpuPercent = load > 0 ? static_cast<int32_t>(static_cast<uint32_t>(load)) : 0;
    status.workingSetMb = static_cast<int32_t>(static_cast<uint32_t>(workingSetMb_.load()));
    status.rtt = rtt_.load();
    status.vendorF = valueF_.load();
    status.vendorG = valueG_.load();
    return status;
}

CVKLiveStat::Figures CVKLiveStat::figures() const {
    Figures f;
    f.processorLoad = processorLoad_.load();
    f.memoryLoad = memoryLoad_.load();
    f.totalPhys = totalPhysMb_.load();
    f.availPhys = availPhysMb_.load();
    f.totalPageFile = totalPageFileMb_.load();
    f.availPageFile = availPageFileMb_.load();
    f.totalVirtual = totalVirtualMb_.load();
    f.availVirtual = availVirtualMb_.load();
    f.availExtendedVirtual = availExtendedVirtualMb_.load();
    f.workingSet = workingSetMb_.load();
    f.peakWorkingSet = peakWorkingSetMb_.load();
    f.pageFileUsage = pageFileUsageMb_.load();
    f.peakPageFileUsage = peakPageFileUsageMb_.load();
    f.privateUsage = privateUsageMb_.load();
    return f;
}

void CVKLiveStat::run() {
    std::string root;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        root = procRoot_;
    }
    std::unique_ptr<sysstat::Handle> handle;
    // Without a handle the thread still runs: the cycles are counted and the reporters called,
    // while both readings take their failure paths.
    sysstat::Handle::Open(handle, root);
    sysstat::Cpu previous;
    // This baseline lets the first cycle already give a load over the ticks before it. When it
    // fails, the first good reading becomes the baseline instead.
    bool havePrevious = handle && handle->CpuGet(&previous) == sysstat::kOk;
    ONAIR_LOGI("stat.handler thId:%u", static_cast<unsigned>(syscall(SYS_gettid)));

    int cycles = 0;
    uint64_t ticks = 0;
    std::unique_lock<std::mutex> lock(mutex_);
    while (running_) {
        // True means that the flag was cleared, not that the time passed, so a stop ends the loop
        // without one more cycle.
        if (wake_.WaitFor(lock, kTickMs, [this] { return !running_; })) break;
        // Ticks 1 and 2 leave a remainder and go back to waiting; tick 3 does the work.
        if (++ticks % kTicksPerCycle != 0) continue;
        cycles_ = ++cycles;
        // Copies let the reporters run without the lock, so they may call the install methods, and
        // a slot filled meanwhile doesn't disturb the call.
        const Reporter stream = streamReporter_;
        const Reporter local = localReporter_;
        lock.unlock();
        const uint64_t now = win::NowMs();
        // Called before the readings, so figures() still shows the previous cycle here; the local
        // reporter below sees the new ones.
        if (stream) stream(now);
        readMemory(handle.get());
        readProcessor(handle.get(), previous, havePrevious);
        if (local) local(now);
        lock.lock();
    }
    lock.unlock();
    ONAIR_LOGI("stat.handler over ret:%d", cycles);
    exitResult_ = cycles;
}

void CVKLiveStat::readMemory(sysstat::Handle* handle) {
    sysstat::Mem mem;
    const int memResult = handle != nullptr ? handle->MemGet(&mem) : sysstat::kNotFound;
    if (memResult != sysstat::kOk) {
        ONAIR_LOGE("GlobalMemoryStatusEx fail, lastErrorCode:%d", memResult);
    } else {
        // With 8 GiB in total and 2 GiB free the share is 0.25 and the load 75. A total of zero
        // counts as fully available, which gives load 0 and avoids the division.
        const double available = mem.total != 0 ? static_cast<double>(mem.actualFree) / mem.total : 1.0;
        memoryLoad_ = static_cast<uint32_t>(100.0 * (1.0 - available));
        totalPhysMb_ = Mb32(mem.total);
        availPhysMb_ = Mb32(mem.actualFree);
        // Page file figures are memory and swap together: 8192 MiB and 2048 MiB give 10240.
        totalPageFileMb_ = Mb32(mem.total + mem.swapTotal);
        availPageFileMb_ = Mb32(mem.actualFree + mem.swapFree);
    }
    sysstat::ProcMem proc;
    // Read whether or not the machine reading worked, so one failure doesn't hold back the other's
    // figures.
    const int procResult =
        handle != nullptr ? handle->ProcMemGet(static_cast<int>(getpid()), &proc) : sysstat::kNotFound;
    if (procResult != sysstat::kOk) {
        ONAIR_LOGE("GetProcessMemoryInfo fail, lastErrorCode:%d", procResult);
        return;
    }
    totalVirtualMb_ = Mb32(sysstat::kAddressSpaceBytes);
    // The minimum keeps the unsigned subtraction from wrapping; a size beyond the address space
    // leaves 0 available.
    availVirtualMb_ = Mb32(sysstat::kAddressSpaceBytes - std::min(proc.size, sysstat::kAddressSpaceBytes));
    availExtendedVirtualMb_ = 0;
    workingSetMb_ = Mb64(proc.resident);
    peakWorkingSetMb_ = Mb64(proc.peakResident);
    pageFileUsageMb_ = Mb64(proc.anon + proc.swap);
    privateUsageMb_ = Mb64(proc.anon + proc.swap);
    peakPageFileUsageMb_ = Mb64(proc.peakSize);
}

void CVKLiveStat::readProcessor(sysstat::Handle* handle, sysstat::Cpu& previous, bool& havePrevious) {
    sysstat::Cpu current;
    // A failed reading leaves the baseline alone, so the next good load covers the longer span
    // since the last good one.
    if (handle == nullptr || handle->CpuGet(&current) != sysstat::kOk) return;
    if (havePrevious) {
        sysstat::CpuPerc perc;
        if (sysstat::CpuPercCalculate(previous, current, &perc) == sysstat::kOk) {
            // The combined share is a fraction: 0.25 is stored as 25 percent.
            processorLoad_ = static_cast<float>(perc.combined * 100.0);
        }
    }
    // Moves on even when the calculation failed, so the next load is measured from this reading.
    previous = current;
    havePrevious = true;
}

}  // namespace VKLIVE_COMMON
