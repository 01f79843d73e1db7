// The /proc reader that stands in for SIGAR, against fixed files and the real /proc.
#include <gtest/gtest.h>
#include <unistd.h>

#include "support/ProcFixture.h"
#include "sysstat/SysStat.h"
#include "win/Clock.h"

namespace {

using sysstat::Handle;

// Each Stat call replaces the counters in the fixture's stat file, so one open handle takes two
// samples and the share is worked out from their difference.
TEST(SysStatTest, CpuSamplesAndCombinedShare) {
    vktest::ProcFixture proc;
    proc.Stat("100 20 30 800 50 0 0 0", 4);
    std::unique_ptr<Handle> h;
    ASSERT_EQ(Handle::Open(h, proc.root), sysstat::kOk);
    sysstat::Cpu first;
    ASSERT_EQ(h->CpuGet(&first), sysstat::kOk);
    EXPECT_EQ(first.total, 1000u);
    // The columns now add up to 1310, so 310 ticks passed: 50 user, 50 system, 200 idle and 10 in
    // the sixth column. Those 10 enlarge the total but not the combined share.
    proc.Stat("150 20 80 1000 50 10 0 0", 4);
    sysstat::Cpu second;
    ASSERT_EQ(h->CpuGet(&second), sysstat::kOk);
    sysstat::CpuPerc perc;
    ASSERT_EQ(sysstat::CpuPercCalculate(first, second, &perc), sysstat::kOk);
    EXPECT_DOUBLE_EQ(perc.combined, 100.0 / 310.0);  // (50 user + 50 system) over 310 ticks
    sysstat::CpuPerc sinceBoot;
    // An empty first sample makes the difference equal to the counters themselves. The fifth
    // column counts as busy here: (100 + 20 + 30 + 50) / 1000 = 0.2.
    sysstat::CpuPercCalculate(sysstat::Cpu{}, first, &sinceBoot);
    EXPECT_DOUBLE_EQ(sinceBoot.combined, 0.2);
    int count = 0;
    ASSERT_EQ(h->CpuListCount(&count), sysstat::kOk);
    EXPECT_EQ(count, 4);
}

TEST(SysStatTest, ProcessesMemoryAndFailures) {
    vktest::ProcFixture proc;
    proc.Stat("1 1 1 1 1 1 1 1");
    proc.Meminfo(8000, 3000);
    proc.Process(42, 100, 50, 1234);
    proc.Process(7, 0, 0, 1);
    // An entry whose name is not a number must not turn up in the process list.
    proc.Write("self/stat", "x");
    std::unique_ptr<Handle> h;
    ASSERT_EQ(Handle::Open(h, proc.root), sysstat::kOk);
    std::vector<int> pids;
    ASSERT_EQ(h->ProcList(&pids), sysstat::kOk);
    // Ascending order is part of the result: 42 was written before 7.
    EXPECT_EQ(pids, (std::vector<int>{7, 42}));
    EXPECT_EQ(h->ProcState(42), sysstat::kOk);
    EXPECT_EQ(h->ProcState(43), sysstat::kNotFound);
    sysstat::ProcMem mem;
    ASSERT_EQ(h->ProcMemGet(42, &mem), sysstat::kOk);
    EXPECT_EQ(mem.resident, 1234u * 1024);
    sysstat::ProcCpu times;
    ASSERT_EQ(h->ProcTime(42, &times), sysstat::kOk);
    long hz = sysconf(_SC_CLK_TCK);
    // User and system ticks are summed before conversion, so at 100 ticks a second 150 ticks give
    // 1500 ms.
    EXPECT_EQ(times.totalMs, 150u * 1000 / static_cast<uint64_t>(hz));
    sysstat::Mem m;
    ASSERT_EQ(h->MemGet(&m), sysstat::kOk);
    EXPECT_EQ(m.total, 8000u * 1024);
    EXPECT_EQ(m.actualFree, 3000u * 1024);
    EXPECT_EQ(m.actualUsed, 5000u * 1024);
    EXPECT_EQ(h->MemGet(nullptr), sysstat::kBadArgument);

    std::unique_ptr<Handle> none;
    EXPECT_EQ(Handle::Open(none, proc.root + "/missing"), sysstat::kNotFound);
    // The handle is already open and has read good data, so the error shows that MemGet reads the
    // file again on each call.
    proc.Write("meminfo", "garbage");
    EXPECT_EQ(h->MemGet(&m), sysstat::kBadData);
}

TEST(SysStatTest, SwapAndProcessPeaksReadWhereTheLinesExist) {
    vktest::ProcFixture proc;
    proc.Stat("1 1 1 1 1 1 1 1");
    proc.Write("meminfo", "MemTotal: 8000 kB\nMemAvailable: 3000 kB\nSwapTotal: 2000 kB\nSwapFree: 500 kB\n");
    proc.Write("42/status",
               "Name:\tx\nVmPeak:\t900 kB\nVmSize:\t800 kB\nVmHWM:\t70 kB\nVmRSS:\t60 kB\n"
               "RssAnon:\t40 kB\nVmSwap:\t5 kB\n");
    // Only the resident line exists for this process, and the query must still succeed.
    proc.Write("43/status", "VmRSS:\t60 kB\n");
    std::unique_ptr<Handle> h;
    ASSERT_EQ(Handle::Open(h, proc.root), sysstat::kOk);
    sysstat::Mem m;
    ASSERT_EQ(h->MemGet(&m), sysstat::kOk);
    EXPECT_EQ(m.swapTotal, 2000u * 1024);
    EXPECT_EQ(m.swapFree, 500u * 1024);
    sysstat::ProcMem mem;
    ASSERT_EQ(h->ProcMemGet(42, &mem), sysstat::kOk);
    EXPECT_EQ(mem.resident, 60u * 1024);
    EXPECT_EQ(mem.peakResident, 70u * 1024);
    EXPECT_EQ(mem.size, 800u * 1024);
    EXPECT_EQ(mem.peakSize, 900u * 1024);
    EXPECT_EQ(mem.anon, 40u * 1024);
    EXPECT_EQ(mem.swap, 5u * 1024);
    // The struct still holds 70 kB and 5 kB from process 42, so the zeros below show that absent
    // lines reset their fields.
    ASSERT_EQ(h->ProcMemGet(43, &mem), sysstat::kOk);
    EXPECT_EQ(mem.peakResident, 0u);
    EXPECT_EQ(mem.swap, 0u);
}

TEST(SysStatTest, ProcessCpuPercentIsSinceThePreviousQuery) {
    // Manual time makes the interval between the two queries exactly 2000 ms, which the exact
    // comparison at the end needs.
    win::ScopedManualClock clock;
    vktest::ProcFixture proc;
    proc.Stat("1 1 1 1 1 1 1 1");
    long hz = sysconf(_SC_CLK_TCK);
    proc.Process(9, 0, 0, 1);
    std::unique_ptr<Handle> h;
    ASSERT_EQ(Handle::Open(h, proc.root), sysstat::kOk);
    sysstat::ProcCpu cpu;
    // This query must come before the clock moves: it leaves the sample that the next one is
    // measured against.
    ASSERT_EQ(h->ProcCpuGet(9, &cpu), sysstat::kOk);
    EXPECT_EQ(cpu.percent, 0.0);
    clock->Advance(2000);
    proc.Process(9, static_cast<unsigned>(hz), 0, 1);  // one second of CPU in two seconds
    ASSERT_EQ(h->ProcCpuGet(9, &cpu), sysstat::kOk);
    // Despite its name the value is a fraction: 1000 ms of CPU over 2000 ms is 0.5.
    EXPECT_DOUBLE_EQ(cpu.percent, 0.5);
}

TEST(SysStatTest, RealProcHasThisProcess) {
    std::unique_ptr<Handle> h;
    ASSERT_EQ(Handle::Open(h), sysstat::kOk);
    std::vector<int> pids;
    ASSERT_EQ(h->ProcList(&pids), sysstat::kOk);
    // The binary search relies on ProcList returning the ids sorted.
    EXPECT_TRUE(std::binary_search(pids.begin(), pids.end(), static_cast<int>(getpid())));
    sysstat::ProcMem mem;
    ASSERT_EQ(h->ProcMemGet(getpid(), &mem), sysstat::kOk);
    EXPECT_GT(mem.resident, 0u);
    sysstat::Mem m;
    ASSERT_EQ(h->MemGet(&m), sysstat::kOk);
    EXPECT_GT(m.total, 0u);
}

}  // namespace
