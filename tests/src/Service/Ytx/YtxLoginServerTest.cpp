// The group-chat adapter's set-up, login and logout against the voice-meeting layer: the SDK calls of Load, the login
// name and keys, the login completion over report sequences, the logout's three states with its retries on the
// manual clock, and the reply time limit.
#include <ctime>
#include <filesystem>

#include "src/LogCapture.h"
#include "src/Service/Ytx/YtxFixture.h"

namespace ytxtest {
namespace {

// Gives the arguments of the latest recorded SDK call of this name. A call that was not made
// yields the single text "<not called>", so a comparison fails with a readable message and back()
// is not reached on an empty list.
std::vector<std::string> Args(const char* call) {
    auto calls = ytx::YtxHub::Instance().CallsOf(call);
    return calls.empty() ? std::vector<std::string>{"<not called>"} : calls.back().args;
}

TEST_F(YtxTest, LoadRegistersTheTablesAndSetsTheSdkUpInOrder) {
    LoggedIn();
    const std::vector<std::string> expected = {"SetGeneralCallBackFuction", "SetChatRoomCallBackFuction",
                                               "SetMeetingCallBackFuction", "SetTraceFlagEX",
                                               "ECSDK_Initialize",          "SetInternalDNS",
                                               "SetServerEnvType"};
    // The whole list is compared, so an extra SDK call or a changed order during set-up fails here
    // as well as a missing one.
    EXPECT_EQ(hub().CallNames(), expected);
    for (const char* table : {"SetGeneralCallBackFuction", "SetChatRoomCallBackFuction", "SetMeetingCallBackFuction"}) {
        EXPECT_EQ(Args(table), std::vector<std::string>{"set"}) << table;
    }

    // The trace file is named by the local time of the clock layer, to the millisecond, in the ytx_log folder.
    const time_t seconds = static_cast<time_t>(win::WallMs() / 1000);
    tm local{};
    localtime_r(&seconds, &local);
    char stamp[64];
    // tm_year counts from 1900 and tm_mon from 0, hence the two corrections. 5 March 2024,
    // 07:08:09 and 45 ms would give "20240305_070809.045". The name matches only while the clock
    // layer reads the same here as it did during set-up.
    std::snprintf(stamp, sizeof(stamp), "%04d%02d%02d_%02d%02d%02d.%03d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(win::WallMs() % 1000));
    // The folder and the stamp are joined without a separator, so GetYtxLogDir has to end in a
    // slash. The next check pins that against the full path.
    const std::string tracePath = Get<IApp>()->GetYtxLogDir() + stamp;
    EXPECT_EQ(tracePath, tmp.Path() + "/P/log/ytx_log/" + stamp);
    EXPECT_EQ(Args("SetTraceFlagEX"), (std::vector<std::string>{"23", tracePath, "0", "10", "1"}));
    EXPECT_TRUE(std::filesystem::exists(tracePath));
    EXPECT_EQ(Args("SetInternalDNS"), (std::vector<std::string>{"0", "", "0", "1"}));
    EXPECT_EQ(Args("SetServerEnvType"),
              (std::vector<std::string>{"1", Get<IApp>()->GetConfigDir() + "ytx_config.xml"}));
    EXPECT_TRUE(hub().SelfInitialised());
    EXPECT_EQ(ytx->ConnectionState(), YtxImpl::kNotConnected);
}

TEST_F(YtxTest, LoginUsesEnterpriseAndUserIdWithTheKeysOfAppConfigAndNeverLogsTheToken) {
    // The capture starts before the login, so the check for the token at the end covers what the
    // login itself writes.
    LogCapture log;
    YLoggedIn();
    EXPECT_EQ(Args("Login"), (std::vector<std::string>{"1", kLoginName, "", kAppKey, kAppToken, "", ""}));
    EXPECT_EQ(hub().SelfAccount(), kLoginName);
    EXPECT_EQ(ytx->ConnectionState(), YtxImpl::kConnected);
    // These two lines must be present, which also shows that the capture works. Otherwise the
    // check that the token is absent could pass on an empty log.
    EXPECT_TRUE(log.Contains("YLogin"));
    EXPECT_TRUE(log.Contains("ytx.OnLogIn : 200"));
    EXPECT_FALSE(log.Contains(kAppToken)) << log.All();
}

TEST_F(YtxTest, LoginWithoutAppKeysOrWithRefusedKeysFailsWithTheReason) {
    LoggedIn("", "");
    Result missing;
    ytx->YLogin(Into(missing));
    ASSERT_TRUE(Await(missing));
    EXPECT_EQ(missing.code, ytx::kErrAppRefused);
    EXPECT_EQ(missing.text, "");

    // The layer now accepts another pair of keys, so this login is refused by the layer's own
    // check. The caller gets the same code as in the first case, and the connection state stays
    // where it was.
    hub().SetAcceptedApp("OTHER", "OTHER");
    Result refused;
    ytx->YLogin(Into(refused));
    ASSERT_TRUE(Await(refused));
    EXPECT_EQ(refused.code, ytx::kErrAppRefused);
    EXPECT_EQ(ytx->ConnectionState(), YtxImpl::kNotConnected);
}

TEST_F(YtxTest, WithoutACurrentCompanyTheLoginNameIsTheUserIdAlone) {
    LoggedIn();
    hub().SetAcceptedApp(kAppKey, kAppToken);
    // The employee is cleared after the set-up and before YLogin, because the login name is put
    // together at login time. The layer then sees kUserId where it otherwise sees kLoginName.
    Get<IOrg>()->SetCurEmployee(nullptr);
    LogCapture log;
    Result r;
    ytx->YLogin(Into(r));
    ASSERT_TRUE(Await(r));
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(hub().SelfAccount(), kUserId);
    EXPECT_TRUE(log.Contains("no current company")) << log.All();
}

TEST_F(YtxTest, LoginCompletionFollowsTheReportSequence) {
    LoggedIn();
    // One login and the reports played to it. A calls value of 0 goes with code -1000, which is
    // what a fresh Result holds until a completion writes to it.
    struct Case {
        std::vector<std::pair<int, int>> reports;  // (connection code, reason)
        int calls;
        int code;
        int32_t state;
    } cases[] = {
        {{{1, 200}}, 0, -1000, YtxImpl::kConnecting},
        {{{1, 200}, {0, 200}}, 1, 0, YtxImpl::kConnected},
        {{{1, 200}, {2, 520}}, 1, 520, YtxImpl::kNotConnected},
        {{{2, 520}}, 1, 520, YtxImpl::kNotConnected},
        {{{1, 200}, {1, 200}, {0, 200}}, 1, 0, YtxImpl::kConnected},
    };
    hub().Hold("Login");  // the layer's own reports never come: the test plays them
    // The cases share one adapter without a reset, so each starts in the state the one before
    // left: the second starts from kConnecting, the fourth from kNotConnected. In the fourth the
    // state alone would prove nothing, and the call count and code show that the report was
    // handled.
    for (const auto& c : cases) {
        Result r;
        ytx->YLogin(Into(r));
        // Connection code 1 leaves the login pending, 0 completes it with 0 and not with the
        // reason 200, and 2 completes it with the reason, here 520.
        for (auto [code, reason] : c.reports) hub().InjectConnectState(code, reason);
        Pump();
        EXPECT_EQ(r.calls, c.calls) << c.reports.size();
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.text, "");
        EXPECT_EQ(ytx->ConnectionState(), c.state);
    }
}

TEST_F(YtxTest, ALoginReportAfterTheTimeLimitIsDropped) {
    LoggedIn("ytx.replyTimeoutMs=4000\n");
    hub().Hold("Login");
    LogCapture log;
    Result r;
    ytx->YLogin(Into(r));
    // 3999 ms and then 1 ms pin the limit to exactly the configured 4000 ms.
    Pass(3999);
    EXPECT_EQ(r.calls, 0);
    Pass(1);
    EXPECT_EQ(r.calls, 1);
    EXPECT_EQ(r.code, -1);
    EXPECT_EQ(r.text, "");
    EXPECT_TRUE(log.Contains("no report within 4000 ms")) << log.All();
    // The held report arrives after the completion was used up by the time limit. It must not call
    // it a second time, so calls stays 1.
    hub().Release("Login");
    Pump();
    EXPECT_EQ(r.calls, 1);
    EXPECT_EQ(ytx->ConnectionState(), YtxImpl::kConnected);  // the state still follows the report
}

TEST_F(YtxTest, LogoutWhenNotConnectedAnswersAtOnceWithoutTheSdk) {
    LoggedIn();
    Result r;
    ytx->YLogout(Into(r));
    // There is no Pump between YLogout and this check, so the completion must have run inside the
    // call itself.
    EXPECT_EQ(r.calls, 1);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.text, "");
    EXPECT_TRUE(hub().CallsOf("Logout").empty());
}

TEST_F(YtxTest, LogoutWhenConnectedLogsOutAndLeavesTheGroupsRooms) {
    YLoggedIn();
    auto a = Peer("a");
    ASSERT_EQ(a->JoinMeeting("m1"), ytx::kReasonOk);
    Joined("m1");
    Result r;
    ytx->YLogout(Into(r));
    ASSERT_TRUE(Await(r));
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(hub().CallsOf("Logout").size(), 1u);
    EXPECT_FALSE(hub().SelfLoggedIn());
    // Only the peer is left in the meeting, and the last thing it received is the user's
    // departure. The logout therefore ends the membership without an ExitVoiceMeeting call.
    EXPECT_EQ(hub().MeetingMembers("m1"), std::vector<std::string>{"a"});
    EXPECT_EQ(a->Received().back().kind, ytx::PeerReceived::Kind::kMemberLeft);
    // The state follows login reports only.
    EXPECT_EQ(ytx->ConnectionState(), YtxImpl::kConnected);
}

TEST_F(YtxTest, LogoutWhileConnectingRetriesEvery500MsUntilConnected) {
    Result login;
    Connecting(login);

    Result r;
    ytx->YLogout(Into(r));
    // The tries at 500, 1000 and 1500 ms find the login still pending, so they neither call the
    // SDK nor complete the logout.
    for (int i = 0; i < 3; ++i) Pass(500);
    EXPECT_EQ(r.calls, 0);
    EXPECT_TRUE(hub().CallsOf("Logout").empty());
    hub().Release("Login");  // connecting (1), then connected (0, 200)
    Pump();
    ASSERT_EQ(ytx->ConnectionState(), YtxImpl::kConnected);
    // Becoming connected does not trigger the logout by itself. It waits for the next try, due
    // 2000 ms after YLogout, which is why nothing happens at 1999 ms.
    Pass(499);
    EXPECT_TRUE(hub().CallsOf("Logout").empty());
    Pass(1);
    EXPECT_EQ(hub().CallsOf("Logout").size(), 1u);
    ASSERT_TRUE(Await(r));
    EXPECT_EQ(r.code, 0);
}

TEST_F(YtxTest, LogoutWhileConnectingGivesUpAtItsLimit) {
    Result login;
    Connecting(login, "ytx.logoutWaitMs=2000\n");
    LogCapture log;
    Result r;
    ytx->YLogout(Into(r));
    for (int i = 0; i < 3; ++i) Pass(500);
    EXPECT_EQ(r.calls, 0);
    Pass(500);
    EXPECT_EQ(r.calls, 1);
    // Giving up at 2000 ms answers 1, so a caller can tell it from the -1 of a reply time limit.
    // The SDK's Logout is not called at all.
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.text, "");
    EXPECT_TRUE(log.Contains("giving up")) << log.All();
    EXPECT_TRUE(hub().CallsOf("Logout").empty());
}

TEST_F(YtxTest, LogoutRetriesEndAtUnload) {
    Result login;
    Connecting(login);
    Result r;
    ytx->YLogout(Into(r));
    Pass(500);
    // One try has already run, so the count includes the timer that would bring the next. It is
    // taken before UnLoad to show that unloading removes timers.
    const size_t timersBefore = TimerCount();
    ASSERT_GE(timersBefore, 1u);
    IModule* module = YtxImpl::ModuleRow();
    module->UnLoad();
    EXPECT_LT(TimerCount(), timersBefore);
    module->Release();
    // This spans many 500 ms steps, so a timer that survived the unload would show up as a Logout
    // call or a late completion. Pending completions are dropped at unload, not called with an
    // error.
    Pass(20000);
    EXPECT_EQ(r.calls, 0);
    EXPECT_EQ(login.calls, 0);
    EXPECT_TRUE(hub().CallsOf("Logout").empty());
    EXPECT_FALSE(hub().SelfInitialised());
}

}  // namespace
}  // namespace ytxtest
