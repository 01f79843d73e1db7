// The Zego stand-in's devices: lists, selection, plugs and unplugs, volumes, mutes and switches.
#include <gtest/gtest.h>

#include "ZegoFixture.h"

namespace {

using zego::DeviceKind;
using zego_test::ZegoFixture;
using ZegoDevicesTest = ZegoFixture;

// Copies each entry into an "id|name" string and then frees the SDK's list, so the caller must not
// touch the pointer afterwards and must not pass the same list twice.
std::vector<std::string> Listed(ZEGO::AV::DeviceInfo* list, int count) {
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i) {
        out.push_back(std::string(list[i].deviceId) + "|" + list[i].deviceName);
    }
    ZEGO::LIVEROOM::FreeDeviceList(list);
    return out;
}

TEST_F(ZegoDevicesTest, ListsHoldTheDevicesATestListsUnderTheirIds) {
    zego::ZegoDevices& devices = Hub().Client().Devices();
    devices.List(DeviceKind::kCamera, "\\\\?\\usb#cam1", "Camera 1");
    devices.List(DeviceKind::kCamera, "synthetic-cam-2", "Camera 2");
    devices.List(DeviceKind::kMicrophone, "{0.0.1.00000000}.{mic}", "Mic");
    devices.List(DeviceKind::kSpeaker, "{0.0.0.00000000}.{spk}", "Speaker");
    // Starts at a value no list can have, so a call that failed to write the count would show. The
    // variable is reused, so each list is read before the next call overwrites it.
    int count = -1;
    ZEGO::AV::DeviceInfo* cameras = ZEGO::LIVEROOM::GetVideoDeviceList(count);
    EXPECT_EQ(Listed(cameras, count),
              (std::vector<std::string>{"\\\\?\\usb#cam1|Camera 1", "synthetic-cam-2|Camera 2"}));
    ZEGO::AV::DeviceInfo* mics = ZEGO::LIVEROOM::GetAudioDeviceList(ZEGO::AV::kAudioDeviceInput, count);
    EXPECT_EQ(Listed(mics, count), std::vector<std::string>{"{0.0.1.00000000}.{mic}|Mic"});
    ZEGO::AV::DeviceInfo* speakers = ZEGO::LIVEROOM::GetAudioDeviceList(ZEGO::AV::kAudioDeviceOutput, count);
    EXPECT_EQ(Listed(speakers, count), std::vector<std::string>{"{0.0.0.00000000}.{spk}|Speaker"});
    devices.Reset();
    // The count still holds 1 from the speakers, so the 0 checked next proves that an empty list
    // writes it too.
    EXPECT_EQ(ZEGO::LIVEROOM::GetVideoDeviceList(count), nullptr);
    EXPECT_EQ(count, 0);
}

TEST_F(ZegoDevicesTest, OnlyListedDevicesAreSelected) {
    zego::ZegoDevices& devices = Hub().Client().Devices();
    devices.List(DeviceKind::kCamera, "cam", "Camera");
    devices.List(DeviceKind::kMicrophone, "mic", "Mic");
    EXPECT_TRUE(ZEGO::LIVEROOM::SetVideoDevice("cam", 0));
    // The id is listed, but as a microphone: the lookup goes by kind as well as by id.
    EXPECT_FALSE(ZEGO::LIVEROOM::SetVideoDevice("mic", 0));
    // Same listed camera as in the accepted call; only the second argument differs, and 2 is
    // refused.
    EXPECT_FALSE(ZEGO::LIVEROOM::SetVideoDevice("cam", 2));
    EXPECT_TRUE(ZEGO::LIVEROOM::SetAudioDevice(ZEGO::AV::kAudioDeviceInput, "mic"));
    EXPECT_FALSE(ZEGO::LIVEROOM::SetAudioDevice(ZEGO::AV::kAudioDeviceOutput, "mic"));
    // The refused calls came after the accepted ones and must not have changed the selection.
    EXPECT_EQ(devices.Selected(DeviceKind::kCamera), "cam");
    EXPECT_EQ(devices.Selected(DeviceKind::kMicrophone), "mic");
}

