// The audio/video service over the real media library, against the loopback platform server: the user session logs in
// there, its live token goes to the library's own initialisation (live back end on the same server, the IM and
// core-library stand-ins, a recording local engine), and the service's room calls reach the library. The process's
// library object is released once, when the service unloads: each program holds one case.
#pragma once

#include <algorithm>
#include <atomic>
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
#include "libonair/LiveRequestTestSupport.h"
#include "libonair/LiveServerFixture.h"
#include "libonair/RecordingLiveControl.h"
#include "livecontrol/LiveControl.h"
#include "src/Service/UserSession/SessionServerBase.h"
#include "vk_sdk/AvSdkByVK.h"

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
    "meeting":1,"multiPush":0,"roomId":77,"msu":"10.1.1.1","msp":1935,"txid":3,
    "pullStreams":[{"uid":"anchor","mid":"anchor","sn":"s-anchor","sid":5,"st":2001,"ss":1,"di_v2":1}]}})";
constexpr char kOneStream[] = R"({"code":"0","data":{"direction":1,"encrypt":0,"pushStreams":[
    {"url":"rtmp://push/app/s55","streamType":2001,"streamName":"s55","streamId":55}],"pullStreams":[]}})";
constexpr char kOk[] = R"({"code":"0","msg":"ok","data":{}})";

class AVServiceOnairTest : public sessiontest::SessionServerBase {
protected:
    void SetUp() override {
        SessionServerBase::SetUp();
        AddRow<AVService>();
        onair_test::UseLoopbackBackEnd(server);
        avcore::AvCoreHub::Instance().Reset();
        im::ImHub::Instance().Reset();
        IMManager::setIMCallback(nullptr);
        engine = std::make_shared<onair_test::RecordingLiveControl>();
        NS_VelkanliveSdk::SetLiveControl(engine);
        auto live = [this](const char* path, const char* body) {
            server.Route("POST", path, vktest::ServerReply::Text(body, 200, "application/json"));
        };
        live(kLargePath, R"({"code":"0","data":{"largeLive":0,"enableAAC":1}})");
        live(kConfigPath, R"({"code":"0","data":{"config":{"superDefinition":{"fps1":"25"}}}})");
        live(kAnalyticsPath, R"({"code":"0","data":{"isUploadFile":1,"uploadErrorLogTimeGap":30}})");
        live(kIpPath, R"({"code":0,"data":{"ip":"203.0.113.5","isp":"x"}})");
        Start();
        av = AVService::Create();
    }
    void TearDown() override {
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

    std::shared_ptr<onair_test::RecordingLiveControl> engine;
    AVService* av = nullptr;
};

}  // namespace avonair
