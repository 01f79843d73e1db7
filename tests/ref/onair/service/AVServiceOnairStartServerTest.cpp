// The audio/video service's Start over the real media library: the user session logs in against the loopback
// platform server, its live token goes to the library's own initialisation (live back end on the same server, the IM
// and core-library stand-ins, a recording local engine), and Start answers only once that initialisation succeeded.
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "Service/AV/AVService.h"
#include "avcore/AvCoreHub.h"
#include "im/ImHub.h"
#include "libVkLiveSdk/SdkUserState.h"
#include "libim/IMManager.h"
#include "libonair/LiveRequestTestSupport.h"
#include "libonair/LiveServerFixture.h"
#include "libonair/RecordingLiveControl.h"
#include "livecontrol/LiveControl.h"
#include "src/Service/UserSession/SessionServerBase.h"
#include "vk_sdk/AvSdkByVK.h"

namespace {

using NS_VelkanliveSdk::GetAvSdkByVK;
using sessiontest::Into;
using sessiontest::Result;

constexpr char kLargePath[] = "/live/largeLive/getConfig.do";
constexpr char kConfigPath[] = "/live/config/getConfig.do";
constexpr char kAnalyticsPath[] = "/live/config/bruried/getConfig.do";
constexpr char kIpPath[] = "/service/getIpInfo2.php";
constexpr char kTokenText[] = "tok1;1400000001;sig-secret-1;biz_";

class AVServiceOnairStart : public sessiontest::SessionServerBase {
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
    bool SdkLoggedIn() { return (GetAvSdkByVK()->getSdkState() & NS_VelkanliveSdk::HADLOGIN_USERSTATE) != 0; }

    std::shared_ptr<onair_test::RecordingLiveControl> engine;
    AVService* av = nullptr;
};

// One case, as the process's library object is released once, when the service unloads.
TEST_F(AVServiceOnairStart, StartAnswersOnlyAfterTheLibrarysInitialisationSucceeded) {
    // The platform hands out a live token the library cannot read: its initialisation fails, so does the login.
    server.Route("POST", kLoginPath, sessiontest::Reply("0", sessiontest::LoginBody("SID-1", "u1")));
    RouteChain("SIG-1", "not-a-live-token");
    Result refused = PasswordLogin();
    EXPECT_NE(refused.code, 0);
    EXPECT_FALSE(session->IsLogin());
    EXPECT_FALSE(SdkLoggedIn());
    EXPECT_EQ(server.RequestsTo(kLargePath).size(), 1u) << "the library's initialisation ran";
    EXPECT_TRUE(engine->CallsTo("Init").empty());

    // Start is never answered with a success while the library is not initialised: it waits.
    const std::thread::id ui = std::this_thread::get_id();
    std::thread::id answeredOn;
    Result start;
    av->Start([&](int code, std::string text) {
        answeredOn = std::this_thread::get_id();
        Into(start)(code, std::move(text));
    });
    Retry(6);
    EXPECT_EQ(start.calls, 0);
    EXPECT_EQ(av->CurrentDeviceMgr(), nullptr);

    // A readable token: the library initialises against the live back end, the IM login is the user's.
    RouteChain("SIG-1", onair_test::MakeInitToken(kTokenText));
    Result accepted = PasswordLogin();
    ASSERT_EQ(accepted.code, 0) << accepted.text;
    EXPECT_TRUE(session->IsLogin());
    EXPECT_TRUE(SdkLoggedIn());
    EXPECT_EQ(engine->CallsTo("Init").size(), 1u);
    EXPECT_EQ(im::ImHub::Instance().SelfIdentifier(), "biz_u1");
    ASSERT_FALSE(server.RequestsTo(kConfigPath).empty());
    EXPECT_EQ(server.RequestsTo(kConfigPath).back().Form("appId"), "1400001");

    // The waiting Start now succeeds, once, on the UI thread, with the idle device manager current.
    ASSERT_TRUE(trdtest::PumpUntil([&] {
        Retry(1);
        return start.calls > 0;
    }));
    Retry(6);
    EXPECT_EQ(start.calls, 1);
    EXPECT_EQ(start.code, 0);
    EXPECT_EQ(start.text, "success");
    EXPECT_EQ(answeredOn, ui);
    EXPECT_STREQ(DeviceMgrName(av->CurrentDeviceMgr()), "AVFakeDeviceMgr");

    // A later Start finds the idle manager current and succeeds at once.
    Result again;
    av->Start(Into(again));
    ASSERT_TRUE(trdtest::PumpUntil([&] { return again.calls > 0; }));
    EXPECT_EQ(again.code, 0);
}

}  // namespace
