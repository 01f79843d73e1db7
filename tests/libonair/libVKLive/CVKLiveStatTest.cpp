// The room engine's statistics on the manual clock: the stat thread's ticks and work cycles, the reporters and
// callbacks, the figures of a fixed /proc folder and of the vendor's reports, the throttled stream-statistics line,
// and start, stop and destruction.
#include <gtest/gtest.h>
#include <unistd.h>

#include <mutex>
#include <string>
#include <vector>

#include "libonair/LogCapture.h"
#include "libonair/libVKLive/RoomEngineTestSupport.h"
#include "support/ProcFixture.h"
#include "win/Clock.h"

namespace {

using onair_test::LogCapture;
using onair_test::RoomEngineTest;

// Runs the engine's statistics thread under a manual clock, so a test decides when a tick happens
// and can state exact cycle counts. A test installs the clock, starts the thread directly or by
// finishing vendor init, and steps it with Tick. Results are read from the figures, the status
// calls, the log or the calls recorded here. The record is global because the callbacks are plain
// functions without a context argument, and a mutex guards it because the thread writes while the
// test reads.
std::mutex g_mutex;
std::vector<std::string> g_calls;
std::vector<VKLIVE::SysStatus> g_statuses;

void Record(const std::string& call) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_calls.push_back(call);
}
// Returns a copy made under the lock, so the caller can compare it while the thread goes on
// recording.
std::vector<std::string> Calls() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_calls;
}
void LocalA(VKLIVE::SysStatus) { Record("localA"); }
// Record takes and releases the mutex before the lock below is taken; calling it with the lock
// held would deadlock, as std::mutex is not recursive.
void LocalB(VKLIVE::SysStatus status) {
    Record("localB");
    std::lock_guard<std::mutex> lock(g_mutex);
    g_statuses.push_back(status);
}
void Streams(const VKLIVE::StreamStat*, int count) { Record("streams:" + std::to_string(count)); }

class CVKLiveStatTest : public RoomEngineTest {
protected:
    void SetUp() override {
        {
            // The inner scope frees the mutex before the base SetUp runs, so a callback fired
            // during setup could still record.
            std::lock_guard<std::mutex> lock(g_mutex);
            g_calls.clear();
            g_statuses.clear();
        }
        RoomEngineTest::SetUp();
    }
    void TearDown() override {
        RoomEngineTest::TearDown();  // stops the thread before the clock goes
        clock.reset();
    }
    VKLIVE_COMMON::CVKLiveStat& stat() { return CVKLiveTestAccess::Stat(*engine); }
    // Starts 100,000 seconds ahead of the real time. It has to run before the thread starts, so
    // that the thread's waits are on the manual clock, and before Tick, which uses the pointer
    // unchecked.
    void InstallClock() { clock = std::make_unique<win::ScopedManualClock>(win::NowMs() + 100'000'000); }
    // Lets the stat thread through one tick and waits until it waits for the next.
    void Tick() {
        // Advancing before the thread waits could let the step pass unnoticed. The second wait
        // below makes sure that the work of this tick is finished before the test reads results.
        ASSERT_TRUE((*clock)->WaitForBlocked(1));
        (*clock)->Advance(1000);
        ASSERT_TRUE((*clock)->WaitForBlocked(1));
    }
    std::unique_ptr<win::ScopedManualClock> clock;
};

TEST_F(CVKLiveStatTest, WorkCyclesRunOnEveryThirdTickAndReportToTheLatestCallback) {
    InstallClock();
    // Three settings in a row, one of them null, show that the last one replaces the others;
    // LocalA must not appear in the record.
    live().setLocalStatCallback(&LocalA);
    live().setLocalStatCallback(nullptr);
    live().setLocalStatCallback(&LocalB);
    live().setStreamStatCallback(&Streams);  // no links: never called
    CVKLiveTestAccess::FinishVendorInit(*engine, 0);
    ASSERT_TRUE(stat().running());
    std::vector<int> cycles;
    for (int tick = 1; tick <= 9; ++tick) {
        Tick();
        cycles.push_back(stat().cycles());
    }
    // The count rises on ticks 3, 6 and 9, which gives three cycles and three calls of the
    // callback.
    EXPECT_EQ((std::vector<int>{0, 0, 1, 1, 1, 2, 2, 2, 3}), cycles);
    EXPECT_EQ((std::vector<std::string>{"localB", "localB", "localB"}), Calls());
    LogCapture log;
    // stop returns the number of finished cycles, and the same 3 appears in both log lines.
    EXPECT_EQ(3, stat().stop());
    EXPECT_TRUE(log.Contains("stat.handler over ret:3"));
    EXPECT_TRUE(log.Contains("stat.stop - ret:3"));
    EXPECT_FALSE(stat().running());
}

