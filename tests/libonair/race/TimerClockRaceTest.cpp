// The media library's millisecond clock on the real clock: threads that use it first at the same moment share one
// origin (the manual clock's own lock would hide a racy set-up from ThreadSanitizer, so this runs on the real one).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "common/TimerClock.h"

namespace {

TEST(TimerClockRaceTest, NowMsFromManyThreadsAtFirstUseSharesOneOrigin) {
    // Each test runs in a process of its own: these calls are the clock's first use.
    constexpr size_t kThreads = 8;
    std::vector<unsigned int> seen(kThreads);
    std::atomic<size_t> ready{0};
    std::atomic<bool> go{false};
    const auto started = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    for (size_t i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            ++ready;
            while (!go.load()) std::this_thread::yield();
            seen[i] = Timer::nowMs();
        });
    }
    while (ready.load() < kThreads) std::this_thread::yield();
    go = true;
    for (auto& t : threads) t.join();
    const unsigned int later = Timer::nowMs();
    const auto elapsedMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
    // One origin: no value lies after the later reading, and all of them lie within the time that passed.
    for (size_t i = 0; i < kThreads; ++i) {
        EXPECT_LE(seen[i], later) << i;
        EXPECT_LE(static_cast<long long>(later - seen[i]), elapsedMs + 1) << i;
    }
    EXPECT_LE(static_cast<long long>(*std::max_element(seen.begin(), seen.end())), elapsedMs + 1);
}

}  // namespace
