// The pump of GLib's default main context without WebKit: what a run dispatches and answers, the watcher thread's
// wake when a descriptor of the context becomes ready between runs, and descriptors written from several threads
// while the pump runs (also under ThreadSanitizer).
#include <glib-unix.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "browser/view/Pump.h"

namespace {

using browser::Pump;

constexpr auto kWakeLimit = std::chrono::seconds(10);

gboolean CountIdle(gpointer data) {
    ++*static_cast<int*>(data);
    return G_SOURCE_CONTINUE;
}

gboolean Never(gpointer) { return G_SOURCE_REMOVE; }

class PumpTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(pipe(fds_), 0); }
    void TearDown() override {
        for (guint id : sources_) g_source_remove(id);
        close(fds_[0]);
        close(fds_[1]);
    }
    int Wakes() {
        std::lock_guard<std::mutex> lock(mutex_);
        return wakes_;
    }
    // Waits (real time, bounded) until the watcher has woken the pump more than `seen` times.
    bool WaitWakesAbove(int seen) {
        std::unique_lock<std::mutex> lock(mutex_);
        return woken_.wait_for(lock, kWakeLimit, [&] { return wakes_ > seen; });
    }
    // Reads what the pipe holds when the context finds it readable.
    void WatchPipe() {
        sources_.push_back(g_unix_fd_add(
            fds_[0], G_IO_IN,
            [](gint fd, GIOCondition, gpointer data) -> gboolean {
                char buffer[64];
                const ssize_t n = read(fd, buffer, sizeof buffer);
                if (n > 0) static_cast<PumpTest*>(data)->bytesRead_ += static_cast<int>(n);
                return G_SOURCE_CONTINUE;
            },
            this));
    }
    void WriteByte() { ASSERT_EQ(write(fds_[1], "x", 1), 1); }

    std::mutex mutex_;
    std::condition_variable woken_;
    int wakes_ = 0;
    std::thread::id wakeThread_;
    int fds_[2] = {-1, -1};
    std::vector<guint> sources_;
    int bytesRead_ = 0;  // the test thread only (the pump's sources run there)
    // Made last and so stopped first: its watcher thread calls back into the members above.
    std::unique_ptr<Pump> pump_ = std::make_unique<Pump>([this] {
        std::lock_guard<std::mutex> lock(mutex_);
        ++wakes_;
        wakeThread_ = std::this_thread::get_id();
        woken_.notify_all();
    });
};

TEST_F(PumpTest, ARunAnswersMinusOneWithNothingDueAndTheDelayOfTheNextTimeout) {
    int dispatched = -1;
    EXPECT_EQ(pump_->Run(8, &dispatched), -1);
    EXPECT_EQ(dispatched, 0);
    sources_.push_back(g_timeout_add(60'000, &Never, nullptr));
    const int64_t delay = pump_->Run(8, &dispatched);
    EXPECT_EQ(dispatched, 0);
    EXPECT_GT(delay, 0);
    EXPECT_LE(delay, 60'000);
}

TEST_F(PumpTest, ReadySourcesRunUpToTheLimitAndTheRunAsksToComeBackAtOnce) {
    int idles = 0;
    const guint idle = g_idle_add(&CountIdle, &idles);
    int dispatched = 0;
    EXPECT_EQ(pump_->Run(5, &dispatched), 0);
    EXPECT_EQ(dispatched, 5);
    EXPECT_EQ(idles, 5) << "no more than the limit";
    g_source_remove(idle);
    EXPECT_EQ(pump_->Run(5, &dispatched), -1);
    EXPECT_EQ(dispatched, 0);
}

// The watcher polls the descriptors of the last run: one added after a run is watched from the next run on, and its
// readiness reaches the pump through the wake on the watcher's own thread.
TEST_F(PumpTest, ADescriptorReadyBetweenRunsWakesThePumpFromTheWatcherThread) {
    int dispatched = 0;
    EXPECT_EQ(pump_->Run(8, &dispatched), -1);
    WatchPipe();
    EXPECT_EQ(pump_->Run(8, &dispatched), -1);
    const int seen = Wakes();
    std::thread writer([this] { WriteByte(); });
    writer.join();
    ASSERT_TRUE(WaitWakesAbove(seen));
    {
        std::lock_guard<std::mutex> lock(mutex_);
        EXPECT_NE(wakeThread_, std::this_thread::get_id());
    }
    pump_->Run(8, &dispatched);
    EXPECT_EQ(dispatched, 1);
    EXPECT_EQ(bytesRead_, 1);
}

// Writers on several threads while the pump thread runs whenever the watcher wakes it: every byte is read, and no
// wake is lost between a run and the watcher taking its descriptors.
TEST_F(PumpTest, WritesFromSeveralThreadsAreAllDispatchedByTheWakesAlone) {
    WatchPipe();
    constexpr int kWriters = 4;
    constexpr int kBytesEach = 200;
    std::vector<std::thread> writers;
    for (int i = 0; i < kWriters; ++i) {
        writers.emplace_back([this] {
            for (int n = 0; n < kBytesEach; ++n) WriteByte();
        });
    }
    const auto end = std::chrono::steady_clock::now() + kWakeLimit;
    int dispatched = 0;
    while (bytesRead_ < kWriters * kBytesEach && std::chrono::steady_clock::now() < end) {
        const int seen = Wakes();
        // Stopped at its limit, the run asks to come back at once, as the engine does.
        if (pump_->Run(8, &dispatched) == 0) continue;
        if (bytesRead_ < kWriters * kBytesEach) WaitWakesAbove(seen);
    }
    for (std::thread& t : writers) t.join();
    EXPECT_EQ(bytesRead_, kWriters * kBytesEach);
}

}  // namespace
