// The Zego adapter's external capture factory and device: frames reach the vendor's capture client only while
// capture runs, the client is released once, and each device is destroyed by its own destroy.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "liveMerge/impl_zego/ZegoExternalCaptureFactory.h"

namespace {

using VKLiveMergeInter::ZegoExternalCaptureDevice;
using VKLiveMergeInter::ZegoExternalCaptureFactory;

// A capture client as the vendor hands one: records what reaches it.
class RecordingClient : public AVE::VideoCaptureDevice::Client {
public:
    void Destroy() override { ++destroyed; }
    void OnIncomingCapturedData(const char* data, int length, const AVE::VideoCaptureFormat& format,
                                unsigned long long referenceTime, unsigned int scale) override {
        frames.push_back(std::string(data, static_cast<size_t>(length)) + "|" + std::to_string(format.width) + "x" +
                         std::to_string(format.height) + "|" + std::to_string(referenceTime) + "/" +
                         std::to_string(scale));
    }
    void OnCaptureError(int) override {}
    void SetFrameMode(int mode) override { modes.push_back(mode); }

    int destroyed = 0;
    std::vector<std::string> frames;
    std::vector<int> modes;
};

AVE::VideoCaptureFormat Format() {
    AVE::VideoCaptureFormat format;
    format.width = 2;
    format.height = 2;
    format.pixelFormat = 1;
    return format;
}

TEST(ZegoExternalCaptureTest, FramesReachTheClientOnlyWhileCapturing) {
    ZegoExternalCaptureFactory factory;
    RecordingClient client;
    EXPECT_FALSE(factory.Push("a", 1, Format(), 1, 1000));
    AVE::VideoCaptureDeviceBase* device = factory.Create("aux");
    // Started as the vendor starts it: through the base, with a full client.
    device->AllocateAndStart(static_cast<AVE::VideoCaptureDeviceBase::Client*>(&client));
    EXPECT_EQ(client.modes, std::vector<int>{0});
    EXPECT_FALSE(factory.Push("before", 6, Format(), 1, 1000));
    EXPECT_EQ(device->StartCapture(), 0);
    EXPECT_TRUE(factory.Push("one", 3, Format(), 2, 1000));
    EXPECT_TRUE(factory.Push("two", 3, Format(), 3, 90000));
    EXPECT_EQ(device->StopCapture(), 0);
    EXPECT_FALSE(factory.Push("after", 5, Format(), 4, 1000));
    EXPECT_EQ(client.frames, (std::vector<std::string>{"one|2x2|2/1000", "two|2x2|3/90000"}));
    EXPECT_EQ(device->SupportBufferType(), AVE::kBufferTypeMemory);
    EXPECT_EQ(device->GetInterface(),
              static_cast<AVE::SupportsVideoCapture*>(static_cast<ZegoExternalCaptureDevice*>(device)));
    factory.Destroy(device);
}

TEST(ZegoExternalCaptureTest, StopAndDeAllocateReleasesTheClientOnce) {
    ZegoExternalCaptureFactory factory;
    RecordingClient client;
    AVE::VideoCaptureDeviceBase* device = factory.Create("aux");
    device->StopAndDeAllocate();  // no client yet
    device->AllocateAndStart(static_cast<AVE::VideoCaptureDeviceBase::Client*>(&client));
    device->StartCapture();
    device->StopAndDeAllocate();
    device->StopAndDeAllocate();
    EXPECT_EQ(client.destroyed, 1);
    EXPECT_FALSE(factory.Push("late", 4, Format(), 1, 1000));
    factory.Destroy(device);
}

TEST(ZegoExternalCaptureTest, EachDeviceIsDestroyedByItsOwnDestroy) {
    ZegoExternalCaptureFactory factory;
    RecordingClient first;
    RecordingClient second;
    AVE::VideoCaptureDeviceBase* a = factory.Create("aux");
    AVE::VideoCaptureDeviceBase* b = factory.Create("aux");
    a->AllocateAndStart(static_cast<AVE::VideoCaptureDeviceBase::Client*>(&first));
    b->AllocateAndStart(static_cast<AVE::VideoCaptureDeviceBase::Client*>(&second));
    a->StartCapture();
    b->StartCapture();
    EXPECT_EQ(factory.LiveDevices(), 2u);
    // Frames go to the device made last.
    EXPECT_TRUE(factory.Push("x", 1, Format(), 1, 1000));
    EXPECT_TRUE(first.frames.empty());
    EXPECT_EQ(second.frames.size(), 1u);
    // Destroying the older device leaves the newer one working.
    factory.Destroy(a);
    EXPECT_EQ(factory.LiveDevices(), 1u);
    EXPECT_TRUE(factory.Push("y", 1, Format(), 2, 1000));
    EXPECT_EQ(second.frames.size(), 2u);
    factory.Destroy(b);
    factory.Destroy(nullptr);
    EXPECT_EQ(factory.LiveDevices(), 0u);
    EXPECT_FALSE(factory.Push("z", 1, Format(), 3, 1000));
}

}  // namespace
