// The camera push start called at once by the live-room controller (UI thread) and the room manager (AV thread):
// one of them starts the push, the other is told it is blocking. And a push the back end breaks while the program
// ends: the SDK's answers race the service's deletion and reach nobody.
#include <atomic>

#include "src/Service/AV/AVRoomDeviceMgrFixture.h"

namespace avtest {
namespace {

TEST_F(RoomMgrTest, TwoCallersStartingTheCameraPushAtOnceStartItOnce) {
    ASSERT_EQ(OpenCamera("cam-1").code, 0);
    sdk->ScriptAnswer("startPushStream", {0, "success", true});
    for (size_t round = 1; round <= 20; ++round) {
        SCOPED_TRACE(round);
        std::atomic<int> blocked{0};
        std::atomic<int> others{0};
        auto answer = [&](int code, std::string text) {
            if (code == 0 && text == "pushstream is blocking") {
                ++blocked;
            } else {
                ++others;
            }
        };
        std::atomic<bool> go{false};
        std::atomic<bool> avDone{false};
        Get<ITrd>()->Post(
            ITrd::kAvThread,
            [&](void*) {
                while (!go.load()) std::this_thread::yield();
                av->StartPushCameraStream(answer);
                avDone = true;
            },
            nullptr);
        go = true;
        av->StartPushCameraStream(answer);
        ASSERT_TRUE(trdtest::PumpUntil([&] { return avDone.load() && sdk->HeldCount("startPushStream") == 1; }));
        EXPECT_EQ(blocked.load(), 1);
        EXPECT_EQ(sdk->CallsOf("startPushStream").size(), round);
        // The start fails, so the next round starts from a stopped push.
        ASSERT_TRUE(sdk->ReleaseHeld("startPushStream", 8211, "not open device."));
        ASSERT_TRUE(trdtest::PumpUntil([&] { return others.load() == 1; }));
        EXPECT_EQ(av->GetCameraPushState(), AVCAMERA_PUSH_STOP);
        EXPECT_EQ(blocked.load(), 1);
    }
}

TEST_F(RoomMgrTest, BreaksOfAPushWhileTheServiceIsDeletedReachNobody) {
    ASSERT_EQ(OpenCamera("cam-1").code, 0);
    ASSERT_EQ(CameraPushStarted().code, 0);
    sdk->WaitIdle();
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(sdk->BreakPush("push-1"));
    ModuleManager::Free();
    firstRoomCall = sdk->Calls().size();  // the unloading's own calls run on the UI thread
    sdk->WaitIdle();
    ASSERT_TRUE(sdk->BreakPush("push-1"));
    sdk->WaitIdle();
}

}  // namespace
}  // namespace avtest
