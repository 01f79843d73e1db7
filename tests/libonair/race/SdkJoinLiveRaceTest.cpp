// The join-live agreement raised once: step 5 of the agreement flow (already logged in to the core library's room)
// and the core library's onLogin race for one agreement, and exactly one of them raises OnJoinLiveRespond.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "libVkLiveSdk/LiveRequest.h"
#include "libonair/QuietRoomEvent.h"
#include "libonair/SdkProbe.h"

namespace {

using namespace NS_VelkanliveSdk;

class CountingRoomEvent : public onair_test::QuietRoomEvent {
public:
    void OnJoinLiveRespond(int result, const char*) override {
        if (result == 1) agreed.fetch_add(1);
    }
    std::atomic<int> agreed{0};
};

TEST(SdkJoinLiveRaceTest, StepFiveAndCoreLoginRaiseOneAgreement) {
    constexpr int kRounds = 200;
    onair_test::SdkProbe sdk;
    CountingRoomEvent events;
    sdk.SetLiveRoomEventCallback(&events);
    sdk.setRoomTextId("R1");
    {
        std::lock_guard<std::mutex> lock(sdk.m_micLinkLock);
        sdk.m_micLinkStreamInfo = std::make_shared<StreamInfoEx>();
    }
    for (int i = 0; i < kRounds; ++i) {
        std::atomic<bool> go{false};
        std::thread stepFive([&] {
            while (!go.load()) {
            }
            sdk.onJoinLiveStream(0, "succ", {});
        });
        std::thread login([&] {
            while (!go.load()) {
            }
            sdk.onLogin(0, 77);
        });
        go.store(true);
        stepFive.join();
        login.join();
        ASSERT_EQ(i + 1, events.agreed.load());
    }
    EXPECT_FALSE(sdk.joining.load());
    EXPECT_EQ(1, sdk.LM.load());
}

}  // namespace
