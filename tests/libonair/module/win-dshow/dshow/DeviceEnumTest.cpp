// Device lists: capabilities per camera and microphone, the encoded cards' fixed entries, devices left out.
#include <gtest/gtest.h>

#include "DShowFixture.h"
#include "module/win-dshow/dshow/Device.h"

namespace dshow_test {
namespace {

using namespace dshow;
using DShow::AudioDevice;
using DShow::VideoDevice;
using DShow::VideoFormat;

// Adds synthetic cameras and microphones, enumerates them and compares the resulting lists with
// the descriptions. Ranges set on a media type should come back as the minimum and maximum of one
// capability. Encoded cards are recognised by name or by their output pins and get a fixed entry
// instead, while a camera with neither a video type nor such a pin is missing from the list.
class DeviceEnumTest : public DShowFixture {};

// Returns a pointer into the given vector, valid only while that vector lives unchanged, or null
// when no name matches. With equal names the first one wins.
const VideoDevice* Named(const std::vector<VideoDevice>& devices, const std::wstring& name) {
    for (const VideoDevice& device : devices) {
        if (device.name == name) {
            return &device;
        }
    }
    return nullptr;
}

TEST_F(DeviceEnumTest, CamerasAreListedWithTheirCapabilities) {
    auto ranged = Camera(L"Ranged", L"ranged-path", {VideoType(PixelFormat::NV12, 1920, 1080)});
    // Only the lower bounds are set; the upper ones come from the type itself, so the capability
    // runs from 640 to 1920 wide and from 166833 to 333333 in interval.
    ranged.types[0].minWidth = 640;
    ranged.types[0].minHeight = 480;
    ranged.types[0].minInterval = 166833;
    ranged.audio = dshow::test::AudioPinSpec{};
    auto listed =
        Camera(L"Listed", L"", {VideoType(PixelFormat::YUY2, 640, 480), VideoType(PixelFormat::MJPG, 1280, 720)});
    // Takes the capability records away, so the enumeration has to fall back to the pin's media
    // types.
    listed.capsImplemented = false;
    dshow::test::AddCamera(ranged);
    dshow::test::AddCamera(listed);
    // Starts with a stale entry: the size of 2 below shows that enumeration replaces the old
    // contents rather than appending to them.
    std::vector<VideoDevice> devices{VideoDevice{}};
    ASSERT_TRUE(DShow::Device::EnumVideoDevices(devices));
    ASSERT_EQ(devices.size(), 2u);

    EXPECT_EQ(devices[0].path, L"ranged-path");
    EXPECT_TRUE(devices[0].audioAttached);
    ASSERT_EQ(devices[0].caps.size(), 1u);
    EXPECT_EQ(devices[0].caps[0].minWidth, 640);
    EXPECT_EQ(devices[0].caps[0].maxWidth, 1920);
    EXPECT_EQ(devices[0].caps[0].minInterval, 166833);
    EXPECT_EQ(devices[0].caps[0].maxInterval, 333333);
    EXPECT_EQ(devices[0].caps[0].format, VideoFormat::NV12);

    // Without capability records the media types give one size each, at 166833; an empty path is kept.
    EXPECT_EQ(devices[1].path, L"");
    EXPECT_FALSE(devices[1].audioAttached);
    ASSERT_EQ(devices[1].caps.size(), 2u);
    EXPECT_EQ(devices[1].caps[1].minWidth, 1280);
    EXPECT_EQ(devices[1].caps[1].maxWidth, 1280);
    EXPECT_EQ(devices[1].caps[1].minInterval, 166833);
    EXPECT_EQ(devices[1].caps[1].format, VideoFormat::MJPEG);
}

TEST_F(DeviceEnumTest, EncodedCardsHaveOneFixedH264Capability) {
    // Has an ordinary YUY2 type of 640x480, yet the fixed 720x480 H264 entry is expected, so here
    // the name outweighs the pin's own types.
    dshow::test::AddCamera(Camera(L"AVerMedia C875 Capture", L"c875", {VideoType(PixelFormat::YUY2, 640, 480)}));
    dshow::test::AddCamera(Camera(L"Hauppauge HD PVR Capture Device", L"pvr", {}));
    auto pin656 = Camera(L"Card 656", L"656", {});
    pin656.otherOutputPins = {L"656", L"TS Out"};
    auto tsOut = Camera(L"Card TS", L"", {});
    tsOut.otherOutputPins = {L"TS Out"};
    // Has no video type and no pin that marks an encoded card, which is why five added cameras
    // give only four entries.
    auto bare = Camera(L"Bare Card", L"bare", {});
    bare.otherOutputPins = {L"Still"};
    dshow::test::AddCamera(pin656);
    dshow::test::AddCamera(tsOut);
    dshow::test::AddCamera(bare);
    std::vector<VideoDevice> devices;
    ASSERT_TRUE(DShow::Device::EnumVideoDevices(devices));
    ASSERT_EQ(devices.size(), 4u);
    EXPECT_FALSE(Named(devices, L"Bare Card"));
    for (const std::wstring name :
         {L"AVerMedia C875 Capture", L"Hauppauge HD PVR Capture Device", L"Card 656", L"Card TS"}) {
        const VideoDevice* device = Named(devices, name);
        // Must be an ASSERT, because the pointer is dereferenced below. The name is narrowed
        // character by character, which works as these names are plain ASCII.
        ASSERT_TRUE(device) << std::string(name.begin(), name.end());
        EXPECT_TRUE(device->audioAttached);
        ASSERT_EQ(device->caps.size(), 1u);
        const DShow::VideoCapability& cap = device->caps[0];
        EXPECT_EQ(cap.minWidth, 720);
        EXPECT_EQ(cap.maxWidth, 720);
        EXPECT_EQ(cap.minHeight, 480);
        EXPECT_EQ(cap.maxHeight, 480);
        EXPECT_EQ(cap.minInterval, 166833);
        EXPECT_EQ(cap.maxInterval, 166833);
        EXPECT_EQ(cap.format, VideoFormat::H264);
    }
    EXPECT_EQ(Named(devices, L"Card TS")->path, L"");
}

TEST_F(DeviceEnumTest, MicrophonesAreListedWithTheirRanges) {
    auto ranged = Microphone(L"Ranged", L"ranged");
    // Lowers just the minimum rate; the maximum of 48000 checked below is the type's default.
    ranged.pin.types[0].minSampleRate = 8000;
    ranged.pin.types[0].minChannels = 1;
    // A second type on the same pin gives a second capability, and the float flag with 32 bits
    // makes it PCMFloat beside the first one's PCM16.
    ranged.pin.types.push_back(dshow::test::AudioTypeSpec{});
    ranged.pin.types[1].isFloat = true;
    ranged.pin.types[1].bitsPerSample = 32;
    dshow::test::AddMicrophone(ranged);
    std::vector<AudioDevice> devices;
    ASSERT_TRUE(DShow::Device::EnumAudioDevices(devices));
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].path, L"ranged");
    ASSERT_EQ(devices[0].caps.size(), 2u);
    EXPECT_EQ(devices[0].caps[0].minSampleRate, 8000);
    EXPECT_EQ(devices[0].caps[0].maxSampleRate, 48000);
    EXPECT_EQ(devices[0].caps[0].minChannels, 1);
    EXPECT_EQ(devices[0].caps[0].format, DShow::AudioFormat::PCM16);
    EXPECT_EQ(devices[0].caps[1].format, DShow::AudioFormat::PCMFloat);
}

}  // namespace
}  // namespace dshow_test
