// The test camera over the real media library: outside a room the service opens the local engine's synthetic camera
// through its test device manager, the camera's frames run the service's filter chain in the library's pre-treatment
// slot and reach OnVideoDataIncoming through the device-test preview; with the vertical flip on, the picture that
// arrives is the camera's picture upside down.
#include <atomic>
#include <chrono>
#include <list>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Service/AV/ICameraSettings.h"
#include "avmanager/AVManager.h"
#include "common/SyntheticDevices.h"
#include "common/TestPatternSource.h"
#include "libonair/EngineTestSupport.h"
#include "libonair/avmanager/SyntheticKinds.h"
#include "livecontrol/LiveControlImpl.h"
#include "livemanager/LiveManager.h"
#include "ref/onair/service/AVServiceOnairFixture.h"
#include "support/GlDrivers.h"
#include "support/TempDir.h"

namespace {

using namespace avonair;

constexpr uint32_t kWidth = 160;
constexpr uint32_t kHeight = 120;
// The ramp's luma at the top and bottom rows, and what they are in the preview's RGB (0 and about 233), with room.
constexpr int kDark = 16;
constexpr int kBright = 216;
constexpr int kDarkMost = 30;
constexpr int kBrightLeast = 200;

// One I420 picture whose rows run from dark at the top to bright at the bottom (grey: U and V 128).
std::string RampClip() {
    std::string bytes;
    for (uint32_t row = 0; row < kHeight; ++row)
        bytes.append(kWidth, static_cast<char>(kDark + static_cast<int>(row * (kBright - kDark) / (kHeight - 1))));
    bytes.append(2 * ((kWidth + 1) / 2) * ((kHeight + 1) / 2), static_cast<char>(128));
    return bytes;
}

// The mean brightness of one row of a grey picture as the preview delivers it (the library hands previews on as
// 32-bit B, G, R, A; the green byte stands for the grey); -1 for a frame too short for its size.
int RowMean(const NS_VelkanliveSdk::VideoFrame& frame, int row) {
    const size_t stride = static_cast<size_t>(frame.width) * 4;
    if (frame.data == nullptr || frame.size < static_cast<int>(stride * frame.height)) return -1;
    long sum = 0;
    for (int x = 0; x < frame.width; ++x) sum += frame.data[stride * row + static_cast<size_t>(x) * 4 + 1];
    return static_cast<int>(sum / frame.width);
}

class AVServiceTestCameraMedia : public AVServiceOnairTest {
protected:
    void SetUp() override {
        vktest::KeepGlDriversLoaded();
        obs_func::TestPatternSource::SetFormat({kWidth, kHeight, 25, 1});
        obs_func::TestPatternSource::SetClip(clipDir.Write("ramp.yuv", RampClip()));
        obs_func::SyntheticDevices::PlugCamera("Cam One", "/dev/video0");
        SetUpService(localEngine, true);
    }
    void TearDown() override {
        AVServiceOnairTest::TearDown();
        obs_func::TestPatternSource::SetClip({});
    }

    // Pumps the UI thread (where previews are shown) until `pred` holds, for up to a minute.
    template <class Pred>
    bool PumpFor(Pred pred) {
        for (int i = 0; i < 6; ++i)
            if (trdtest::PumpUntil(pred)) return true;
        return false;
    }

