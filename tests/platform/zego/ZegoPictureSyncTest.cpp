// The played pictures held back to their sound: a frame is handed on when the sound captured with it plays (on the
// clock layer), at once when that time has passed or no sound is heard, never later than the hold's limit, in the
// order frames came; and a cleared stream's held frames are dropped.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "support/PollUntil.h"
#include "win/Clock.h"
#include "zego/PictureSync.h"
#include "zego/TestPattern.h"

namespace {

class ZegoPictureSyncTest : public ::testing::Test {
protected:
    std::vector<std::string> Handed() {
        std::lock_guard<std::mutex> lock(mutex_);
        return handed_;
    }
    // A frame numbered `index`, captured `agoMs` before now.
    std::shared_ptr<const zego::I420Frame> Frame(uint64_t index, uint64_t agoMs) {
        std::shared_ptr<zego::I420Frame> frame = zego::TestPattern::Make(16, 16, index);
        frame->timestampMs = clock_->NowMs() - agoMs;
        return frame;
    }
    // Moves the clock on once the sync's thread waits on it.
    void Advance(uint64_t ms) {
        ASSERT_TRUE(clock_->WaitForBlocked(1));
        clock_->Advance(ms);
    }

    win::ScopedManualClock clock_;
    std::mutex mutex_;
    std::vector<std::string> handed_;
    zego::PictureSync sync_{[this](const std::string& streamId, const std::shared_ptr<const zego::I420Frame>& frame) {
        std::lock_guard<std::mutex> lock(mutex_);
        handed_.push_back(streamId + " " + std::to_string(zego::TestPattern::IndexOf(*frame)));
    }};
};

TEST_F(ZegoPictureSyncTest, AFrameIsHandedOnWhenTheSoundCapturedWithItPlays) {
    // Came 10 ms after its capture; its sound plays 100 ms after capture: 90 ms to wait.
    sync_.Add("live", Frame(1, 10), 100);
    sync_.Add("live", Frame(2, 0), 100);
    Advance(89);
    EXPECT_TRUE(Handed().empty());
    Advance(1);
    ASSERT_TRUE(vktest::PollUntil([&] { return Handed().size() == 1; }, 10'000));
    EXPECT_EQ(Handed(), std::vector<std::string>{"live 1"});
    Advance(10);
    ASSERT_TRUE(vktest::PollUntil([&] { return Handed().size() == 2; }, 10'000));
    EXPECT_EQ(Handed().back(), "live 2");
}

TEST_F(ZegoPictureSyncTest, AFrameWhoseSoundHasPlayedOrIsNotHeardGoesAtOnceAndNoneWaitsPastTheLimit) {
    sync_.Add("late", Frame(1, 300), 100);  // its sound played 200 ms ago
    sync_.Add("mute", Frame(2, 0), 0);      // no sound heard
    ASSERT_TRUE(vktest::PollUntil([&] { return Handed().size() == 2; }, 10'000));
    EXPECT_EQ(Handed(), (std::vector<std::string>{"late 1", "mute 2"}));

    sync_.Add("slow", Frame(3, 0), 5'000);
    Advance(zego::PictureSync::kMaxHoldMs);
    EXPECT_TRUE(vktest::PollUntil([&] { return Handed().size() == 3; }, 10'000));
}

TEST_F(ZegoPictureSyncTest, FramesKeepTheirOrderAndAClearedStreamsHeldFramesAreDropped) {
    sync_.Add("a", Frame(1, 0), 100);
    sync_.Add("b", Frame(2, 0), 100);
    sync_.Add("a", Frame(3, 0), 50);  // its sound would play first: it still follows the frames before it
    sync_.Clear("b");
    Advance(100);
    ASSERT_TRUE(vktest::PollUntil([&] { return Handed().size() == 2; }, 10'000));
    EXPECT_EQ(Handed(), (std::vector<std::string>{"a 1", "a 3"}));
}

}  // namespace
