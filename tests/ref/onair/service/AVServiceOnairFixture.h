// The audio/video service over the real media library, against the loopback platform server: the user session logs in
// there, its live token goes to the library's own initialisation (live back end on the same server, the IM and
// core-library stand-ins, a recording local engine or the library's own), and the service's room calls reach the
// library. The process's library object is released once, when the service unloads: each program holds one case. Media
// runs put the manual clock on libobs's own clock (the real monotonic one) and let it follow that clock while the media
// runs.
#pragma once

#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Service/AV/AVService.h"
#include "avcore/AvCoreHub.h"
#include "im/ImHub.h"
#include "im/ImPeer.h"
#include "libVkLiveSdk/SdkUserState.h"
#include "libim/IMManager.h"
#include "libonair/LiveBackEndPaths.h"
#include "libonair/LiveRequestTestSupport.h"
#include "libonair/LiveServerFixture.h"
#include "libonair/RecordingLiveControl.h"
#include "livecontrol/LiveControl.h"
#include "src/Service/UserSession/SessionServerBase.h"
#include "vk_sdk/AvSdkByVK.h"
#include "zego/ZegoHub.h"

namespace avonair {

using sessiontest::Into;
using sessiontest::Result;

constexpr char kLargePath[] = "/live/largeLive/getConfig.do";
constexpr char kConfigPath[] = "/live/config/getConfig.do";
constexpr char kAnalyticsPath[] = "/live/config/bruried/getConfig.do";
constexpr char kIpPath[] = "/service/getIpInfo2.php";
constexpr char kEnterPath[] = "/live/sdk/entryLiveRoom.do";
constexpr char kApplyPath[] = "/live/sdk/applyPushStream.do";
constexpr char kLeavePath[] = "/live/sdk/leaveLiveRoom.do";
constexpr char kTokenText[] = "tok1;1400000001;sig-secret-1;biz_";
constexpr char kRoom[] = "R1";
constexpr char kGroup[] = "biz_R1";
// The media server of the room's records, as a peer's login names it.
constexpr char kMediaServers[] = "10.1.1.1:1935;";
// A meeting room (77 on the media server 10.1.1.1:1935) with the anchor's one stream, and the viewer's push grant.
constexpr char kEnterMeeting[] = R"({"code":"0","msg":"ok","data":{"masterId":"anchor","di_v2":1,"mix":0,
    "meeting":1,"multiPush":0,"roomId":77,"msu":"10.1.1.1","msp":1935,"txid":3,"config":{},
    "pullStreams":[{"uid":"anchor","mid":"anchor","sn":"s-anchor","sid":5,"st":2001,"ss":1,"di_v2":1}]}})";
constexpr char kOneStream[] = R"({"code":"0","data":{"direction":1,"encrypt":0,"pushStreams":[
    {"url":"rtmp://push/app/s55","streamType":2001,"streamName":"s55","streamId":55}],"pullStreams":[]}})";
constexpr char kOk[] = R"({"code":"0","msg":"ok","data":{}})";
// Room 77 of the user "u1", a meeting room on the media server 10.1.1.1:1935, where "anchor" is on air with stream 5.
constexpr char kEnterOwnMeeting[] = R"({"code":"0","msg":"ok","data":{"masterId":"u1","di_v2":1,"mix":0,
    "meeting":1,"multiPush":0,"roomId":77,"msu":"10.1.1.1","msp":1935,"txid":3,"config":{},
    "pullStreams":[{"uid":"anchor","mid":"anchor","sn":"s-anchor","sid":5,"st":2001,"ss":1,"di_v2":1}]}})";

// A device as the local engine lists it.
inline NS_VelkanliveSdk::DeviceInfo Device(const std::string& id, int type) {
    NS_VelkanliveSdk::DeviceInfo info;
    std::strncpy(info.id, id.c_str(), sizeof(info.id) - 1);
    info.type = type;
    return info;
}

class AVServiceOnairTest : public sessiontest::SessionServerBase {
protected:
    static constexpr const char* kStartPushPath = "/live/sdk/startPush2.do";
    static constexpr const char* kStopPushPath = "/live/sdk/pausePush2.do";