TEST_F(CVKLiveStatTest, WithoutCallbacksACycleOnlyReadsTheFiguresOfTheSystemLayer) {
    vktest::ProcFixture proc;
    // The folder must be filled and set as root before start, because the thread takes its first
    // processor reading straight away and the load is the difference from it.
    proc.Stat("100 0 100 800 0 0 0 0");
    proc.Write("meminfo",
               "MemTotal: 8000000 kB\nMemAvailable: 2000000 kB\nSwapTotal: 1048576 kB\nSwapFree: 524288 kB\n");
    proc.Write(std::to_string(getpid()) + "/status",
               "VmPeak:\t2097152 kB\nVmSize:\t1048576 kB\nVmHWM:\t307200 kB\nVmRSS:\t204800 kB\n"
               "RssAnon:\t102400 kB\nVmSwap:\t51200 kB\n");
    InstallClock();
    stat().setProcRoot(proc.root);
    stat().start();
    ASSERT_TRUE((*clock)->WaitForBlocked(1));  // the first processor reading is taken
    proc.Stat("200 0 200 1400 0 0 0 0");       // 200 busy ticks of 800
    Tick();
    Tick();
    Tick();
    EXPECT_TRUE(Calls().empty());
    const VKLIVE_COMMON::CVKLiveStat::Figures f = stat().figures();
    // The totals go from 1000 to 1800 ticks and idle time from 800 to 1400, so 200 of 800 were
    // busy: 25 percent.
    EXPECT_FLOAT_EQ(25.0f, f.processorLoad);
    EXPECT_EQ(75u, f.memoryLoad);
    // Figures are whole megabytes cut down from kB: 8000000 / 1024 is 7812.5 and becomes 7812. The
    // page file adds swap before the division, so (8000000 + 1048576) / 1024 gives 8836.
    EXPECT_EQ(7812u, f.totalPhys);
    EXPECT_EQ(1953u, f.availPhys);
    EXPECT_EQ(8836u, f.totalPageFile);
    EXPECT_EQ(2465u, f.availPageFile);
    EXPECT_EQ(134217728u, f.totalVirtual);
    // The address space in use is VmSize, 1048576 kB or 1024 MB.
    EXPECT_EQ(134217728u - 1024u, f.availVirtual);
    EXPECT_EQ(0u, f.availExtendedVirtual);
    EXPECT_EQ(200u, f.workingSet);
    EXPECT_EQ(300u, f.peakWorkingSet);
    // Anonymous memory plus swap: (102400 + 51200) / 1024 = 150.
    EXPECT_EQ(150u, f.pageFileUsage);
    EXPECT_EQ(150u, f.privateUsage);
    EXPECT_EQ(2048u, f.peakPageFileUsage);
    VKLIVE::SysStatus status;
    live().getSysStatus(&status);
    EXPECT_EQ(7812 - 1953, status.usedMemoryMb);
    EXPECT_EQ(25, status.cpuPercent);
    EXPECT_EQ(200, status.workingSetMb);

    // A failed reading keeps the figures and logs its lines.
    proc.Write("meminfo", "garbage");
    proc.Write(std::to_string(getpid()) + "/status", "garbage");
    LogCapture log;
    Tick();
    Tick();
    Tick();
    // 22 is EINVAL on Linux, here the result of text that cannot be parsed. The figures of the
    // last good cycle stay in place.
    EXPECT_TRUE(log.Contains("GlobalMemoryStatusEx fail, lastErrorCode:22"));
    EXPECT_TRUE(log.Contains("GetProcessMemoryInfo fail, lastErrorCode:22"));
    EXPECT_EQ(7812u, stat().figures().totalPhys);
    EXPECT_EQ(200u, stat().figures().workingSet);
}

