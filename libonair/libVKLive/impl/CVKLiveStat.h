// The room engine's statistics worker: the figures of the machine and the process (memory and processor load from
// the system layer, send loss, system load and latency from the media vendor's reports) and the stat thread, which
// ticks every 1000 ms on the clock layer and on every third tick runs a work cycle: the stream reporter, a memory
// and processor reading, the local reporter.
//
// The stat thread is one joinable thread: start while it runs does nothing; stop clears the running flag, wakes the
// tick's wait at once, joins the thread and answers its number of work cycles (0 when none runs); destruction stops
// it. A failed reading keeps the previous figures and logs its line.
//
// Threads: any thread. start and stop are serialised with each other. Every figure is an atomic; the reporter slots
// sit under the worker's lock and run on the stat thread without it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "libVKLive/VKLiveTypes.h"
#include "liveMerge/proxy/MergeTypes.h"
#include "win/Clock.h"

namespace sysstat {
class Handle;
struct Cpu;
}  // namespace sysstat

namespace VKLIVE_COMMON {

class CVKLiveStat {
public:
    // A reporter of a work cycle, called with the clock layer's time of the cycle.
    using Reporter = std::function<void(uint64_t nowMs)>;

    CVKLiveStat();
    ~CVKLiveStat();
    CVKLiveStat(const CVKLiveStat&) = delete;
    CVKLiveStat& operator=(const CVKLiveStat&) = delete;

    void start();
    int stop();
    bool running() const { return running_.load(); }

    // Fills the slot when it is empty; a filled slot stays.
    void installStreamReporter(Reporter reporter);
    void installLocalReporter(Reporter reporter);

    // The seven vendor figures of a statistics report.
    void setVendorFigures(const VKLiveMerge::MergeStreamStat& report);
    // The figures in the SysStatus order.
    VKLIVE::SysStatus sysStatus() const;

    // Every memory figure of the last good readings, in MiB, and the processor load in percent.
    struct Figures {
        float processorLoad = 0;
        uint32_t memoryLoad = 0;
        uint32_t totalPhys = 0, availPhys = 0, totalPageFile = 0, availPageFile = 0;
        uint32_t totalVirtual = 0, availVirtual = 0, availExtendedVirtual = 0;
        uint64_t workingSet = 0, peakWorkingSet = 0, pageFileUsage = 0, peakPageFileUsage = 0, privateUsage = 0;
    };
    Figures figures() const;

    // The /proc folder the readings come from ("/proc" when empty); read when the thread starts.
    void setProcRoot(const std::string& root);
    // Work cycles run by the current thread so far.
    int cycles() const { return cycles_.load(); }

private:
    void run();
    // One memory reading (machine, then process); a failure keeps the previous values.
    void readMemory(sysstat::Handle* handle);
    // The processor load since the previous reading.
    void readProcessor(sysstat::Handle* handle, sysstat::Cpu& previous, bool& havePrevious);

    std::mutex controlMutex_;  // serialises start and stop
    std::mutex mutex_;         // the running flag's wait, the slots and the root
    win::TimedCondition wake_;
    std::atomic<bool> running_{false};
    std::thread thread_;
    int exitResult_ = 0;  // written by the thread before it ends; read after the join
    std::atomic<int> cycles_{0};
    Reporter streamReporter_;
    Reporter localReporter_;
    std::string procRoot_;

    std::atomic<float> processorLoad_{0};
    std::atomic<uint32_t> memoryLoad_{0};
    std::atomic<uint32_t> totalPhysMb_{0}, availPhysMb_{0}, totalPageFileMb_{0}, availPageFileMb_{0};
    std::atomic<uint32_t> totalVirtualMb_{0}, availVirtualMb_{0}, availExtendedVirtualMb_{0};
    std::atomic<uint64_t> workingSetMb_{0}, peakWorkingSetMb_{0}, pageFileUsageMb_{0}, peakPageFileUsageMb_{0};
    std::atomic<uint64_t> privateUsageMb_{0};

    std::atomic<int32_t> upLoss_{0}, valueB_{0}, sysCpu_{0}, appCpu_{0}, rtt_{0}, valueF_{0}, valueG_{0};
};

}  // namespace VKLIVE_COMMON
