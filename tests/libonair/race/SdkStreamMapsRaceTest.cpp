// The SDK object's vendor-road stream maps under threads: the client's thread starts and stops publishes while the
// vendor's threads answer them (at once or later) and read the figures, the stream reports and the play-video
// entries; every client completion runs exactly once and no start or stop entry is left behind.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "libVKLive/impl/internal/CInternalStore.h"
#include "libim/IMManager.h"
#include "libonair/QuietRoomEvent.h"
#include "libonair/libVKLive/RoomEngineTestSupport.h"
#include "libonair/libVKLive_qb/QbStreamProbe.h"
#include "liveMerge/proxy/MergeAdapterFactory.h"

namespace {

using namespace NS_VelkanliveSdk;

class CountingRoomEvent : public onair_test::QuietRoomEvent {
public:
    void OnStreamUpdated(RoomStreamUpdateType, const char*, const RoomStreamInfo*, int count) override {
        streams.fetch_add(count);
    }
    std::atomic<int> streams{0};
};

TEST(SdkStreamMapsRaceTest, PublishAndStopResultsOnVendorThreadsCallEachCompletionOnce) {
    constexpr int kRounds = 300;
    onair_test::RoomEngineHarness::ClearStoreDevices();
    VKLiveMergeProxy::test::SetMergeAdapterMaker(
        [] { return std::unique_ptr<VKLiveMerge::iVKLiveAPI>(new onair_test::RecordingMergeApi()); });
    auto engine = std::make_unique<onair_test::StreamProbe>();
    VKLiveMergeProxy::test::SetMergeAdapterMaker(nullptr);
    CVKLiveTestAccess::Proxy(*engine).selectMerge(2);
    auto sdk = std::make_unique<onair_test::StreamSdk>(engine.get());
    CountingRoomEvent events;
    sdk->SetLiveRoomEventCallback(&events);

    std::vector<std::atomic<int>> startCalls(kRounds);
    std::vector<std::atomic<int>> stopCalls(kRounds);
    std::atomic<bool> clientDone{false};
    std::atomic<int> answered{0};

    // Two vendor threads answer whatever is held, as soon as it is held (often before the client stored its entry).
    auto vendor = [&](int failEvery) {
        int n = 0;
        while (!clientDone.load() || engine->HeldPublishes() > 0 || engine->HeldStops() > 0) {
            ++n;
            const int code = n % failEvery == 0 ? 9 : 0;
            if (engine->AnswerOldestPublish(code)) answered.fetch_add(1);
            if (engine->AnswerOldestStop(code)) answered.fetch_add(1);
            sdk->GetPushBandwidth(nullptr);
            std::this_thread::yield();
        }
    };
    // A reporting thread: stream reports and frame-callback lookups while the client changes the maps.
    std::atomic<bool> reportsDone{false};
    std::thread reports([&] {
        VKLIVE::StreamUpdateEntry entry;
        entry.streamType = 2001;
        auto& handler = static_cast<VKLIVE::RoomEventHandler&>(*sdk);
        uint8_t pixels[6] = {16, 16, 16, 16, 128, 128};  // one 2x2 I420 frame
        VKLIVE::EngineVideoFrame frame;
        frame.format = 1;
        frame.width = 2;
        frame.height = 2;
        frame.length = sizeof pixels;
        frame.data = pixels;
        while (!reportsDone.load()) {
            handler.OnStreamUpdated(1, &entry, 1);
            static_cast<VKLIVE::VKDeviceHandler&>(*sdk).onRemoteVideo("u", 1, "s1", &frame);
            std::this_thread::yield();
        }
    });
    std::thread vendorA(vendor, 7);
    std::thread vendorB(vendor, 5);

    PlayVideoCallback play = [](const char*, const char*, VideoFrame*, void*) {};
    for (int i = 0; i < kRounds; ++i) {
        char key[33] = {};
        sdk->startPushStream("c1;m1", 2, key, [&, i](int, const char*) { startCalls[i].fetch_add(1); });
        sdk->stopPushStream(key, [&, i](int, const char*) { stopCalls[i].fetch_add(1); });
        sdk->SetPlayVideoCallback("s1", 0, i % 2 == 0 ? play : nullptr, nullptr);
        sdk->m_bJoinLive.store(i % 3 == 0);
    }
    clientDone.store(true);
    vendorA.join();
    vendorB.join();
    reportsDone.store(true);
    reports.join();

    for (int i = 0; i < kRounds; ++i) {
        ASSERT_EQ(1, startCalls[i].load()) << i;
        ASSERT_EQ(1, stopCalls[i].load()) << i;
    }
    EXPECT_EQ(2 * kRounds, answered.load());
    EXPECT_EQ(0u, sdk->StartEntries());
    EXPECT_EQ(0u, sdk->StopEntries());
    EXPECT_GT(events.streams.load(), 0);

    sdk.reset();
    IMManager::setIMCallback(nullptr);
    engine.reset();
    onair_test::RoomEngineHarness::ClearStoreDevices();
}

}  // namespace