    void SetUp() override {
        engine = std::make_shared<onair_test::RecordingLiveControl>();
        SetUpService(engine);
    }
    // Installs `control` as the library's local engine, answers the library's start-up routes, loads the modules and
    // makes the service. With `media`, the manual clock first moves to libobs's clock, before anything waits on it.
    void SetUpService(std::shared_ptr<NS_VelkanliveSdk::LiveControl> control, bool media = false) {
        if (media) CatchUpWithRealTime();
        SessionServerBase::SetUp();
        AddRow<AVService>();
        AddRows();
        onair_test::UseLoopbackBackEnd(server);
        avcore::AvCoreHub::Instance().Reset();
        im::ImHub::Instance().Reset();
        zego::ZegoHub::Instance().Reset();
        IMManager::setIMCallback(nullptr);
        NS_VelkanliveSdk::SetLiveControl(std::move(control));
        // The room engine's own initialisation: its vendor token.
        Live(onair_test::backend::kRtcTokenPath, onair_test::backend::kRtcTokenReply);
        Live(kLargePath, R"({"code":"0","data":{"largeLive":0,"enableAAC":1}})");
        Live(kConfigPath, R"({"code":"0","data":{"config":{"superDefinition":{"fps1":"25"}}}})");
        // Media runs move the clock far ahead: they let the library upload no logs on its timers.
        Live(kAnalyticsPath, media ? R"({"code":"0","data":{"isUploadFile":0,"isUpload2":0}})"
                                   : R"({"code":"0","data":{"isUploadFile":1,"uploadErrorLogTimeGap":30}})");
        Live(kIpPath, R"({"code":0,"data":{"ip":"203.0.113.5","isp":"x"}})");
        Start();
        av = AVService::Create();
    }
    // The plain set-up with one camera and one microphone on the recording local engine, which connects.
    void SetUpWithCameraAndMic() {
        engine = std::make_shared<onair_test::RecordingLiveControl>();
        engine->SetDevices(4, {Device("dshow:cam#3A1", 4)});
        engine->SetDevices(1, {Device("wasapi:mic1", 1)});
        engine->SetConnectionCode(0);
        SetUpService(engine);
    }
    // Registers the further modules a suite loads beside the service, before any is loaded (none by default).
    virtual void AddRows() {}
    void TearDown() override {
        StopFollowingRealTime();
        onair_test::Waiter::WaitRequestsEnded();
        // The library's status tick sleeps on the manual clock: the clock moves on while the library stops.
        std::atomic<bool> done{false};
        std::thread worker([&] {
            NS_VelkanliveSdk::VelkanLiveSDK::getInstance()->unInitSdk(nullptr);
            done.store(true);
        });
        while (!done.load()) {
            if (std::optional<uint64_t> deadline = clock->PendingDeadline()) {
                clock->Advance(*deadline - clock->NowMs());
            } else {
                std::this_thread::yield();
            }
        }
        worker.join();
        im::ImHub::Instance().Drain();
        SessionServerBase::TearDown();
        im::ImHub::Instance().Reset();
        avcore::AvCoreHub::Instance().Reset();
        NS_VelkanliveSdk::SetLiveControl(nullptr);
        onair_test::ForgetLoopbackBackEnd();
        onair_test::ResetLiveRequest();
    }

