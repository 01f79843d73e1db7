// The camera push end to end over the real media library: the user logs in against the loopback platform server,
// enters a room as its anchor, lists and opens the local engine's synthetic camera and microphone through the service,
// and StartPushCameraStream puts them on air at nginx's RTMP module on 127.0.0.1, where ffprobe finds H.264 and AAC;
// StopPushCameraStream ends the push and the room is left.
#include <atomic>
#include <chrono>
#include <list>
#include <memory>
#include <string>
#include <thread>

#include "avmanager/AVManager.h"
#include "common/SyntheticDevices.h"
#include "common/TestPatternSource.h"
#include "common/ToneSource.h"
#include "libonair/EngineTestSupport.h"
#include "libonair/avmanager/SyntheticKinds.h"
#include "livecontrol/LiveControlImpl.h"
#include "livemanager/LiveManager.h"
#include "module/obs-libfdk/LibFdkAac.h"
#include "module/obs-x264/ObsX264.h"
#include "ref/onair/service/AVServiceOnairFixture.h"
#include "support/ChildProcess.h"
#include "support/GlDrivers.h"
#include "support/RtmpServer.h"
#include "support/TempDir.h"

namespace {

using namespace avonair;

constexpr char kPausePushPath[] = "/live/sdk/pausePush2.do";
constexpr char kStream[] = "s55";
// A room of the local engine's road (no meeting) with nobody else on air.
constexpr char kEnterLive[] = R"({"code":"0","msg":"ok","data":{"masterId":"u1","di_v2":1,"mix":0,
    "meeting":0,"multiPush":0,"roomId":77,"txid":3,"pullStreams":[],"config":{}}})";
// The encoders' settings of the push: 640 × 360 at 25 frames, H.264 at 800 kbit/s, AAC stereo at 44.1 kHz.
constexpr char kPushConfig[] = R"({"code":"0","data":{"config":{
    "superDefinition":{"fps1":"25","outputwidth1":"640","outputheight1":"360","videorate1":"800"},
    "keyinsec1":"1","presetcpu1":"ultrafast","samplerate1":"44100","channelsetup1":"2","audiobitrate1":"96"}}})";
constexpr auto kMediaWait = std::chrono::seconds(20);

class AVServicePushMedia : public AVServiceOnairTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(rtmp.Ok()) << rtmp.Log();
        vktest::KeepGlDriversLoaded();
        onair_modules::ObsX264::Install();
        onair_modules::LibFdkAac::Install();
        obs_func::TestPatternSource::SetFormat({640, 360, 25, 1});
        obs_func::ToneSource::SetTone({1000, 0.5, 480});
        cameraId = obs_func::SyntheticDevices::PlugCamera("Cam One", "/dev/video0");
        micId = obs_func::SyntheticDevices::PlugAudio(obs_func::SyntheticDeviceKind::Microphone, "Mic One", "{mic-1}");
        SetUpService(localEngine, true);
        Live(kConfigPath, kPushConfig);
        Live(kEnterPath, kEnterLive);
        Live(kApplyPath, ApplyBody().c_str());
        Live(kStartPushPath, kOk);
        Live(kPausePushPath, kOk);
        Live(kLeavePath, kOk);
    }
    void TearDown() override {
        AVServiceOnairTest::TearDown();
        obs_func::ToneSource::SetTone({});
    }

    // The push grant: the camera stream goes to nginx's recording application under kStream.
    std::string ApplyBody() const {
        return std::string(R"({"code":"0","data":{"direction":1,"encrypt":0,"pushStreams":[{"url":")") +
               rtmp.AppUrl("rec") + "/" + kStream + R"(","streamType":2001,"streamName":")" + kStream +
               R"(","streamId":55}],"pullStreams":[]}})";
    }

    vktest::RtmpServer rtmp;
    onair_test::ScopedConfigHome configHome;
    onair_test::SyntheticKinds kinds;
    std::string cameraId;
    std::string micId;
    std::shared_ptr<NS_VelkanliveSdk::LiveControlImpl> localEngine =
        std::make_shared<NS_VelkanliveSdk::LiveControlImpl>(std::make_shared<avmanager::AVManager>(),
                                                            std::make_shared<livemanager::LiveManager>());
};

