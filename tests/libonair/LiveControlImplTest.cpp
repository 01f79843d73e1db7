// The engine facade over the real device manager (with device and handle doubles) and the real stream table, without
// the global core: push bookkeeping, the message thread and a shutdown whose message thread does not answer.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "avmanager/AVManager.h"
#include "avmanager/avhandle/AVHandle.h"
#include "libonair/EngineTestSupport.h"
#include "libonair/LogCapture.h"
#include "libonair/avmanager/PlainDevices.h"
#include "libonair/avmanager/avhandle/HandleDoubles.h"
#include "livecontrol/LiveControlImpl.h"
#include "livemanager/LiveManager.h"
#include "livemanager/push/ConnMessage.h"
#include "win/Clock.h"

using NS_VelkanliveSdk::LiveControlImpl;
using onair_test::HandleCalls;
using onair_test::LogCapture;

namespace {

// No global core; a connection message can be made to hold the message thread until the test lets it go.
class Facade : public LiveControlImpl {
public:
    using LiveControlImpl::LiveControlImpl;

    void HoldMessages() {
        std::lock_guard<std::mutex> lock(mutex);
        hold = true;
    }
    void Release() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            hold = false;
        }
        changed.notify_all();
    }
    bool WaitHeld() {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(5), [&] { return held; });
    }

    int coreStarts = 0;
    int coreStops = 0;

protected:
    bool startCore() override { return ++coreStarts > 0; }
    void stopCore() override { coreStops++; }
    void onMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) override {
        {
            std::unique_lock<std::mutex> lock(mutex);
            if (hold) {
                held = true;
                changed.notify_all();
                changed.wait(lock, [&] { return !hold; });
            }
        }
        LiveControlImpl::onMessage(message, wParam, lParam);
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    bool hold = false;
    bool held = false;
};

class LiveControlImplTest : public ::testing::Test {
protected:
    bool Post(int pushType, int code) {
        auto record = std::make_unique<livemanager::ConnMessage>();
        record->pushType = pushType;
        record->code = code;
        return livemanager::PostConnMessage(facade_.messageThreadId(), std::move(record));
    }

    onair_test::ScopedConfigHome home_;
    HandleCalls calls_;
    std::shared_ptr<avmanager::AVManager> manager_ = std::make_shared<avmanager::AVManager>(
        std::make_shared<onair_test::PlainDevices>(),
        std::make_shared<avmanager::AVHandle>([this](int kind) { return onair_test::MakeDouble(&calls_, kind); }));
    std::shared_ptr<livemanager::LiveManager> streams_ = std::make_shared<livemanager::LiveManager>();
    Facade facade_{manager_, streams_};
    NS_VelkanliveSdk::AV_PARMS params_;
};

TEST_F(LiveControlImplTest, PushesWithoutDevicesOrOfUnknownTypes) {
    ASSERT_TRUE(facade_.Init(&params_));
    EXPECT_EQ(facade_.stopPush(3, ""), -1);
    EXPECT_EQ(facade_.getPushBitrate(3), 0.0);
    EXPECT_EQ(facade_.getDroppedFramesPercent(3), 0.0);
    // No open device: -1, and an inactive stream stays registered until the next start of that type replaces it.
    EXPECT_EQ(facade_.startPush(3, "rtmp://127.0.0.1/live/a", {}), -1);
    auto first = streams_->getStream(3);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(facade_.startPush(3, "rtmp://127.0.0.1/live/a", {}), -1);
    EXPECT_NE(streams_->getStream(3), first);
    EXPECT_EQ(facade_.stopPush(3, ""), 0);
    EXPECT_EQ(streams_->size(), 0u);
    facade_.UnInit();
}

TEST_F(LiveControlImplTest, AStartThatCannotStreamIsUnregistered) {
    ASSERT_TRUE(facade_.Init(&params_));
    ASSERT_EQ(facade_.openSpeaker("spk"), 0);
    LogCapture log;
    EXPECT_EQ(facade_.startPush(4, "rtmp://127.0.0.1/live/a", {}), -1);
    EXPECT_TRUE(log.Contains("start stream fail."));
    EXPECT_EQ(streams_->getStream(4), nullptr);
    facade_.UnInit();
}

TEST_F(LiveControlImplTest, AudioInformationNeedsAVideoBitAndAHandle) {
    ASSERT_EQ(facade_.openMic("mic"), 0);
    EXPECT_EQ(facade_.getAudioInfo(2), nullptr);
    EXPECT_EQ(facade_.getAudioInfo(6), nullptr);
    EXPECT_EQ(facade_.getVideoInfo(0), nullptr);
    EXPECT_EQ(facade_.getVideoInfo(1), nullptr);  // no camera
}

TEST_F(LiveControlImplTest, ADisconnectForATypeWithoutAPushChangesNothing) {
    ASSERT_TRUE(facade_.Init(&params_));
    EXPECT_EQ(facade_.startPush(8, "rtmp://127.0.0.1/live/a", {}), -1);  // leaves an inactive stream 8
    ASSERT_TRUE(Post(16, livemanager::kConnDisconnected));
    ASSERT_TRUE(Post(8, livemanager::kConnDisconnected));
    facade_.UnInit();  // the thread takes both messages before the quit
    EXPECT_EQ(streams_->getStream(8), nullptr);
    EXPECT_EQ(facade_.coreStarts, 1);
    EXPECT_EQ(facade_.coreStops, 1);
}

TEST_F(LiveControlImplTest, UnInitGoesOnWhenTheMessageThreadDoesNotAnswer) {
    win::ScopedManualClock clock;
    ASSERT_TRUE(facade_.Init(&params_));
    facade_.HoldMessages();
    ASSERT_TRUE(Post(3, livemanager::kConnConnected));
    ASSERT_TRUE(facade_.WaitHeld());
    LogCapture log;
    std::thread uninit([&] { facade_.UnInit(); });
    ASSERT_TRUE(clock->WaitForBlocked(1));
    clock->Advance(LiveControlImpl::kMessageThreadWaitMs);
    uninit.join();
    EXPECT_TRUE(log.Contains("LiveControlImpl::UnInit() 4"));
    // The facade's lock is free, and the engine starts again with a new message thread.
    EXPECT_EQ(facade_.stopPush(3, ""), -1);
    ASSERT_TRUE(facade_.Init(&params_));
    EXPECT_NE(facade_.messageThreadId(), 0u);
    facade_.Release();
    facade_.UnInit();
}

}  // namespace
