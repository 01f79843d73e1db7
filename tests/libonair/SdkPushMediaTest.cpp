// A common-room push of the process's SDK object (the one getInstance answers, both engines) through the real local
// engine: the room entry needs the reply's room configuration, and a synthetic camera and microphone opened with the
// SDK's slots reach nginx on 127.0.0.1 as H.264 and AAC; the back end hears of the push and its stop.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LiveBackEndPaths.h"
#include "LiveRequestTestSupport.h"
#include "LiveServerFixture.h"
#include "SdkServerSupport.h"
#include "avcore/AvCoreHub.h"
#include "common/SyntheticDevices.h"
#include "common/TestPatternSource.h"
#include "common/ToneSource.h"
#include "im/ImHub.h"
#include "libVkLiveSdk/VelkanLiveSDK.h"
#include "libim/IMManager.h"
#include "libim/TXIM.h"
#include "libonair/EngineTestSupport.h"
#include "libonair/avmanager/SyntheticKinds.h"
#include "libonair/livecontrol/PushRecording.h"
#include "livecontrol/LiveControl.h"
#include "module/obs-libfdk/LibFdkAac.h"
#include "module/obs-x264/ObsX264.h"
#include "support/ChildProcess.h"
#include "support/GlDrivers.h"
#include "support/RtmpServer.h"
#include "support/TempDir.h"

namespace {

using namespace onair_test::backend;

using namespace NS_VelkanliveSdk;
using obs_func::SyntheticDeviceKind;
using obs_func::SyntheticDevices;
using onair_test::Outcome;
using onair_test::Waiter;
using vktest::ServerReply;
using Calls = onair_test::SdkCalls;

constexpr char kRoom[] = "R1";
constexpr char kSelf[] = "u1";
constexpr char kOk[] = R"({"code":"0","msg":"ok","data":{}})";
// The 640x360 size and 25 frames here agree with the test pattern set in SetUp and with the width
// and height the test expects from ffprobe. A change to one of the three needs the other two
// checked.
constexpr char kConfig[] = R"({"code":"0","data":{"config":{
    "superDefinition":{"fps1":"25","outputwidth1":"640","outputheight1":"360","videorate1":"800"},
    "keyinsec1":"1","presetcpu1":"ultrafast","samplerate1":"44100","channelsetup1":"2","audiobitrate1":"96"}}})";
// The config object is empty but present. This reply and the next differ in that key alone, and
// the test expects the entry to succeed with it and to be refused without it.
constexpr char kEnterReply[] = R"({"code":"0","msg":"ok","data":{"masterId":"u1","di_v2":1,"mix":0,"meeting":0,
    "multiPush":0,"roomId":77,"msu":"10.1.1.1","msp":1935,"txid":3,"config":{},"pullStreams":[]}})";
// The same room without its configuration, which the room engine requires.
constexpr char kEnterReplyNoConfig[] = R"({"code":"0","msg":"ok","data":{"masterId":"u1","di_v2":1,"mix":0,
    "meeting":0,"multiPush":0,"roomId":77,"msu":"10.1.1.1","msp":1935,"txid":3,"pullStreams":[]}})";

// The address and name go into the JSON as they are, without escaping, so a quote or backslash in
// either would break the reply. The number is written without quotes and must stay an integer.
std::string StreamReply(const std::string& url, const std::string& name, int id) {
    return R"({"code":"0","data":{"direction":1,"encrypt":0,"pushStreams":[{"url":")" + url +
           R"(","streamType":2001,"streamName":")" + name + R"(","streamId":)" + std::to_string(id) +
           R"(}],"pullStreams":[]}})";
}

using onair_test::StreamOf;

