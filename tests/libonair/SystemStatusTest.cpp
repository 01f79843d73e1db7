// System status over a fixed /proc folder and the real one.
#include <gtest/gtest.h>
#include <unistd.h>

#include <thread>
#include <vector>

#include "common/SystemStatus.h"
#include "support/ProcFixture.h"
#include "win/Clock.h"

using VKLIVE_COMMON::SystemStatus;

namespace {

// Checks CPU, memory and process figures from SystemStatus, first over a fixture folder whose
// files the tests rewrite between calls, then over the system's /proc from several threads. The
// call counters in sysstat::test tell a fresh read from a cached answer, so they are reset just
// before the step they measure.
TEST(SystemStatusTest, SystemCpuFirstSinceBootThenBetweenSamples) {
    vktest::ProcFixture proc;
    proc.Stat("100 20 30 800 50 0 0 0", 4);
    SystemStatus status(proc.root);
    // The first call has no earlier sample and uses the totals: 100 + 20 + 30 + 50 busy out of
    // 1000 is 20%. The 50 of iowait counts as busy.
    EXPECT_FLOAT_EQ(status.getSystemCpuPercent(), 20.0f);
    proc.Stat("150 20 80 1000 50 10 0 0", 4);
    // The differences are user 50, system 50, idle 200 and irq 10, which makes 310. Irq time
    // counts in the total but not as busy, hence 100 / 310.
    EXPECT_FLOAT_EQ(status.getSystemCpuPercent(), static_cast<float>(100.0 / 310.0) * 100.0f);
    EXPECT_EQ(status.getCpuCount(), 4);
}

TEST(SystemStatusTest, AbsentPidGivesZeroAfterExactlyOneReread) {
    vktest::ProcFixture proc;
    proc.Stat("1 1 1 1 1 1 1 1");
    proc.Process(42, 0, 0, 64);
    SystemStatus status(proc.root);
    ASSERT_TRUE(status.openProcessList());
    sysstat::test::ResetCalls();
    EXPECT_EQ(status.getProcessCpuPercent(4242), 0.0f);
    EXPECT_EQ(sysstat::test::GetCalls().procList, 1);
    auto s = status.getProcessStatus(4242);
    EXPECT_EQ(s.listReread, 1);
    EXPECT_EQ(s.memory, 0u);
    EXPECT_FALSE(status.processExists(4242));

    // A process that appears later is found by the re-read.
    proc.Process(43, 0, 0, 128);
    sysstat::test::ResetCalls();
    EXPECT_EQ(status.getProcessMemory(43), 128u * 1024);
    EXPECT_EQ(sysstat::test::GetCalls().procList, 1);
    sysstat::test::ResetCalls();
    EXPECT_EQ(status.getProcessMemory(42), 64u * 1024);
    EXPECT_EQ(sysstat::test::GetCalls().procList, 0);  // cached list
}

TEST(SystemStatusTest, TotalMemoryIsReadOnce) {
    vktest::ProcFixture proc;
    proc.Stat("1 1 1 1 1 1 1 1");
    proc.Meminfo(16000, 4000);
    SystemStatus status(proc.root);
    sysstat::test::ResetCalls();
    EXPECT_EQ(status.getTotalMemory(), 16000u * 1024);
    // The total stays at its first value although the file has changed, while getMemoryInfo()
    // below reads the file again.
    proc.Meminfo(32000, 4000);
    EXPECT_EQ(status.getTotalMemory(), 16000u * 1024);
    EXPECT_EQ(sysstat::test::GetCalls().memGet, 1);
    auto info = status.getMemoryInfo();
    EXPECT_EQ(info.total, 32000u * 1024);
    EXPECT_EQ(info.actualFree, 4000u * 1024);
    EXPECT_EQ(info.actualUsed, 28000u * 1024);
}

TEST(SystemStatusTest, FailuresAnswerZero) {
    SystemStatus status("/nonexistent-proc");
    EXPECT_EQ(status.getSystemCpuPercent(), 0.0f);
    // The count falls back to 1, not 0, so a caller can divide by it.
    EXPECT_EQ(status.getCpuCount(), 1);
    EXPECT_EQ(status.getTotalMemory(), 0u);
    EXPECT_EQ(status.getProcessMemory(1), 0u);
}

TEST(SystemStatusTest, ThisProcessFromTheRealProcAndConcurrentCalls) {
    ASSERT_NE(SystemStatus::instance, nullptr);
    SystemStatus& status = *SystemStatus::instance;
    // Pid 0 stands for the calling process.
    EXPECT_GT(status.getProcessMemory(0), 0u);
    EXPECT_TRUE(status.processExists(static_cast<int>(getpid())));
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&status] {
            for (int i = 0; i < 30; ++i) {
                // The threads share one previous sample, and the percentage must stay within range
                // however their calls interleave.
                float cpu = status.getSystemCpuPercent();
                EXPECT_GE(cpu, 0.0f);
                EXPECT_LE(cpu, 100.0f);
                EXPECT_GE(status.getProcessCpuPercent(0), 0.0f);
                EXPECT_GT(status.getProcessMemory(0), 0u);
            }
        });
    for (auto& t : threads) t.join();
}

}  // namespace