    // Moves the clock by the service's retry steps, letting each retry run.
    void Retry(int times) {
        for (int i = 0; i < times; ++i) {
            Advance(50);
            for (int j = 0; j < 20; ++j) trdtest::PumpOnce();
        }
    }
    void Live(const char* path, const char* body) {
        server.Route("POST", path, vktest::ServerReply::Text(body, 200, "application/json"));
    }
    // Runs one call of the service and pumps the UI thread until its one answer, leaving the clock to media runs.
    template <class Call>
    Result Pumped(Call call) {
        Result r;
        call(Into(r));
        EXPECT_TRUE(trdtest::PumpUntil([&] { return r.calls > 0; }));
        EXPECT_EQ(r.calls, 1);
        return r;
    }
    // Runs one room call of the service and waits, moving the service's retry clock on, for its one answer.
    template <class Call>
    Result Answer(Call call) {
        Result r;
        call(Into(r));
        EXPECT_TRUE(trdtest::PumpUntil([&] {
            Retry(1);
            return r.calls > 0;
        }));
        onair_test::Waiter::WaitRequestsEnded();
        im::ImHub::Instance().Drain();
        avcore::AvCoreHub::Instance().Drain();
        Retry(2);
        EXPECT_EQ(r.calls, 1);
        return r;
    }
    Result EnterRoom() {
        return Answer([&](ResultCallback done) { av->EnterRoom(kRoom, "", false, "", "", "", "", std::move(done)); });
    }
    Result ExitRoom() {
        return Answer([&](ResultCallback done) { av->ExitRoom(std::move(done)); });
    }
    // Enters the own meeting room 77 as its master and goes on air with the camera and microphone of
    // SetUpWithCameraAndMic, pushed on the core road as stream 55.
    void GoOnAir(const char* enterReply = kEnterOwnMeeting) {
        Live(kApplyPath, kOneStream);
        Live(kLeavePath, kOk);
        Live(kStopPushPath, kOk);
        Live(kStartPushPath, R"({"code":"0","msg":"push stream succ","data":{}})");
        Live(kEnterPath, enterReply);
        Result entered = Answer([&](ResultCallback done) { av->EnterRoom(kRoom, "", true, "", "", "", "", done); });
        ASSERT_EQ(entered.code, 0) << entered.text;
        std::list<AVDeviceInfo> cameras;
        std::list<AVDeviceInfo> mics;
        av->OnCameraList += [&](const std::list<AVDeviceInfo>& list) { cameras = list; };
        av->OnMicList += [&](const std::list<AVDeviceInfo>& list) { mics = list; };
        Answer([&](ResultCallback done) { av->GetCameraList(done); });
        Answer([&](ResultCallback done) { av->GetMicList(done); });
        ASSERT_EQ(cameras.size(), 1u);
        ASSERT_EQ(mics.size(), 1u);
        Result camera = Answer([&](ResultCallback done) {
            av->OpenCamera(cameras.front().id, false,
                           [done](int code, std::string text, std::string) { done(code, text); });
        });
        ASSERT_EQ(camera.code, 0) << camera.text;
        Result mic = Answer([&](ResultCallback done) { av->OpenMic(mics.front().id, false, false, done); });
        ASSERT_EQ(mic.code, 0) << mic.text;
        Result pushed = Answer([&](ResultCallback done) { av->StartPushCameraStream(done); });
        ASSERT_EQ(pushed.code, 0) << pushed.text;
    }
    // Off air and out of the room, so the library stops with nothing under way.
    void GoOffAir() {
        Result stopped = Answer([&](ResultCallback done) { av->StopPushCameraStream(done); });
        EXPECT_EQ(stopped.code, 0) << stopped.text;
        Result left = ExitRoom();
        EXPECT_EQ(left.code, 0) << left.text;
    }
    static bool InGroup(const std::string& id) {
        const std::vector<std::string> members = im::ImHub::Instance().GroupMembers(kGroup);
        return std::find(members.begin(), members.end(), id) != members.end();
    }
    bool SdkLoggedIn() {
        return (NS_VelkanliveSdk::GetAvSdkByVK()->getSdkState() & NS_VelkanliveSdk::HADLOGIN_USERSTATE) != 0;
    }

    // Logs in with a live token the library reads and starts the service, which answers once the library is up.
    void LoginAndStart() {
        server.Route("POST", kLoginPath, sessiontest::Reply("0", sessiontest::LoginBody("SID-1", "u1")));
        RouteChain("SIG-1", onair_test::MakeInitToken(kTokenText));
        Result login = PasswordLogin();
        ASSERT_EQ(login.code, 0) << login.text;
        Result start;
        av->Start(Into(start));
        ASSERT_TRUE(trdtest::PumpUntil([&] {
            Retry(1);
            return start.calls > 0;
        }));
        ASSERT_EQ(start.code, 0);
    }

    // Frames carry the clock layer's time and libobs mixes and encodes them on the real monotonic clock: while media
    // runs, the manual clock keeps up with that clock.
    void FollowRealTime() {
        CatchUpWithRealTime();
        following = true;
        follower = std::thread([this] {
            while (following.load()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                CatchUpWithRealTime();
            }
        });
    }
    void StopFollowingRealTime() {
        following = false;
        if (follower.joinable()) follower.join();
    }

    // The recording local engine of the plain set-up.
    std::shared_ptr<onair_test::RecordingLiveControl> engine;
    AVService* av = nullptr;

private:
    void CatchUpWithRealTime() {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        const uint64_t realMs =
            static_cast<uint64_t>(now.tv_sec) * 1000 + static_cast<uint64_t>(now.tv_nsec) / 1'000'000;
        const uint64_t manualMs = clock->NowMs();
        if (realMs > manualMs) clock->Advance(realMs - manualMs);
    }

    std::atomic<bool> following{false};
    std::thread follower;
};

}  // namespace avonair