// SetUp plugs the devices, routes the replies and initialises the SDK; TearDown un-initialises it
// and empties the hubs. The SDK object, the hubs and the signal sources are shared by the process,
// so what a test changes in them lasts until it is put back.
class SdkPushMediaTest : public onair_test::LiveServerFixture {
protected:
    void SetUp() override {
        LiveServerFixture::SetUp();
        vktest::KeepGlDriversLoaded();
        onair_modules::ObsX264::Install();
        onair_modules::LibFdkAac::Install();
        obs_func::TestPatternSource::SetFormat({640, 360, 25, 1});
        obs_func::ToneSource::SetTone({1000, 0.5, 480});
        SyntheticDevices::PlugCamera("Cam One", "/dev/video0");
        SyntheticDevices::PlugAudio(SyntheticDeviceKind::Microphone, "Mic One", "{mic-1}");
        avcore::AvCoreHub::Instance().Reset();
        im::ImHub::Instance().Reset();
        IMManager::setIMCallback(nullptr);
        SetLiveControl(LocalLiveControl());
        Reply(kLargePath, R"({"code":"0","data":{"largeLive":0,"enableAAC":1}})");
        Reply(kConfigPath, kConfig);
        Reply(kAnalyticsPath, R"({"code":"0","data":{"isUploadFile":0,"isUpload2":0}})");
        server.Route(
            "POST", kIpPath,
            ServerReply::Text(R"({"code":0,"data":{"ip":"203.0.113.5","isp":"cm"}})", 200, "application/json"));
        Reply(kLeavePath, kOk);
        Reply(kLeaveAnchorPath, kOk);
        Reply(kEnterPath, kEnterReply);
        Reply(kEnterAnchorPath, kEnterReply);
        // An application made before the test changes this reply gets stream s55 on port 1. The
        // test puts in its own server's address only after the room is entered, so the push is
        // what gets s60.
        Reply(kApplyPath, StreamReply("rtmp://127.0.0.1:1/none", "s55", 55));
        Reply(kStartPushPath, R"({"code":"0","msg":"push stream succ","data":{}})");
        Reply(kStopPushPath, kOk);
        Reply(kRtcTokenPath, kRtcTokenReply);
        sdk_ = VelkanLiveSDK::getInstance();
        sdk_->SetEnvMode(0);
        sdk_->SetLogPath(dir_.Path().c_str());
        Outcome init;
        sdk_->initSdk("app1", kSelf, onair_test::MakeInitToken(kTokenText).c_str(), "acct", init.Fn());
        // A fatal failure here skips the test body, but gtest still runs TearDown. That is why
        // sdk_ is set before the first assertion: TearDown calls through it.
        ASSERT_TRUE(init.Wait());
        ASSERT_EQ((Calls{{0, "success"}}), init.Calls());
        Settle();
    }
    // Work still running is let finish before the SDK is un-initialised, and again afterwards,
    // because un-initialising can start work of its own. The callbacks go before the message hub
    // is drained and reset.
    void TearDown() override {
        Settle();
        Outcome uninit;
        sdk_->unInitSdk(uninit.Fn());
        EXPECT_TRUE(uninit.Wait());
        Settle();
        IMManager::setIMCallback(nullptr);
        IMManager::getInstance()->setAnchorCheck(nullptr);
        im::ImHub::Instance().Drain();
        im::ImHub::Instance().Reset();
        avcore::AvCoreHub::Instance().Reset();
        obs_func::ToneSource::SetTone({});
        LiveServerFixture::TearDown();
    }
    // Requests are waited for at both ends, in case the entry threads or the work drained from the
    // hubs send more. The cast holds only while getInstance answers a TXIM.
    void Settle() {
        Waiter::WaitRequestsEnded();
        static_cast<TXIM*>(IMManager::getInstance())->WaitEntryThreads(10'000);
        im::ImHub::Instance().Drain();
        avcore::AvCoreHub::Instance().Drain();
        Waiter::WaitRequestsEnded();
    }
    // The client id of the first device of the type.
    std::string FirstDevice(int type) {
        // The count goes in as the room in the list, 150, and comes back as the number of devices
        // found. The two figures must match, or the SDK could write past the vector.
        std::vector<DeviceInfo> list(150);
        int count = 150;
        EXPECT_EQ(0, sdk_->getDeviceList(type, list.data(), &count));
        return count > 0 ? std::string(list[0].id) : std::string();
    }

    // These members outlive TearDown and are destroyed in reverse order, so the log directory is
    // still there while the SDK un-initialises. sdk_ is not owned: it points at the process's own
    // object.
    onair_test::ScopedConfigHome configHome_;
    onair_test::SyntheticKinds kinds_;
    vktest::TempDir dir_;
    VelkanLiveSDK* sdk_ = nullptr;
};

TEST_F(SdkPushMediaTest, CommonRoomPushReachesTheServerAsH264AndAac) {
    vktest::RtmpServer rtmp;
    ASSERT_TRUE(rtmp.Ok()) << rtmp.Log();
    // A reply without the room's configuration refuses the entry; with it, the room is entered.
    Reply(kEnterPath, kEnterReplyNoConfig);
    // Both entry routes get the same reply, so the result does not depend on which of them the SDK
    // asks.
    Reply(kEnterAnchorPath, kEnterReplyNoConfig);
    Outcome refused;
    sdk_->entryRoom(kRoom, 1, 1, 0, kSelf, "phone", "c1", "company", "subject", refused.Fn());
    ASSERT_TRUE(refused.Wait());
    Settle();
    EXPECT_NE(0, refused.Calls().at(0).first);
    Reply(kEnterPath, kEnterReply);
    Reply(kEnterAnchorPath, kEnterReply);
    Outcome entered;
    sdk_->entryRoom(kRoom, 1, 1, 0, kSelf, "phone", "c1", "company", "subject", entered.Fn());
    ASSERT_TRUE(entered.Wait());
    Settle();
    ASSERT_EQ(0, entered.Calls().at(0).first) << entered.Calls().at(0).second;

    const std::string camera = FirstDevice(4);
    const std::string mic = FirstDevice(1);
    ASSERT_FALSE(camera.empty());
    ASSERT_FALSE(mic.empty());
    ASSERT_EQ(0, sdk_->openCamera(camera.c_str(), 0));
    ASSERT_EQ(0, sdk_->openMic(mic.c_str()));

    const std::string url = rtmp.Url("s60");
    Reply(kApplyPath, StreamReply(url, "s60", 60));
    const std::string ids = camera + ";" + mic;
    char key[64] = {};
    Outcome pushed;
    sdk_->startPushStream(ids.c_str(), 2, key, pushed.Fn());
    ASSERT_TRUE(pushed.Wait());
    Settle();
    ASSERT_EQ((Calls{{0, " success"}}), pushed.Calls());
    EXPECT_EQ(1u, server.RequestsTo(kStartPushPath).size());

    // ffprobe reads the stream while the push is still running, so this must come before the stop.
    // Its own read limit is 10,000,000 microseconds, that is 10 seconds, well inside the limit on
    // the process.
    vktest::TempDir probe("probe");
    vktest::ChildProcess::Run({"ffprobe", "-v", "error", "-rw_timeout", "10000000", "-show_entries",
                               "stream=codec_name,width,height,sample_rate,channels", "-of", "default=nw=1", url},
                              probe.File("live.txt"), 30'000);
    const std::string live = probe.Read("live.txt");
    const auto h264 = StreamOf(live, "h264");
    const auto aac = StreamOf(live, "aac");
    // Both streams must be found before their fields are read, since at() throws on a missing key.
    // The probe's raw text goes into the failure message.
    ASSERT_FALSE(h264.empty()) << live;
    ASSERT_FALSE(aac.empty()) << live;
    EXPECT_EQ("640", h264.at("width"));
    EXPECT_EQ("360", h264.at("height"));

    Outcome stopped;
    sdk_->stopPushStream(key, stopped.Fn());
    ASSERT_TRUE(stopped.Wait());
    Settle();
    EXPECT_EQ((Calls{{0, "stopPushStream ok"}}), stopped.Calls());
    EXPECT_EQ(1u, server.RequestsTo(kStopPushPath).size());
    // The devices are closed only after the stop has been answered, because a camera in a running
    // push refuses to close.
    EXPECT_EQ(0, sdk_->closeCamera(camera.c_str()));
    EXPECT_EQ(0, sdk_->closeMic(mic.c_str()));
    Outcome left;
    sdk_->leaveRoom(kRoom, left.Fn());
    ASSERT_TRUE(left.Wait());
}

}  // namespace
