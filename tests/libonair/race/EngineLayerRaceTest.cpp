// The engine layer's shared state under threads: a source's frame slot and capture-callback list while synthetic
// kinds send from their own threads, and the side tables written from several threads (label race).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "common/CoreContext.h"
#include "common/EngineFormats.h"
#include "common/ModuleTable.h"
#include "common/ObsExt.h"
#include "common/TestPatternSource.h"
#include "common/ToneSource.h"
#include "libonair/EngineTestSupport.h"
#include "win/Clock.h"

namespace {

using obs_func::obs_source_info;
using obs_func::obs_source_t;

// Each test puts two or more threads on one piece of engine state and then checks a count. The
// first two install a synthetic source under a manual clock, so that its sending thread moves only
// when the test advances time, while the main thread works on that source's frame slot or callback
// list. The last test needs no source and has its threads write to the video side table.
class EngineLayerRaceTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(context_.startup("zh-CN", nullptr), nullptr); }

    // The id must already be installed in the module table, since the row is copied from there and
    // registered before the source is created. The lookup uses EXPECT because gtest's fatal ASSERT
    // cannot be used in a function that returns a value.
    obs_source_t* Make(const std::string& id) {
        obs_source_info row{};
        EXPECT_TRUE(obs_func::ModuleTable::Source(id, &row));
        row.id = id.c_str();
        context_.registerSource(&row, sizeof(row));
        return context_.createSource(id.c_str(), "source", nullptr, nullptr);
    }

    onair_test::ModuleRows rows_;
    onair_test::ScratchProfile profile_;
    // Declared last, so it is built after the profile it takes and destroyed before the profile
    // and the rows.
    obs_func::CoreContext context_{profile_};
};

TEST_F(EngineLayerRaceTest, TheFrameSlotIsReadWhileThePatternSends) {
    // Must exist before the source is made, and the source is released while it is still in scope.
    win::ScopedManualClock clock;
    obs_func::TestPatternSource::Install(rows_.Add("pattern"), obs_func::TestPatternSource::Role::Camera);
    obs_func::TestPatternSource::SetFormat({32, 16, 100, obs_func::kEngineFormatYUY2});
    const uint64_t before = obs_func::TestPatternSource::FramesDelivered();
    obs_source_t* source = Make("pattern");
    // Time may only move once the sender is waiting on the clock; an earlier advance could be
    // missed and the exact count below would fail.
    ASSERT_TRUE(clock->WaitForBlocked(1));
    std::atomic<bool> done{false};
    std::thread advancer([&] {
        for (int i = 0; i < 50; ++i) {  // each frame is sent before time moves on
            clock->Advance(10);
            clock->WaitForBlocked(1);
        }
        done = true;
    });
    uint32_t seen = 0;
    while (!done) {
        std::lock_guard<std::mutex> lock(source->async_mutex);
        // Reads both the frame's size and its first data byte, under the mutex that guards the
        // slot.
        if (source->async_has_frame) seen = source->async_frame.width + source->async_frame.data[0][0];
    }
    advancer.join();
    ASSERT_TRUE(clock->WaitForBlocked(1));
    // Fifty advances of 10 give one frame each, so the total rises by exactly 50, however often
    // the reader held the lock.
    EXPECT_EQ(obs_func::TestPatternSource::FramesDelivered(), before + 50);
    (void)seen;
    context_.releaseSource(source);
}

void CountBlock(void* param, obs_source_t*, const struct obs_source_audio*, bool) {
    static_cast<std::atomic<int>*>(param)->fetch_add(1);
}

TEST_F(EngineLayerRaceTest, CaptureCallbacksComeAndGoWhileTheToneSignals) {
    win::ScopedManualClock clock;
    obs_func::ToneSource::Install(rows_.Add("tone"), obs_func::ToneSource::Role::Plain);
    obs_func::ToneSource::SetTone({440, 0.5, 480});
    obs_source_t* source = Make("tone");
    ASSERT_TRUE(clock->WaitForBlocked(1));
    std::atomic<int> blocks{0};
    std::atomic<bool> done{false};
    std::thread advancer([&] {
        for (int i = 0; i < 50; ++i) {  // each frame is sent before time moves on
            clock->Advance(10);
            clock->WaitForBlocked(1);
        }
        done = true;
    });
    // One thread adds and removes in pairs, so the callback is registered at most once at a time
    // and is gone when the loop ends.
    while (!done) {
        obs_func::obs_source_add_audio_capture_callback(source, CountBlock, &blocks);
        obs_func::obs_source_remove_audio_capture_callback(source, CountBlock, &blocks);
    }
    advancer.join();
    ASSERT_TRUE(clock->WaitForBlocked(1));
    context_.releaseSource(source);
    // Only an upper bound holds: a block sent between a remove and the next add goes uncounted,
    // while more than 50 would mean one was delivered twice.
    EXPECT_LE(blocks.load(), 50);
}

TEST_F(EngineLayerRaceTest, TheVideoTableTakesWritersOnSeveralThreads) {
    std::vector<std::thread> writers;
    for (uintptr_t t = 1; t <= 4; ++t) {
        writers.emplace_back([t] {
            // Made-up addresses, 0x1000 to 0x4000, one per thread; they serve only as table keys,
            // with no video object behind them.
            auto* video = reinterpret_cast<video_t*>(t * 0x1000);
            for (int i = 0; i < 200; ++i) {
                video_output_set_encrypt(video, i % 2 == 0);
                (void)video_output_is_encrypt(video);
            }
            obs_func::ForgetVideoOutput(video);
        });
    }
    for (std::thread& writer : writers) writer.join();
    // The table is shared by the process, so zero also requires that nothing run earlier left an
    // entry in it.
    EXPECT_EQ(obs_func::GetObsExtTableSizes().videos, 0u);
}

}  // namespace