    vktest::TempDir clipDir{"clip"};
    onair_test::ScopedConfigHome configHome;
    onair_test::SyntheticKinds kinds;
    std::shared_ptr<NS_VelkanliveSdk::LiveControlImpl> localEngine =
        std::make_shared<NS_VelkanliveSdk::LiveControlImpl>(std::make_shared<avmanager::AVManager>(),
                                                            std::make_shared<livemanager::LiveManager>());
};

// One case, as the process's library object is released once, when the service unloads.
TEST_F(AVServiceTestCameraMedia, WithTheVerticalFlipOnTheTestCamerasPictureArrivesUpsideDown) {
    server.Route("POST", kLoginPath, sessiontest::Reply("0", sessiontest::LoginBody("SID-1", "u1")));
    RouteChain("SIG-1", onair_test::MakeInitToken(kTokenText));
    ICameraSettings* settings = av->GetCameraSettings();
    int settingsChanged = 0;
    settings->OnSettingsChanged += [&] { ++settingsChanged; };
    ASSERT_EQ(PasswordLogin().code, 0);
    ASSERT_EQ(Pumped([&](ResultCallback done) { av->Start(std::move(done)); }).code, 0);

    // Every preview that arrives: its size and the mean luma of its top and bottom rows.
    struct Seen {
        int width = 0;
        int height = 0;
        int format = 0;
        int top = -1;
        int bottom = -1;
    };
    std::vector<Seen> seen;
    av->OnVideoDataIncoming += [&](USR_FRAMEVIDEO* f) {
        Seen s{f->frame->width, f->frame->height, f->frame->format};
        if (s.width > 0 && s.height > 0) {
            s.top = RowMean(*f->frame, 0);
            s.bottom = RowMean(*f->frame, s.height - 1);
        }
        seen.push_back(s);
    };

    // The engine's synthetic camera is listed and opened outside a room: the test device manager serves it.
    std::list<AVDeviceInfo> cameras;
    av->OnCameraList += [&](const std::list<AVDeviceInfo>& list) { cameras = list; };
    ASSERT_EQ(Pumped([&](ResultCallback done) { av->GetCameraList(std::move(done)); }).code, 0);
    ASSERT_EQ(cameras.size(), 1u);
    EXPECT_EQ(cameras.front().name, "Cam One");
    // Once the login's restore of the saved settings has run (flips, beauty and white: four changes), the flip goes on.
    ASSERT_TRUE(trdtest::PumpUntil([&] { return settingsChanged >= 4; }));
    EXPECT_FALSE(settings->GetVFlip());
    settings->SetVFlip(true);

    FollowRealTime();
    Result camera;
    std::string openedId;
    av->OpenCamera(cameras.front().id, false, [&](int code, std::string text, std::string id) {
        openedId = id;
        Into(camera)(code, std::move(text));
    });
    ASSERT_TRUE(trdtest::PumpUntil([&] { return camera.calls > 0; }));
    ASSERT_EQ(camera.code, 0) << camera.text;
    EXPECT_EQ(openedId, cameras.front().id);
    EXPECT_STREQ(DeviceMgrName(av->CurrentDeviceMgr()), "AVTestDeviceMgr");

    // The ramp runs dark to bright downwards; flipped (in I420, in the library's pre-treatment slot), the top row of
    // the preview is the bright one.
    ASSERT_TRUE(PumpFor([&] { return seen.size() >= 3; })) << "no preview frame arrived";
    for (const Seen& s : seen) {
        EXPECT_EQ(s.width, static_cast<int>(kWidth));
        EXPECT_EQ(s.height, static_cast<int>(kHeight));
        EXPECT_EQ(s.format, NS_VelkanliveSdk::VIDEO_FORMAT_ARGB32);
        EXPECT_GE(s.top, kBrightLeast);
        EXPECT_GE(s.bottom, 0);
        EXPECT_LE(s.bottom, kDarkMost);
    }

    // With the flip off again the picture arrives as the camera took it.
    settings->SetVFlip(false);
    const size_t before = seen.size();
    ASSERT_TRUE(PumpFor([&] { return seen.size() >= before + 8; }));
    EXPECT_GE(seen.back().top, 0);
    EXPECT_LE(seen.back().top, kDarkMost);
    EXPECT_GE(seen.back().bottom, kBrightLeast);

    EXPECT_EQ(Pumped([&](ResultCallback done) { av->CloseCamera(std::move(done)); }).code, 0);
    StopFollowingRealTime();
}

}  // namespace