TEST_F(ZegoDevicesTest, PlugsAndUnplugsReachTheDeviceStateCallback) {
    zego::ZegoDevices& devices = Hub().Client().Devices();
    devices.Plug(DeviceKind::kMicrophone, "mic", "Mic");
    devices.Plug(DeviceKind::kCamera, "cam", "Camera");
    devices.Unplug(DeviceKind::kMicrophone, "mic");
    devices.Plug(DeviceKind::kSpeaker, "spk", "Speaker");
    // The error is reported under the device's name, "Camera", whereas its id is "cam".
    devices.InjectDeviceError("Camera", 5);
    ASSERT_TRUE(Hub().Drain());
    // In these lines the final 0 stands for a plug and 1 for an unplug; the first number of the
    // audio lines is 0 for the microphone and 1 for the speaker. The lines keep the order of the
    // calls, audio and video mixed.
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{
                               "OnAudioDeviceStateChanged 0 mic Mic 0", "OnVideoDeviceStateChanged cam Camera 0",
                               "OnAudioDeviceStateChanged 0 mic Mic 1", "OnAudioDeviceStateChanged 1 spk Speaker 0",
                               "OnDeviceError Camera 5"}));
    // Unplugging also takes the device off the list, beyond reporting the change.
    EXPECT_FALSE(devices.Listed(DeviceKind::kMicrophone, "mic"));
    EXPECT_TRUE(NoCallbackOnThisThread());
}

TEST_F(ZegoDevicesTest, VolumesMutesAndSwitches) {
    zego::ZegoDevices& devices = Hub().Client().Devices();
    devices.List(DeviceKind::kMicrophone, "mic", "Mic");
    devices.List(DeviceKind::kSpeaker, "spk", "Speaker");
    // A device that was just listed starts at full volume.
    EXPECT_EQ(ZEGO::LIVEROOM::GetMicDeviceVolume("mic"), 100);
    EXPECT_TRUE(ZEGO::LIVEROOM::SetMicDeviceVolume("mic", 40));
    EXPECT_EQ(ZEGO::LIVEROOM::GetMicDeviceVolume("mic"), 40);
    // 100 is the upper end, so 101 is refused rather than clamped.
    EXPECT_FALSE(ZEGO::LIVEROOM::SetMicDeviceVolume("mic", 101));
    // The speaker is listed, but the microphone call doesn't find it.
    EXPECT_FALSE(ZEGO::LIVEROOM::SetMicDeviceVolume("spk", 10));
    // An unknown id reads as -1, which can't be mistaken for the valid volume 0 checked below.
    EXPECT_EQ(ZEGO::LIVEROOM::GetMicDeviceVolume("nothing"), -1);
    EXPECT_TRUE(ZEGO::LIVEROOM::SetSpeakerDeviceVolume("spk", 0));
    EXPECT_EQ(ZEGO::LIVEROOM::GetSpeakerDeviceVolume("spk"), 0);
    EXPECT_FALSE(ZEGO::LIVEROOM::GetMicDeviceMute("mic"));
    EXPECT_TRUE(ZEGO::LIVEROOM::SetMicDeviceMute("mic", true));
    EXPECT_TRUE(ZEGO::LIVEROOM::GetMicDeviceMute("mic"));
    EXPECT_FALSE(ZEGO::LIVEROOM::SetMicDeviceMute("nothing", true));
    EXPECT_TRUE(ZEGO::LIVEROOM::EnableMic(false));
    EXPECT_FALSE(devices.MicEnabled());
    EXPECT_TRUE(ZEGO::LIVEROOM::EnableSpeaker(false));
    EXPECT_FALSE(devices.SpeakerEnabled());
    EXPECT_TRUE(ZEGO::LIVEROOM::EnableMixSystemPlayout(true));
    EXPECT_TRUE(devices.MixSystemPlayout());
    // A scripted refusal.
    Hub().ScriptReturn("EnableMic", 1);
    EXPECT_FALSE(ZEGO::LIVEROOM::EnableMic(true));
    // The microphone was switched off earlier in the test, so false here shows that the refused
    // call didn't take effect.
    EXPECT_FALSE(devices.MicEnabled());
}

}  // namespace
