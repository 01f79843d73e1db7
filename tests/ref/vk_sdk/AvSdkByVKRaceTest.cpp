// The join-live CDN switch's start and reopen run once per switch even when OnViewerPlay on one thread races
// OnCompleteJoinLive on another.
#include <thread>

#include "ref/vk_sdk/AdapterFixture.h"

namespace vktest {
namespace {

TEST_F(AdapterTest, ViewerPlayRacingCompleteJoinLiveStopsAndReopensAtMostOncePerSwitch) {
    ASSERT_EQ(adapter.openMic("m1"), 0);
    char key[256] = {};
    adapter.startPushStream("m1", 2, key, nullptr);
    sdk.WaitIdle();
    constexpr int kSwitches = 20;
    for (int i = 0; i < kSwitches; ++i) {
        std::thread viewer([&] { adapter.OnViewerPlay("v"); });
        std::thread sdkThread([&] {
            adapter.OnCompleteJoinLive(0);
            adapter.OnCompleteJoinLive(0);
        });
        viewer.join();
        sdkThread.join();
        sdk.WaitIdle();
        adapter.RequestUnJoinLive();
    }
    EXPECT_LE(CountOf("SetJoinActionFlag"), static_cast<size_t>(kSwitches));
    // Each switch reopens the microphone at most once.
    EXPECT_LE(CountOf("openMic"), static_cast<size_t>(kSwitches) + 1);
}

}  // namespace
}  // namespace vktest