// One case, as the process's library object is released once, when the service unloads.
TEST_F(AVServicePushMedia, TheOpenCameraAndMicrophoneGoOnAirAsH264AndAac) {
    server.Route("POST", kLoginPath, sessiontest::Reply("0", sessiontest::LoginBody("SID-1", "u1")));
    RouteChain("SIG-1", onair_test::MakeInitToken(kTokenText));
    ASSERT_EQ(PasswordLogin().code, 0);
    ASSERT_EQ(Pumped([&](ResultCallback done) { av->Start(std::move(done)); }).code, 0);
    Result entered =
        Pumped([&](ResultCallback done) { av->EnterRoom(kRoom, "", true, "", "", "", "", std::move(done)); });
    ASSERT_EQ(entered.code, 0) << entered.text;

    // The engine's synthetic devices are listed and opened through the service.
    std::list<AVDeviceInfo> cameras;
    std::list<AVDeviceInfo> mics;
    av->OnCameraList += [&](const std::list<AVDeviceInfo>& list) { cameras = list; };
    av->OnMicList += [&](const std::list<AVDeviceInfo>& list) { mics = list; };
    Pumped([&](ResultCallback done) { av->GetCameraList(std::move(done)); });
    Pumped([&](ResultCallback done) { av->GetMicList(std::move(done)); });
    ASSERT_EQ(cameras.size(), 1u);
    ASSERT_EQ(mics.size(), 1u);
    EXPECT_EQ(cameras.front().name, "Cam One");
    EXPECT_EQ(mics.front().name, "Mic One");
    Result camera;
    av->OpenCamera(cameras.front().id, false,
                   [&](int code, std::string text, std::string) { Into(camera)(code, std::move(text)); });
    ASSERT_TRUE(trdtest::PumpUntil([&] { return camera.calls > 0; }));
    ASSERT_EQ(camera.code, 0) << camera.text;
    Result mic = Pumped([&](ResultCallback done) { av->OpenMic(mics.front().id, false, false, std::move(done)); });
    ASSERT_EQ(mic.code, 0) << mic.text;

    FollowRealTime();
    Result pushed = Pumped([&](ResultCallback done) { av->StartPushCameraStream(std::move(done)); });
    ASSERT_EQ(pushed.code, 0) << pushed.text;
    EXPECT_EQ(av->GetCameraPushState(), AVCAMERA_PUSH_START);

    vktest::TempDir dir("probe");
    const std::string probe = dir.File("probe.txt");
    vktest::ChildProcess::Run({"ffprobe", "-v", "error", "-rw_timeout", "10000000", "-show_entries",
                               "stream=codec_name", "-of", "default=nw=1", rtmp.AppUrl("rec") + "/" + kStream},
                              probe, static_cast<int>(std::chrono::milliseconds(kMediaWait).count()));
    const std::string streams = dir.Read("probe.txt");
    EXPECT_NE(streams.find("codec_name=h264"), std::string::npos) << streams;
    EXPECT_NE(streams.find("codec_name=aac"), std::string::npos) << streams;

    Result stopped = Pumped([&](ResultCallback done) { av->StopPushCameraStream(std::move(done)); });
    EXPECT_EQ(stopped.code, 0) << stopped.text;
    EXPECT_EQ(av->GetCameraPushState(), AVCAMERA_PUSH_STOP);

    // Leaving the room closes the devices and ends the library's room work.
    Result left = Pumped([&](ResultCallback done) { av->ExitRoom(std::move(done)); });
    EXPECT_EQ(left.code, 0) << left.text;
    EXPECT_EQ(av->GetRoomState(), AV_ROOM_EXIT_OK);
    StopFollowingRealTime();
}

}  // namespace
