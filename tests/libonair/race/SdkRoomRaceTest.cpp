// Room entry's own push stream and room-entry completion under two threads: a push-stream grant taken over on a
// back-end thread while the room engine resets the room state on another; each side works under the object's locks,
// and the record either holds the grant or nothing.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "libVkLiveSdk/LiveRequest.h"
#include "libVkLiveSdk/RequestStreamInfo.h"
#include "libonair/SdkProbe.h"

namespace {

using namespace NS_VelkanliveSdk;

class RoomSdk : public onair_test::SdkProbe {
public:
    using VelkanLiveSDKImpl::EntryKind;
    using VelkanLiveSDKImpl::m_presetPush;
    using VelkanLiveSDKImpl::m_presetPushLock;
    using VelkanLiveSDKImpl::onEntryApply;
    using VelkanLiveSDKImpl::RoomEntry;
};

TEST(SdkRoomRaceTest, AGrantTakenOverWhileTheRoomStateIsResetLeavesAWholeRecordOrNone) {
    constexpr int kRounds = 200;
    RoomSdk sdk;
    auto entry = std::make_shared<RoomSdk::RoomEntry>();
    entry->kind = RoomSdk::EntryKind::Attach;
    entry->role = 2;
    entry->roomId = "R1";
    RequestStreamInfo granted;
    granted.url = "rtmp://push/app/s55";
    granted.streamName = "s55";
    granted.streamId = 55;
    granted.streamType = 2001;
    const std::vector<RequestStreamInfo> push = {granted};
    for (int i = 0; i < kRounds; ++i) {
        std::atomic<bool> go{false};
        std::thread grant([&] {
            while (!go.load()) {
            }
            sdk.onEntryApply(entry, 0, push);
        });
        std::thread reset([&] {
            while (!go.load()) {
            }
            sdk.resetRoomState();
        });
        go.store(true);
        grant.join();
        reset.join();
        std::shared_ptr<StreamInfoEx> own;
        {
            std::lock_guard<std::mutex> lock(sdk.m_presetPushLock);
            own = sdk.m_presetPush;
        }
        if (own) {
            ASSERT_EQ("s55", own->streamName);
            ASSERT_EQ(55, own->streamId);
        }
        sdk.resetRoomState();
    }
    EXPECT_TRUE(sdk.sdkState.has(NOTENTERLIVE_USERSTATE));
}

}  // namespace
