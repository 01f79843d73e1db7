// SDK threads racing into the audio/video service: disconnect notices and device-test frames from two threads at
// once report one disconnect and lose frames only as counted ones.
#include <thread>

#include "src/Service/AV/AVServiceFixture.h"

namespace avtest {
namespace {

TEST_F(AVServiceTest, NoticesAndFramesFromTwoSdkThreadsAtOnce) {
    Started();
    Entered();
    int disconnects = 0;
    int frames = 0;
    av->OnRoomDisconnectEvent += [&](int, std::string) { ++disconnects; };
    av->OnVideoDataIncoming += [&](USR_FRAMEVIDEO* f) {
        ++frames;
        EXPECT_EQ(f->frame->size, 6);
    };
    auto notify = sdk->DisconnectCallback();
    ASSERT_TRUE(notify);
    auto raise = [&](uint8_t value) {
        uint8_t pixels[6] = {value, value, value, value, value, value};
        NS_VelkanliveSdk::VideoFrame frame{1, 2, 2, 1, 6, pixels};
        for (int i = 0; i < 50; ++i) {
            AVService::DoDeviceTestLocalVideo(&frame, nullptr, av);
            notify(8209, "stream disconnected");
        }
    };
    std::thread first(raise, 1);
    std::thread second(raise, 2);
    first.join();
    second.join();
    Advance(0);
    EXPECT_EQ(disconnects, 1);
    EXPECT_GE(frames, 1);
    EXPECT_LE(frames, 100);
}

}  // namespace
}  // namespace avtest
