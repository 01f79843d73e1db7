// The client replaces a device's frame callback while the local engine delivers frames on its own thread: every
// frame reaches exactly one of the callbacks.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <vector>

#include "libonair/RecordingLiveControl.h"
#include "libonair/SdkProbe.h"

namespace {

using namespace NS_VelkanliveSdk;
using onair_test::RecordingLiveControl;
using onair_test::SdkProbe;

void Count(VideoFrame*, void*, void* userData) { static_cast<std::atomic<int>*>(userData)->fetch_add(1); }

TEST(SdkFrameCallbackRaceTest, EveryFrameReachesExactlyOneOfTheOldAndNewCallbacks) {
    auto engine = std::make_shared<RecordingLiveControl>();
    SetLiveControl(engine);
    {
        SdkProbe sdk;
        sdk.m_initSdk = true;
        DeviceInfo camera;
        std::strcpy(camera.id, "dshow:cam1");
        camera.type = 4;
        engine->SetDevices(4, {camera});
        std::vector<DeviceInfo> list(150);
        int count = 150;
        ASSERT_EQ(0, sdk.getDeviceList(4, list.data(), &count));
        ASSERT_EQ(0, sdk.openCamera("cam1", 0));
        std::atomic<int> first{0};
        std::atomic<int> second{0};
        std::vector<uint8_t> pixels(16 * 8 * 3 / 2, 0x80);
        VideoFrame frame;
        frame.format = 1;
        frame.width = 16;
        frame.height = 8;
        frame.size = static_cast<int32_t>(pixels.size());
        frame.data = pixels.data();
        // One frame surely reaches the second callback, however the engine thread is scheduled below.
        ASSERT_EQ(0, sdk.setCameraCallBack("cam1", &Count, &second));
        engine->DeliverVideoFrame("dshow:cam1", frame);
        engine->Flush();
        ASSERT_EQ(1, second.load());
        ASSERT_EQ(0, sdk.setCameraCallBack("cam1", &Count, &first));

        constexpr int kFrames = 2000;
        for (int i = 1; i < kFrames; ++i) {
            engine->DeliverVideoFrame("dshow:cam1", frame);
            if (i % 50 == 0) sdk.setCameraCallBack("cam1", &Count, (i / 50) % 2 == 0 ? &second : &first);
        }
        engine->Flush();
        EXPECT_EQ(kFrames, first.load() + second.load());
        ASSERT_EQ(0, sdk.closeCamera("cam1"));
    }
    SetLiveControl(nullptr);
}

}  // namespace
