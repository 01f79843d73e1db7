// Camera frames from the SDK's capture thread while the UI thread shows them and opens and closes the camera: every
// frame the UI shows is one whole frame as the camera delivered it (its bytes count up from its first), never parts
// of two, and the camera's size notices and states stay consistent.
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "src/Service/AV/AVServiceFixture.h"

namespace avtest {
namespace {

using NS_VelkanliveSdk::ScriptedSdk;

TEST_F(AVServiceTest, PreviewsOfACapturingCameraAreWholeFramesWhileTheUiShowsThem) {
    sdk->SetNumberedDevices(NS_VelkanliveSdk::AV_DEVICE_CAMERA, "cam", 1);
    Started();
    int shown = 0;
    int torn = 0;
    int sizes = 0;
    av->OnVideoDataIncoming += [&](USR_FRAMEVIDEO* f) {
        ++shown;
        const uint8_t* data = f->frame->data;
        for (int i = 1; i < f->frame->size; ++i)
            if (data[i] != static_cast<uint8_t>(data[0] + i)) {
                ++torn;
                break;
            }
    };
    av->OnLocalVideoSize += [&](int w, int h) {
        EXPECT_EQ(w, 40);
        EXPECT_EQ(h, 30);
        ++sizes;
    };
    // The test camera delivers through the device-test preview; the room's callbacks are called alongside.
    auto open = [&] {
        Result r;
        av->OpenCamera2("cam-1", false, [&](int code, std::string text, std::string) { Into(r)(code, text); });
        EXPECT_TRUE(Wait(r));
        EXPECT_EQ(r.code, 0) << r.text;
    };
    open();
    void* userData = av;
    std::atomic<bool> stop{false};
    std::thread room([&] {
        uint8_t first = 0;
        while (!stop.load()) {
            std::vector<uint8_t> pixels = ScriptedSdk::TestI420(40, 30, first++);
            NS_VelkanliveSdk::VideoFrame frame = ScriptedSdk::I420Header(40, 30);
            frame.data = pixels.data();
            AVService::LocalCameraPreviewCallback2(&frame, nullptr, userData);
            std::this_thread::sleep_for(std::chrono::microseconds(500));  // paced like the capture thread
        }
    });
    std::atomic<int> captured{0};
    sdk->StartCameraCapture("cam-1", 40, 30, [&](const NS_VelkanliveSdk::VideoFrame&) { captured.fetch_add(1); });
    for (int round = 0; round < 20; ++round) {
        for (int i = 0; i < 20; ++i) trdtest::PumpOnce();
        if (round % 5 == 4) {
            Result closed;
            av->CloseCamera(Into(closed));
            EXPECT_TRUE(Wait(closed));
            open();
        }
    }
    // The rounds are a fixed number of turns, which a loaded machine can finish before the capture thread or the
    // room's thread first runs: both have delivered (the camera is open again after the last round) and the UI has
    // shown a frame and taken the size notice before the capture stops.
    EXPECT_TRUE(trdtest::PumpUntil([&] { return captured.load() > 0 && shown > 0 && sizes > 0; }));
    const int delivered = sdk->StopCameraCapture();
    stop.store(true);
    room.join();
    Advance(0);
    EXPECT_GT(delivered, 0);
    EXPECT_GT(shown, 0);
    EXPECT_EQ(torn, 0) << "of " << shown << " frames shown";
    EXPECT_GE(sizes, 1);
}

}  // namespace
}  // namespace avtest
