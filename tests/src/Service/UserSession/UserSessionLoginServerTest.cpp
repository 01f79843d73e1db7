// The session's login chains against the loopback platform: the requests as sent, every result, cancelling, the
// token login and what a login leaves behind.
#include <algorithm>
#include <filesystem>
#include <functional>

#include "Service/Org/Employee.h"
#include "Util/FileUtil.h"
#include "Util/RSAEncrypt.h"
#include "base/Url.h"
#include "src/Service/UserSession/SessionServerFixture.h"

namespace sessiontest {
namespace {

namespace fs = std::filesystem;

// Runs the session's password, verification-code and launch-token logins against scripted platform
// replies and checks the requests sent, the results and the state left behind. A password or code
// login asks the platform for a user, then for the IM signature, then for the live token, and then
// starts the media library; a token login puts two platform steps of its own in front of that
// chain. Replies can be stalled or delayed to hold the chain at a chosen step while the test
// cancels it or tries another call. Since a login is refused unless the session is logged out,
// tests that repeat one after a success log out in between.
TEST_F(SessionServerTest, PasswordLoginRunsTheWholeChainAndOpensTheUsersStores) {
    Start();
    RoutePasswordLogin();
    std::vector<std::string> order;
    session->LoginEvent += [&] { order.push_back("LoginEvent"); };
    session->PlatformConnectedEvent += [&] { order.push_back("PlatformConnectedEvent"); };
    Result r;
    CancelTokenPtr handle = session->Login("alice", "Secret1", "", "AppName", true, true, [&](int code, std::string) {
        ++r.calls;
        r.code = code;
        order.push_back("completion");
    });
    ASSERT_NE(handle, nullptr);
    ASSERT_TRUE(Wait(r));
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(order, (std::vector<std::string>{"completion", "LoginEvent", "PlatformConnectedEvent"}));

    auto logins = server.RequestsTo(kLoginPath);
    ASSERT_EQ(logins.size(), 1u);
    const std::string cipher = logins[0].Form("loginInfo");
    // The account travels in upper case and the password unchanged, both inside the encrypted
    // field. The user record further down keeps the account as typed.
    EXPECT_EQ(rsa.DecryptLoginField(cipher).value_or(""), "ALICE,pwd=Secret1");
    EXPECT_EQ(logins[0].body,
              "loginInfo=" + base::Url::Escape(cipher) + "&strVer=" + GetAppVersion() + "&strOs=66&v=2");
    EXPECT_FALSE(logins[0].HasQuery("sid"));
    auto sigs = server.RequestsTo(kSigPath);
    ASSERT_EQ(sigs.size(), 1u);
    EXPECT_EQ(sigs[0].Query("userId"), "u1");
    EXPECT_EQ(sigs[0].Query("sid"), "SID-1");
    auto tokens = server.RequestsTo(kTokenPath);
    ASSERT_EQ(tokens.size(), 1u);
    EXPECT_EQ(tokens[0].Query("userName"), "alice");
    EXPECT_EQ(tokens[0].Query("forceRefresh"), "1");
    EXPECT_EQ(tokens[0].Query("sid"), "SID-1");

    Settle();
    auto calls = sdk->Calls();
    // The first three calls are the library's environment and log settings; what follows belongs
    // to the login. The numbers in it are the ones Start writes to app.config, such as 1400002 for
    // txsdk.appId.
    std::vector<std::string> afterLoad(calls.begin() + 3, calls.end());
    EXPECT_EQ(calls[0], "SetEnvMode(0)");
    EXPECT_EQ(calls[1], "SetLogPath(" + tmp.Path() + "/P/log/vkSdk/)");
    EXPECT_EQ(calls[2], "SetLogLevel(405)");
    EXPECT_EQ(afterLoad, (std::vector<std::string>{"SetIMSDK(***,,36862,1400002)", "SetConnCallback(fn)",
                                                   "initSdk(1400001,u1,***,vkType)", "SetDeviceChangeCallback(fn)"}));
    EXPECT_TRUE(fs::is_directory(tmp.Path() + "/P/log/vkSdk"));

    const SessionUserInfo& user = session->GetUserInfo();
    EXPECT_TRUE(session->IsLogin());
    EXPECT_TRUE(session->IsImConnected());
    EXPECT_EQ(user.account, "alice");
    EXPECT_EQ(user.secret, "Secret1");
    // The caller passed "AppName" but no app id, and the record ends up with "Quibra". With an app
    // id, as in the next test, the caller's name is kept.
    EXPECT_EQ(user.appName, "Quibra");
    EXPECT_EQ(user.userId, "u1");
    EXPECT_EQ(user.sid, "SID-1");
    EXPECT_EQ(user.userSig, "SIG-1");
    EXPECT_EQ(user.token, "LIVE-1");
    EXPECT_EQ(user.enterpriseId, "E1");
    EXPECT_EQ(user.mobilePhone, "13800000000");
    EXPECT_TRUE(user.companyLimit);
    const std::string docs = Get<IApp>()->GetDocumentDir();
    // The user id from the reply names the folder below the documents folder, so u1 gives docs/u1/
    // with the user's own config and file database in it.
    EXPECT_EQ(user.userDir, docs + "u1/");
    EXPECT_TRUE(fs::is_directory(user.userDir));
    EXPECT_TRUE(fs::exists(user.userDir + "user.config"));
    EXPECT_TRUE(fs::exists(user.userDir + "svrFile.db"));
    ASSERT_NE(session->GetCurEmployee(), nullptr);
    EXPECT_EQ(session->GetCurEmployee()->empId, "EMP1");
    ASSERT_NE(session->GetCurCompany(), nullptr);
    EXPECT_EQ(session->GetCurCompany()->enterpriseName, "Enterprise One");
    // A request to a path without a route would be counted here, so the chain must have sent
    // nothing beyond what was scripted.
    EXPECT_EQ(server.UnscriptedCount(), 0u);
}

TEST_F(SessionServerTest, AppIdJoinsTheBodyAndJoinLiveInfoPrecedesTheImSettings) {
    // This extra app.config line adds the SetJoinLiveInfo call, which must come before SetIMSDK.
    Start("vksdk.lmip=10.0.0.9:5000\n");
    RoutePasswordLogin();
    Result r = PasswordLogin("bob", "pw", "app 1");
    ASSERT_EQ(r.code, 0);
    auto logins = server.RequestsTo(kLoginPath);
    ASSERT_EQ(logins.size(), 1u);
    const std::string& body = logins[0].body;
    // The app id goes at the end of the body and is percent-encoded, so the space in "app 1"
    // becomes %20.
    EXPECT_TRUE(body.ends_with("&v=2&appId=app%201")) << body;
    EXPECT_EQ(session->GetUserInfo().appName, "AppName");
    Settle();
    auto calls = sdk->Calls();
    std::vector<std::string> afterLoad(calls.begin() + 3, calls.end());
    ASSERT_GE(afterLoad.size(), 2u);
    EXPECT_EQ(afterLoad[0], "SetJoinLiveInfo(10.0.0.9:5000)");
    EXPECT_EQ(afterLoad[1], "SetIMSDK(***,,36862,1400002)");
}

TEST_F(SessionServerTest, VerificationCodeLoginSendsTheAccountUnchangedInTheUrl) {
    Start();
    server.Route("POST", kVerCodePath, Reply("0", LoginBody("SID-2", "u2")));
    RouteChain();
    Result r;
    session->Login("Alice+1", "9876", "", "", false, false, Into(r));
    ASSERT_TRUE(Wait(r));
    EXPECT_EQ(r.code, 0);
    auto requests = server.RequestsTo(kVerCodePath);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Query("userName"), "Alice+1");
    // The raw query is checked as well as the decoded one: a bare plus sign in a query is commonly
    // read as a space, so it has to be sent as %2B.
    EXPECT_NE(requests[0].rawQuery.find("userName=Alice%2B1"), std::string::npos);
    EXPECT_EQ(requests[0].Query("verCode"), "9876");
    EXPECT_FALSE(requests[0].HasQuery("appId"));
    EXPECT_EQ(requests[0].Query("v"), "2");
    EXPECT_EQ(requests[0].Query("strOs"), "66");
    EXPECT_TRUE(requests[0].body.empty());
    EXPECT_EQ(session->GetUserInfo().account, "Alice+1");
    EXPECT_FALSE(session->GetUserInfo().companyLimit);
}

// One row of the failure table. `script` overrides routes of an otherwise working chain,
// `initCode` is what the library answers to its start, and `code` and `text` are what the
// completion must receive. A text of "*" accepts any non-empty text.
struct ResultCase {
    const char* name;
    std::function<void(vktest::PlatformServer&)> script;
    int initCode;
    int code;
    std::string text;
};

TEST_F(SessionServerTest, EveryFailingStepGivesItsCodeAndLeavesTheSessionLoggedOut) {
    Start();
    auto body = [](const char* status, const char* bodyCode, const char* msg) {
        Json::Value b;
        b["loginStatus"] = status;
        b["bodyCode"] = bodyCode;
        b["bodyMsg"] = msg;
        return b;
    };
    // The session maps the platform's numbers to its own: bodyCode 4 becomes 5, bodyCode 1 becomes
    // 4, and an envelope code of 4 with loginStatus 1 counts as success. A failure in a later step
    // gives 3, whatever the source reported: 7 from the signature request, HTTP 502 from the token
    // request or 6 from the library.
    const std::vector<ResultCase> cases = {
        {"code 4 with loginStatus 1 is success",
         [](auto& s) { s.Route("POST", kLoginPath, Reply(4, LoginBody("SID-4", "u4"))); }, 0, 0, ""},
        {"bodyCode 4 is a wrong password",
         [&](auto& s) { s.Route("POST", kLoginPath, Reply("0", body("0", "4", "密码错误"))); }, 0, 5, "密码错误"},
        {"bodyCode 1 is a refusal",
         [&](auto& s) { s.Route("POST", kLoginPath, Reply("0", body("0", "1", "账号停用"))); }, 0, 4, "账号停用"},
        {"an empty sid is a refusal", [](auto& s) { s.Route("POST", kLoginPath, Reply("0", LoginBody("", "u5"))); }, 0,
         4, ""},
        {"a user id that would leave the documents folder is a refusal",
         [](auto& s) { s.Route("POST", kLoginPath, Reply("0", LoginBody("SID", "../x"))); }, 0, 4, ""},
        {"a body that is not an object is a JSON error",
         [](auto& s) { s.Route("POST", kLoginPath, Reply("0", Json::Value("text"))); }, 0, 1, "*"},
        {"a network failure passes its code with no text",
         [](auto& s) { s.Route("POST", kLoginPath, vktest::ServerReply::Status(500)); }, 0, 3, ""},
        {"a failing IM signature gives 3",
         [](auto& s) {
             s.Route("POST", kLoginPath, Reply("0", LoginBody("SID", "u6")));
             s.Route("POST", kSigPath, Reply("7", Json::Value(), "sig refused"));
         },
         0, 3, "sig refused"},
        {"a failing live token gives 3",
         [](auto& s) {
             s.Route("POST", kLoginPath, Reply("0", LoginBody("SID", "u7")));
             s.Route("POST", kTokenPath, vktest::ServerReply::Status(502));
         },
         0, 3, "网络异常"},
        {"a failing IM login gives 3", [](auto& s) { s.Route("POST", kLoginPath, Reply("0", LoginBody("SID", "u8"))); },
         6, 3, "connect fail on login im"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The order counts: old routes go first so nothing is left from the previous row, then the
        // working chain is laid down, and the row's script comes last so that its replies win.
        server.ClearRoutes();
        RouteChain();
        c.script(server);
        // Set for each row, including those with 0, so that no row depends on what an earlier one
        // scripted.
        sdk->ScriptInit(c.initCode, "init refused");
        Result r = PasswordLogin();
        EXPECT_EQ(r.calls, 1);
        EXPECT_EQ(r.code, c.code);
        if (c.text == "*") {
            EXPECT_FALSE(r.text.empty());
        } else {
            EXPECT_EQ(r.text, c.text);
        }
        Settle();
        EXPECT_EQ(session->IsLogin(), c.code == 0);
        if (c.code == 0) {
            // Without this logout the following rows would be refused for their state before
            // reaching the step they test.
            ASSERT_EQ(DoLogout().code, 0);
        }
        // Logged out: the next login is accepted.
        EXPECT_FALSE(session->IsImConnected());
    }
}

TEST_F(SessionServerTest, StateRefusalsAnswerAtOnceWithTheirTexts) {
    Start();
    // Holding the reply back keeps the first login in state 1 for as long as the refusals are
    // checked.
    server.Route("POST", kLoginPath, Reply("0", LoginBody("SID", "u1")).StalledAfter(0));
    RouteChain();
    Result first;
    CancelTokenPtr handle = session->Login("alice", "pw", "", "", false, true, Into(first));
    ASSERT_NE(handle, nullptr);
    Result second;
    // A login refused for its state gives no handle at all, and its completion runs inside the
    // call.
    EXPECT_EQ(session->Login("alice", "pw", "", "", false, true, Into(second)), nullptr);
    EXPECT_EQ(second.calls, 1);
    EXPECT_EQ(second.code, 1);
    EXPECT_EQ(second.text, "can not login at current state:1");
    Result token;
    EXPECT_EQ(session->LoginByToken("p", "t", "e", "ph", "1", "tok", Into(token)), nullptr);
    EXPECT_EQ(token.text, "can not login at current state:1");
    Result logout;
    session->Logout(Into(logout));
    EXPECT_EQ(logout.calls, 1);
    EXPECT_EQ(logout.code, 1);
    EXPECT_EQ(logout.text, "cur state:1");
    EXPECT_EQ(first.calls, 0);
    handle->Cancel();
    // Cancelling completes the first login on the spot with code 2; the refusals before it had
    // left it untouched.
    EXPECT_EQ(first.code, 2);
    ASSERT_TRUE(server.WaitForStalled(1));
    server.ReleaseStalls();
}

TEST_F(SessionServerTest, CancelDuringThePlatformLoginOrTheImSignatureStopsTheChainOnce) {
    Start();
    for (const char* stalled : {kSigPath, kLoginPath}) {
        SCOPED_TRACE(stalled);
        server.ClearRoutes();
        server.ClearRequests();
        RoutePasswordLogin();
        // Replaces one route of the working chain with a stalled reply, so the login stops at
        // exactly the step under test.
        server.Route("POST", stalled,
                     std::string(stalled) == kLoginPath ? Reply("0", LoginBody("SID", "u1")).StalledAfter(0)
                                                        : Reply("0", Member("userSig", "S")).StalledAfter(0));
        Result r;
        CancelTokenPtr handle = session->Login("alice", "pw", "", "", false, true, Into(r));
        ASSERT_NE(handle, nullptr);
        // Cancelling before the server holds the request would test an earlier moment than the one
        // intended.
        ASSERT_TRUE(trdtest::PumpUntil([&] { return server.StalledCount() == 1; }));
        handle->Cancel();
        EXPECT_EQ(r.calls, 1);
        EXPECT_EQ(r.code, 2);
        EXPECT_EQ(r.text, "");
        EXPECT_TRUE(handle->IsCancelled());
        // A second cancel must be harmless. The released reply then gets 50 pumps in which to
        // arrive, and neither may complete the login again or carry the chain on to the live
        // token.
        handle->Cancel();
        server.ReleaseStalls();
        for (int i = 0; i < 50; ++i) trdtest::PumpOnce();
        EXPECT_EQ(r.calls, 1);
        EXPECT_FALSE(session->IsLogin());
        EXPECT_EQ(server.RequestsTo(kTokenPath).size(), 0u);
        // Logged out (state 2): a new login is accepted.
        Result again;
        // Only the stalled route is replaced; the rest of the chain is still in place from
        // RoutePasswordLogin, so the new login can run to its end.
        server.Route("POST", stalled,
                     std::string(stalled) == kLoginPath ? Reply("0", LoginBody("SID", "u1"))
                                                        : Reply("0", Member("userSig", "S")));
        session->Login("alice", "pw", "", "", false, true, Into(again));
        ASSERT_TRUE(Wait(again));
        EXPECT_EQ(again.code, 0);
        Settle();
        ASSERT_EQ(DoLogout().code, 0);
    }
}

TEST_F(SessionServerTest, CancelAfterTheImSignatureChangesNothingAndTheLoginCompletes) {
    Start();
    RoutePasswordLogin();
    // The delay of 200 ms keeps the token request open, so the cancel below falls after the
    // signature step.
    server.Route("POST", kTokenPath, Reply("0", Member("token", "T")).WithDelay(200));
    Result r;
    CancelTokenPtr handle = session->Login("alice", "pw", "", "", false, true, Into(r));
    ASSERT_TRUE(trdtest::PumpUntil([&] { return !server.RequestsTo(kTokenPath).empty(); }));
    handle->Cancel();
    // The handle reports that the cancel did not take effect, and the login goes on to succeed as
    // if it had not been tried.
    EXPECT_FALSE(handle->IsCancelled());
    EXPECT_EQ(r.calls, 0);
    ASSERT_TRUE(Wait(r));
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(session->IsLogin());
}

TEST_F(SessionServerTest, LoginThatCannotStartFailsInsideLoginAndItsHandleDoesNothing) {
    Start();
    SetRSAEncryptCert("");  // the credentials cannot be encrypted: nothing is sent
    Result r;
    // The completion has already run when Login returns, so a caller's callback cannot count on
    // having the handle yet.
    CancelTokenPtr handle = session->Login("alice", "pw", "", "", false, true, Into(r));
    EXPECT_EQ(r.calls, 1);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.text, "");
    // Unlike a refusal for the wrong state, a login that fails while starting still returns a
    // handle, and cancelling it neither completes the login again nor marks it cancelled.
    ASSERT_NE(handle, nullptr);
    handle->Cancel();
    EXPECT_EQ(r.calls, 1);
    EXPECT_FALSE(handle->IsCancelled());
    EXPECT_EQ(server.RequestCount(), 0u);
    EXPECT_FALSE(session->IsLogin());
}

TEST_F(SessionServerTest, TokenLoginSendsEncodedValuesAndNeverThePreviousSid) {
    Start();
    RoutePasswordLogin("OLD-SID", "u1");
    ASSERT_EQ(PasswordLogin().code, 0);
    Settle();
    // The first login's profile refreshes carry OLD-SID. They must have reached the server before
    // the requests are cleared, or a late one would be mistaken for part of the token login.
    ASSERT_TRUE(trdtest::PumpUntil(
        [&] { return !server.RequestsTo(kScreenPath).empty() && !server.RequestsTo(kSentencePath).empty(); }));
    ASSERT_EQ(DoLogout().code, 0);
    EXPECT_EQ(AppContext()->GetSid(), "");
    server.ClearRequests();

    RouteTokenLogin();
    Result r;
    ASSERT_NE(session->LoginByToken("plug in", "2", "emp/1", "139", "1700", "a+b=c", Into(r)), nullptr);
    ASSERT_TRUE(Wait(r));
    EXPECT_EQ(r.code, 0);

    auto requests = server.Requests();
    // The four are the two token steps, the IM signature and the live token.
    ASSERT_GE(requests.size(), 4u);
    EXPECT_EQ(requests[0].path, kH5Path);
    EXPECT_EQ(requests[1].path, kAppIdInfoPath);
    const std::string& raw = requests[0].rawQuery;
    // rfind with position 0 matches at the start of the string alone, so this is a prefix test. It
    // fixes the order of the fields and the encoding: space as %20, slash as %2F, plus as %2B and
    // equals as %3D.
    EXPECT_EQ(raw.rfind("pluginId=plug%20in&pluginType=2&emplId=emp%2F1&phone=139&time=1700&token=a%2Bb%3Dc", 0), 0u)
        << raw;
    for (const auto& req : requests) {
        SCOPED_TRACE(req.path);
        // Counting the entries catches a sid sent twice, which a lookup by name could hide.
        EXPECT_LE(std::count_if(req.query.begin(), req.query.end(), [](const auto& p) { return p.first == "sid"; }), 1);
        EXPECT_NE(req.Query("sid"), "OLD-SID");
    }
    // No sid exists for the first step. Its reply supplies NEW-SID, which the later steps must
    // carry.
    EXPECT_FALSE(requests[0].HasQuery("sid"));
    EXPECT_EQ(requests[1].Query("sid"), "NEW-SID");
    EXPECT_EQ(server.RequestsTo(kSigPath).at(0).Query("sid"), "NEW-SID");
    auto tokens = server.RequestsTo(kTokenPath);
    ASSERT_EQ(tokens.size(), 1u);
    // The record still holds the account "alice" from the earlier login, but the token login must
    // not send it.
    EXPECT_FALSE(tokens[0].HasQuery("userName"));

    const SessionUserInfo& user = session->GetUserInfo();
    EXPECT_EQ(user.account, "alice");  // kept from the account login
    EXPECT_EQ(user.secret, "Secret1");
    EXPECT_EQ(user.userId, "u9");
    EXPECT_EQ(user.appId, "A7");
    EXPECT_EQ(user.appName, "Seven");
    EXPECT_EQ(user.mobilePhone, "139");
    EXPECT_FALSE(user.companyLimit);
    EXPECT_EQ(user.enterpriseId, "E1");  // not written by a token login
    ASSERT_NE(session->GetCurEmployee(), nullptr);
    // A token login has no bound employee in its replies, so the current employee is filled from
    // the enterprise: E7 and "Ent Seven".
    EXPECT_EQ(session->GetCurEmployee()->empId, "E7");
    EXPECT_EQ(session->GetCurEmployee()->empName, "Ent Seven");
}

TEST_F(SessionServerTest, TokenLoginRefusalsGiveTheirTexts) {
    Start();
    RouteChain();
    struct Case {
        Json::Value reply;
        int code;
        std::string text;
    };
    Json::Value reopen;
    // The code is a JSON number here, not a string, and reaches the caller unchanged, while the
    // platform's "expired" gives way to a fixed text.
    reopen["code"] = 1101007;
    reopen["message"] = "expired";
    Json::Value noSid;
    noSid["code"] = "0";
    noSid["userId"] = "u1";
    for (const auto& c :
         {Case{reopen, 1101007, "请关闭当前页面，重新打开后重试"}, Case{noSid, 4, "登陆失败，Sid或者UserId为空！"}}) {
        // Both rows share one session. The second can run because the first refusal leaves the
        // session logged out.
        server.Route("POST", kH5Path, vktest::ServerReply::Json(c.reply));
        Result r;
        session->LoginByToken("p", "1", "e", "ph", "t", "tok", Into(r));
        ASSERT_TRUE(Wait(r));
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.text, c.text);
        EXPECT_FALSE(session->IsLogin());
    }
    // Both refusals come from the first reply, so the app information must not have been
    // requested.
    EXPECT_TRUE(server.RequestsTo(kAppIdInfoPath).empty());
}

}  // namespace
}  // namespace sessiontest
