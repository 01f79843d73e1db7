// Frame pacing of a private context on the clock layer: the frame-timing entries and the intervals they cover.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "common/VideoFrameOutput.h"
#include "win/Clock.h"

namespace {

// Paces frames on a manual clock, at 50 ms each, with a core that is filled in by hand and never
// started. A sleep moves the caller's time on by whole intervals and queues one timing entry that
// tells how many it covered. Where a sleep has to block, it runs on a second thread while the test
// moves the clock or clears the run flag.
constexpr uint64_t kIntervalNs = 50'000'000;

TEST(VideoSleep, SleepsToTheNextFrameAndLeavesOneEntry) {
    win::ScopedManualClock clock(0);
    obs_func::CoreData core;
    core.video_run = true;
    uint64_t time = obs_func::EngineTimeNs();
    std::atomic<bool> slept{false};
    std::thread pacer([&] { slept = obs_func::video_sleep(&core, &time, kIntervalNs); });
    ASSERT_TRUE(clock->WaitForBlocked(1));
    clock->Advance(49);
    EXPECT_FALSE(slept.load());
    clock->Advance(1);
    // The join comes before time is read, because the pacer's thread writes to it.
    pacer.join();
    EXPECT_TRUE(slept.load());
    EXPECT_EQ(time, kIntervalNs);
    obs_func::obs_vframe_info info;
    ASSERT_TRUE(obs_func::video_frame_timing_pop(&core, &info));
    EXPECT_EQ(info.timestamp, 0u);
    EXPECT_EQ(info.count, 1);
    // One sleep queues one entry, and the pop above took it.
    EXPECT_FALSE(obs_func::video_frame_timing_pop(&core, &info));
}

TEST(VideoSleep, ALateCallCountsEveryIntervalThatPassed) {
    win::ScopedManualClock clock(0);
    obs_func::CoreData core;
    core.video_run = true;
    uint64_t time = 0;
    clock->Advance(170);
    ASSERT_TRUE(obs_func::video_sleep(&core, &time, kIntervalNs));
    // 170 ms holds three whole intervals, so time moves to 150 ms and not to 170, which keeps
    // later frames on the 50 ms grid.
    EXPECT_EQ(time, 3 * kIntervalNs);
    obs_func::obs_vframe_info info;
    ASSERT_TRUE(obs_func::video_frame_timing_pop(&core, &info));
    EXPECT_EQ(info.count, 3);
    EXPECT_EQ(core.ticks_since_write, 3) << "the next write covers them";
}

TEST(VideoSleep, ClearingTheRunFlagEndsTheSleepAtOnce) {
    win::ScopedManualClock clock(0);
    obs_func::CoreData core;
    core.video_run = true;
    uint64_t time = 0;
    std::atomic<int> result{-1};
    std::thread pacer([&] { result = obs_func::video_sleep(&core, &time, kIntervalNs) ? 1 : 0; });
    ASSERT_TRUE(clock->WaitForBlocked(1));
    // The flag is cleared before the wake; a sleeper woken first could still see it set and go
    // back to sleep.
    core.video_run = false;
    obs_func::video_sleep_wake(&core);
    pacer.join();
    EXPECT_EQ(result.load(), 0);
    EXPECT_FALSE(obs_func::video_frame_timing_pop(&core, nullptr));
    // With the flag down the call returns at once; nothing here would advance the clock to end a
    // real sleep.
    EXPECT_FALSE(obs_func::video_sleep(&core, &time, kIntervalNs));
}

TEST(VideoOutputData, WritesNeedTheContextsOutputAndAnI420Frame) {
    obs_func::CoreData core;
    uint8_t pixels[64 * 4] = {};
    EXPECT_FALSE(obs_func::output_video_data_2(&core, pixels, 8, 8, 1, {}));
    EXPECT_FALSE(obs_func::output_video_data_2(&core, pixels, 8, 8, 4, {}));
    obs_func::obs_media_frame frame;
    frame.data = pixels;
    frame.linesize = 32;
    frame.width = 8;
    frame.height = 8;
    frame.format = 6;
    EXPECT_FALSE(obs_func::output_video_data_1(&core, frame, {}));
}

}  // namespace