TEST_F(CVKLiveStatTest, VendorReportsFillTheSystemStatus) {
    VKLIVE::SysStatus status;
    // Preset to a value other than 0, so the loop proves that the call writes zeros before a
    // report has come.
    status.sendLoss = 99;
    EXPECT_EQ(0, live().getSysStatus(&status));
    for (int32_t value :
         {status.sendLoss, status.vendorB, status.systemCpu, status.rtt, status.vendorF, status.vendorG}) {
        EXPECT_EQ(0, value);
    }
    VKLiveMerge::MergeStreamStat report;
    report.upLoss = 3;
    report.valueB = 4;
    report.appCpu = 12;
    report.sysCpu = 35;
    report.rtt = 80;
    report.valueF = 6;
    report.valueG = 7;
    OnVendorThread([&] { engine->onStreamStat(&report); });
    // The result changes from 0 to 7, a number that the report carries in valueG alone.
    EXPECT_EQ(7, live().getSysStatus(&status));
    EXPECT_EQ(3, status.sendLoss);
    EXPECT_EQ(4, status.vendorB);
    // The system figure has to come from sysCpu, 35, and not from appCpu, 12.
    EXPECT_EQ(35, status.systemCpu);
    EXPECT_EQ(80, status.rtt);
    EXPECT_EQ(6, status.vendorF);
    EXPECT_EQ(7, status.vendorG);
}

TEST_F(CVKLiveStatTest, StreamStatisticsFillNothingForAnEmptyNameAndLogAtMostOncePerTenSeconds) {
    InstallClock();
    LogCapture log;
    VKLIVE::StreamStat stat;
    // The 77 acts as a marker: it must survive an empty and a null name, and it even shows up in
    // the line logged for the unknown stream.
    stat.qos = 77;
    live().getStreamStat("", &stat);
    live().getStreamStat(nullptr, &stat);
    EXPECT_EQ(77, stat.qos);
    EXPECT_EQ(0u, log.Count("getStreamStat"));
    live().getStreamStat("nobody", &stat);
    EXPECT_EQ(1u, log.Count("getStreamStat sId:nobody stat Qos:77 v:0kbps/0 WxH:0x0 a:0kbps/0"));
    (*clock)->Advance(10'000);
    live().getStreamStat("nobody", &stat);
    // Exactly 10,000 ms after the first line the count is still 1; the limit has to be exceeded.
    EXPECT_EQ(1u, log.Count("getStreamStat sId:nobody"));
    (*clock)->Advance(1'000);
    live().getStreamStat("nobody", &stat);
    // At 11,000 ms the second line is written.
    EXPECT_EQ(2u, log.Count("getStreamStat sId:nobody"));
}

TEST_F(CVKLiveStatTest, StartStopAndDestructionKeepOneJoinableThread) {
    InstallClock();
    LogCapture log;
    stat().start();
    stat().start();
    // Nothing advances the manual clock here, so stop has to wake the waiting thread itself, or
    // the join would hang. No cycle has finished, hence 0, and a second stop without a thread
    // returns 0 as well.
    EXPECT_EQ(0, stat().stop());
    EXPECT_EQ(0, stat().stop());
    // Two starts in a row leave a single handler line, so the second one did not create another
    // thread.
    EXPECT_EQ(1u, log.Count("stat.handler thId:"));
    stat().start();
    // Makes sure that the restarted thread is inside its wait when the engine is destroyed.
    ASSERT_TRUE((*clock)->WaitForBlocked(1));
    engine.reset();  // joins the running thread
    // One line from the stopped thread and one from the thread ended by the destruction.
    EXPECT_EQ(2u, log.Count("stat.handler over ret:0"));
    EXPECT_TRUE(log.Contains("sdk:uninitEx exit:0"));
}

}  // namespace
