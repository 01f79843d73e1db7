// The Zego stand-in lists the machine's devices under the ids the core road lists them by: a camera of the
// Video4Linux2 seam, and the sources and sinks of a private PulseAudio server, whose volumes and removals it follows.
#include <gtest/gtest.h>

#include "FakeV4l2.h"
#include "ZegoFixture.h"
#include "audio/AudioEndpoints.h"
#include "audio/SoundServer.h"
#include "dshow/TestDevices.h"
#include "dshow/V4l2Cameras.h"
#include "support/PulseAudioServer.h"

namespace {

using zego::DeviceKind;

class ZegoMachineDevicesTest : public zego_test::ZegoFixture {
protected:
    void SetUp() override {
        ZegoFixture::SetUp();
        ASSERT_TRUE(server_.Ok()) << server_.Log();
        sineModule_ = server_.AddSineSource("vk_mic", 440);
        ASSERT_GE(sineModule_, 0);
        ASSERT_GE(server_.AddNullSink("vk_speakers", "Speakers"), 0);
        audio::test::UseSoundServer(server_.Address());
        camera_ = std::make_shared<dshow::testing::FakeV4l2>();
        dshow::testing::FakeNode node;
        node.path = "/dev/video0";
        node.stableName = "/dev/v4l/by-id/usb-Cam-video-index0";
        node.card = "USB Cam";
        node.formats = {dshow::testing::FakeFormat{V4L2_PIX_FMT_YUYV, {{640, 480}}}};
        camera_->AddNode(node);
        dshow::test::SetV4l2Io(camera_);
    }
    void TearDown() override {
        dshow::test::ResetAll();
        audio::test::ResetSoundServer();
        ZegoFixture::TearDown();
    }

    // The "id|name" entries of the list `get` answers through its count argument. The count is read only once the
    // list has come back: an argument beside the call that fills it could be read before the call.
    template <typename GetList>
    static std::vector<std::string> Listed(GetList get) {
        int count = -1;
        ZEGO::AV::DeviceInfo* list = get(count);
        std::vector<std::string> out;
        for (int i = 0; i < count; ++i) out.push_back(std::string(list[i].deviceId) + "|" + list[i].deviceName);
        ZEGO::LIVEROOM::FreeDeviceList(list);
        return out;
    }

    vktest::PulseAudioServer server_;
    int sineModule_ = -1;
    std::shared_ptr<dshow::testing::FakeV4l2> camera_;
};

TEST_F(ZegoMachineDevicesTest, MachineDevicesFollowTheTestsOwnUnderTheCoreRoadsIds) {
    zego::ZegoDevices& devices = Hub().Client().Devices();
    devices.List(DeviceKind::kCamera, "synthetic-cam", "Synthetic");
    EXPECT_EQ(Listed([](int& count) { return ZEGO::LIVEROOM::GetVideoDeviceList(count); }),
              (std::vector<std::string>{"synthetic-cam|Synthetic", "/dev/v4l/by-id/usb-Cam-video-index0|USB Cam"}));
    EXPECT_EQ(Listed([](int& count) { return ZEGO::LIVEROOM::GetAudioDeviceList(ZEGO::AV::kAudioDeviceInput, count); }),
              std::vector<std::string>{"vk_mic|" + audio::AudioEndpoints::Find("vk_mic")->spec.name});
    EXPECT_EQ(
        Listed([](int& count) { return ZEGO::LIVEROOM::GetAudioDeviceList(ZEGO::AV::kAudioDeviceOutput, count); }),
        std::vector<std::string>{"vk_speakers|Speakers"});

    EXPECT_TRUE(ZEGO::LIVEROOM::SetAudioDevice(ZEGO::AV::kAudioDeviceInput, "vk_mic"));
    EXPECT_EQ(devices.Selected(DeviceKind::kMicrophone), "vk_mic");
    EXPECT_TRUE(ZEGO::LIVEROOM::SetSpeakerDeviceVolume("vk_speakers", 30));
    EXPECT_EQ(ZEGO::LIVEROOM::GetSpeakerDeviceVolume("vk_speakers"), 30);
    EXPECT_EQ(audio::AudioEndpoints::Find("vk_speakers")->volume, 30);
    EXPECT_TRUE(ZEGO::LIVEROOM::SetMicDeviceMute("vk_mic", true));
    EXPECT_TRUE(ZEGO::LIVEROOM::GetMicDeviceMute("vk_mic"));
}

TEST_F(ZegoMachineDevicesTest, MicrophoneTheServerRemovesReachesTheDeviceStateCallback) {
    const std::string name = audio::AudioEndpoints::Find("vk_mic")->spec.name;
    ASSERT_TRUE(server_.UnloadModule(sineModule_));
    ASSERT_TRUE(log.WaitForLine("OnAudioDeviceStateChanged 0 vk_mic " + name + " 1"))
        << ::testing::PrintToString(log.Lines());
    int count = -1;
    EXPECT_EQ(ZEGO::LIVEROOM::GetAudioDeviceList(ZEGO::AV::kAudioDeviceInput, count), nullptr);
    EXPECT_EQ(count, 0);
}

}  // namespace
