// The synthetic devices a development run asks the library for: a colour-bar camera on the DirectShow layer, a tone
// microphone and a speaker on the audio endpoints, each added once and listed by the media vendor under the same ids,
// nothing for an empty request.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/AudioEndpoints.h"
#include "base/TextConv.h"
#include "dshow/DeviceRegistry.h"
#include "dshow/Guids.h"
#include "libVkLiveSdk/SyntheticDeviceSetup.h"
#include "zego/ZegoHub.h"

namespace {

std::vector<std::shared_ptr<dshow::DeviceRecord>> SyntheticCameras() {
    std::vector<std::shared_ptr<dshow::DeviceRecord>> found;
    const std::wstring path = base::Utf8ToWide(onair_dev::kSyntheticCameraPath);
    for (const auto& record : dshow::DeviceRegistry::Listed(dshow::CLSID_VideoInputDeviceCategory)) {
        if (record->Listed().path == path) found.push_back(record);
    }
    return found;
}

bool OnVendor(zego::DeviceKind kind, const std::string& id) {
    return zego::ZegoHub::Instance().Client().Devices().Listed(kind, id);
}

size_t EndpointsWithId(audio::DataFlow flow, const std::string& id) {
    size_t count = 0;
    for (const auto& endpoint : audio::AudioEndpoints::Active(flow)) count += endpoint.spec.id == id ? 1 : 0;
    return count;
}

class SyntheticDeviceSetupTest : public ::testing::Test {
protected:
    void SetUp() override { Clear(); }
    void TearDown() override { Clear(); }
    static void Clear() {
        dshow::DeviceRegistry::Clear();
        audio::test::Reset();
        zego::ZegoHub::Instance().Client().Devices().Reset();
    }
};

TEST_F(SyntheticDeviceSetupTest, CameraAndMicAreListedOnceAsTheDefaults) {
    EXPECT_EQ(VKL_AddSyntheticDevices("camera,mic"), 2);
    // Asked again (the program started twice in one process by a test): nothing more is added.
    EXPECT_EQ(VKL_AddSyntheticDevices("camera,mic"), 0);

    const auto cameras = SyntheticCameras();
    ASSERT_EQ(cameras.size(), 1u);
    EXPECT_EQ(base::WideToUtf8(cameras[0]->Listed().name), onair_dev::kSyntheticCameraName);
    EXPECT_EQ(EndpointsWithId(audio::DataFlow::Capture, onair_dev::kSyntheticMicId), 1u);
    EXPECT_EQ(EndpointsWithId(audio::DataFlow::Render, onair_dev::kSyntheticSpeakerId), 1u);
    const auto mic = audio::AudioEndpoints::Default(audio::DataFlow::Capture, audio::Role::Communications);
    ASSERT_TRUE(mic.has_value());
    EXPECT_EQ(mic->spec.id, onair_dev::kSyntheticMicId);
    const auto speaker = audio::AudioEndpoints::Default(audio::DataFlow::Render, audio::Role::Console);
    ASSERT_TRUE(speaker.has_value());
    EXPECT_EQ(speaker->spec.id, onair_dev::kSyntheticSpeakerId);
    // The vendor road opens them under the ids the core road gives them.
    EXPECT_TRUE(OnVendor(zego::DeviceKind::kCamera, onair_dev::kSyntheticCameraPath));
    EXPECT_TRUE(OnVendor(zego::DeviceKind::kMicrophone, onair_dev::kSyntheticMicId));
    EXPECT_TRUE(OnVendor(zego::DeviceKind::kSpeaker, onair_dev::kSyntheticSpeakerId));
}

TEST_F(SyntheticDeviceSetupTest, EachKindAloneAndUnknownKindsAreRefused) {
    struct Case {
        const char* kinds;
        int answer;
        size_t cameras;
        size_t mics;
    };
    const Case cases[] = {
        {"", 0, 0, 0},      {nullptr, 0, 0, 0},    {"camera", 1, 1, 0},     {"mic", 1, 0, 1},
        {",mic,", 1, 0, 1}, {"speaker", -1, 0, 0}, {"tv,camera", -1, 1, 0},
    };
    for (const Case& c : cases) {
        Clear();
        EXPECT_EQ(VKL_AddSyntheticDevices(c.kinds), c.answer) << (c.kinds ? c.kinds : "null");
        EXPECT_EQ(SyntheticCameras().size(), c.cameras) << (c.kinds ? c.kinds : "null");
        EXPECT_EQ(EndpointsWithId(audio::DataFlow::Capture, onair_dev::kSyntheticMicId), c.mics)
            << (c.kinds ? c.kinds : "null");
        EXPECT_EQ(OnVendor(zego::DeviceKind::kCamera, onair_dev::kSyntheticCameraPath), c.cameras == 1)
            << (c.kinds ? c.kinds : "null");
        EXPECT_EQ(OnVendor(zego::DeviceKind::kMicrophone, onair_dev::kSyntheticMicId), c.mics == 1)
            << (c.kinds ? c.kinds : "null");
    }
}

}  // namespace
