// The engine facade under threads at once: pushes started, stopped and measured from several threads while the
// message thread stops pushes on disconnect messages and the microphone is closed and opened again; then UnInit.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "avmanager/AVManager.h"
#include "avmanager/avhandle/AVHandle.h"
#include "libonair/EngineTestSupport.h"
#include "libonair/avmanager/PlainDevices.h"
#include "libonair/avmanager/avhandle/HandleDoubles.h"
#include "livecontrol/LiveControlImpl.h"
#include "livemanager/LiveManager.h"
#include "livemanager/push/ConnMessage.h"

namespace {

// Four threads each run this many rounds against one facade: starting pushes, stopping and
// measuring them, posting disconnects, and cycling the microphone. Return values are ignored
// because they depend on how the threads interleave. What counts is the state after the threads
// are joined and UnInit has run: no streams and no message thread.
constexpr int kRounds = 150;

// No global core.
class Facade : public NS_VelkanliveSdk::LiveControlImpl {
public:
    using LiveControlImpl::LiveControlImpl;

protected:
    // Reports success so that Init can go on without a core.
    bool startCore() override { return true; }
    void stopCore() override {}
};

TEST(LiveControlRaceTest, PushesStartStopAndDisconnectFromManyThreadsAtOnce) {
    onair_test::ScopedConfigHome home;
    onair_test::HandleCalls calls;
    // The test keeps its own reference so it can still count the streams after UnInit.
    auto streams = std::make_shared<livemanager::LiveManager>();
    Facade facade(std::make_shared<avmanager::AVManager>(std::make_shared<onair_test::PlainDevices>(),
                                                         std::make_shared<avmanager::AVHandle>([&](int kind) {
                                                             return onair_test::MakeDouble(&calls, kind);
                                                         })),
                  streams);
    NS_VelkanliveSdk::AV_PARMS params;
    ASSERT_TRUE(facade.Init(&params));
    ASSERT_EQ(facade.openSpeaker("spk"), 0);
    ASSERT_EQ(facade.openMic("mic"), 0);
    // Read once while the facade is running, because the id is 0 again after UnInit; the posting
    // thread uses this copy.
    const uint32_t messages = facade.messageThreadId();

    std::vector<std::thread> threads;
    threads.emplace_back([&] {
        for (int i = 0; i < kRounds; ++i) {
            // Neither the stopping thread nor the disconnect messages name type 4, so clearing
            // this push is left to UnInit.
            facade.startPush(4, "rtmp://127.0.0.1/live/a", {});
            // Even rounds use 8 and odd rounds 3, the same pattern as the stops and disconnects,
            // so all three threads compete for the same two push types.
            facade.startPush(i % 2 == 0 ? 8 : 3, "rtmp://127.0.0.1/live/b", {});
        }
    });
    threads.emplace_back([&] {
        for (int i = 0; i < kRounds; ++i) {
            facade.stopPush(i % 2 == 0 ? 8 : 3, "");
            facade.getPushBitrate(3);
            facade.getDroppedFramesPercent(8);
            facade.getVideoInfo(1);
            facade.getAudioInfo(3);
        }
    });
    threads.emplace_back([&] {
        for (int i = 0; i < kRounds; ++i) {
            auto record = std::make_unique<livemanager::ConnMessage>();
            // Round 0 disconnects type 8, round 1 type 3, whether or not such a push is running at
            // that moment.
            record->pushType = i % 2 == 0 ? 8 : 3;
            record->code = livemanager::kConnDisconnected;
            livemanager::PostConnMessage(messages, std::move(record));
        }
    });
    threads.emplace_back([&] {
        for (int i = 0; i < kRounds; ++i) {
            // Closing comes first because the microphone was opened before the threads began; each
            // round leaves it open again.
            facade.closeMic();
            facade.openMic("mic");
        }
    });
    // All callers must be finished before UnInit, so the test does not cover calls that overlap
    // the shutdown.
    for (std::thread& thread : threads) thread.join();
    facade.UnInit();
    EXPECT_EQ(streams->size(), 0u);
    EXPECT_EQ(facade.messageThreadId(), 0u);
}

}  // namespace
