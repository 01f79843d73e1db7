// The session's profile and side queries against the loopback platform: person detail, real-name status, app
// lists, verification codes, the task report, the anchor, bankrupt and sentence queries with their retries.
#include "Service/UserSession/DomainInfo.h"
#include "Service/UserSession/SpecialWords.h"
#include "Util/RSAEncrypt.h"
#include "src/Service/UserSession/SessionServerFixture.h"

namespace sessiontest {
namespace {

// Runs the session object against a loopback server whose replies each test scripts, then checks
// both what the callbacks received and what the server recorded. The Into helpers copy callback
// arguments into plain result records, so a test sets its route, starts the request, pumps until
// the record's call counter rises and only then reads it. Tests that need a user begin with
// LoggedIn, the others with Start alone. Retries are driven by advancing a clock by hand, so their
// exact timing can be checked.
constexpr const char* kRealNamePath = "/learn/app/clientapi/user/verify/getUserRealNameVerifyStatus.do";
constexpr const char* kSendCodePath = "/learn-login/clientapi/user/sendVerCode.do";
constexpr const char* kTaskPath = "/learn/app/clientapi/live/pet/upFinishTask.do";

// The code starts at -1000, a value no test expects, so a callback that never ran cannot pass for
// a reported result.
struct AppsResult {
    int calls = 0;
    int code = -1000;
    std::string text;
    std::vector<std::pair<std::string, bool>> apps;  // (appId/appName, isPlugin)
};

// The record is captured by reference and must outlive the request. The DomainInfo pointers are
// read only inside the callback, so the tests do not depend on how long those objects live.
// Entries are appended, so a second call would show up as a longer list.
IUserSession::DomainListCallback IntoApps(AppsResult& r) {
    return [&r](int code, std::string text, const std::vector<DomainInfo*>& apps) {
        ++r.calls;
        r.code = code;
        r.text = std::move(text);
        for (DomainInfo* app : apps) r.apps.emplace_back(app->appId + "/" + app->appName, app->isPlugin);
    };
}

struct CheckResult {
    int calls = 0;
    int code = -1000;
    bool answer = false;
};

// Drops the text argument, since the checks are judged by code and answer alone. As with IntoApps,
// the record must outlive the request.
IUserSession::CheckCallback IntoCheck(CheckResult& r) {
    return [&r](int code, std::string, bool answer) {
        ++r.calls;
        r.code = code;
        r.answer = answer;
    };
}

class SessionProfileTest : public SessionServerTest {
protected:
    // The login route is set first because the loopback server needs its answer ready when
    // PasswordLogin sends the request.
    void LoggedIn() {
        Start();
        RoutePasswordLogin();
        ASSERT_EQ(PasswordLogin().code, 0);
        Settle();
    }
};

TEST_F(SessionProfileTest, PersonDetailReplacesTheRecordAndEmptiesTheLocalAvatar) {
    LoggedIn();
    Json::Value body;
    body["userName"] = "Alice";
    body["userImg"] = "http://127.0.0.1/a.png";
    body["allFullPath"] = "/1/2";
    body["allFullPathCn"] = "/一/二";
    body["verifyStatus"] = 2;
    // The scripted body carries no user id, yet the record must still hold "u1" afterwards:
    // replacing the details must not lose the identity of the logged-in user.
    server.Route("POST", kPersonPath, Reply("0", body));
    Result r;
    EXPECT_NE(session->QueryPersonInfo(Into(r)), nullptr);
    ASSERT_TRUE(Wait(r));
    EXPECT_EQ(r.code, 0);
    const PersonInfo& person = session->GetPersonInfo();
    EXPECT_EQ(person.id, "u1");
    EXPECT_EQ(person.userName, "Alice");
    EXPECT_EQ(person.userImg, "http://127.0.0.1/a.png");
    EXPECT_EQ(person.allFullPathCn, "/一/二");
    EXPECT_EQ(person.verifyStatus, 2);
    EXPECT_EQ(person.localAvatar, "");
    // QueryPersonInfo was given no id, so the session itself has to name the logged-in user in the
    // request.
    EXPECT_EQ(server.RequestsTo(kPersonPath).at(0).Query("searchedUserId"), "u1");

    // A failed query must leave the stored record alone: the callback gets code 3 with an empty
    // text, and the name from the first reply is still there.
    server.Route("POST", kPersonPath, vktest::ServerReply::Status(500));
    Result failed;
    session->QueryPersonInfo(Into(failed));
    ASSERT_TRUE(Wait(failed));
    EXPECT_EQ(failed.code, 3);
    EXPECT_EQ(failed.text, "");
    EXPECT_EQ(session->GetPersonInfo().userName, "Alice");
}

TEST_F(SessionProfileTest, RealNameStatusIsStoredAndFailuresShowTheMappedText) {
    LoggedIn();
    Json::Value body;
    // The status arrives as the string "1" and must be stored as the number 1.
    body["status"] = "1";
    body["msg"] = "verified";
    server.Route("GET", kRealNamePath, Reply("0", body));
    Result r;
    session->getUserRealNameVerifyStatus(Into(r));
    ASSERT_TRUE(Wait(r));
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.text, "verified");
    EXPECT_EQ(session->GetPersonInfo().verifyStatus, 1);
    struct Case {
        vktest::ServerReply reply;
        int code;
        std::string text;
    };
    // Known codes get a fixed text that wins over the server's message: code 4 sent with "x" comes
    // out as the mapped text. A code without a mapping, such as 17, keeps the server's own words.
    for (const auto& c :
         {Case{vktest::ServerReply::Status(500), 3, "网络异常"}, Case{Reply(4, Json::Value(), "x"), 4, "服务器错误"},
          Case{vktest::ServerReply::Text("not json"), 6, "json格式错误"},
          Case{Reply(17, Json::Value(), "own words"), 17, "own words"}}) {
        server.Route("GET", kRealNamePath, c.reply);
        Result f;
        session->getUserRealNameVerifyStatus(Into(f));
        ASSERT_TRUE(Wait(f));
        EXPECT_EQ(f.code, c.code);
        EXPECT_EQ(f.text, c.text);
    }
    // None of the four failures may overwrite the status stored by the first, successful query.
    EXPECT_EQ(session->GetPersonInfo().verifyStatus, 1);
}

TEST_F(SessionProfileTest, AppListsGiveTheirCodesAndDecryptableFields) {
    Start();
    Json::Value ok;
    Json::Value a;
    a["appId"] = "A1";
    a["appName"] = "One";
    // The flag is given once as a string and once as the number 0, since both forms have to be
    // understood.
    a["isPlugin"] = "1";
    Json::Value b;
    b["appId"] = "A2";
    b["appName"] = "Two";
    b["isPlugin"] = 0;
    ok["userAppArr"].append(a);
    ok["userAppArr"].append(b);
    // The outer reply code is "0" here and in the next case, so the inner bodyCode decides: "4"
    // reaches the callback as 5, and "1" as 4.
    Json::Value wrong;
    wrong["bodyCode"] = "4";
    wrong["bodyMsg"] = "密码错误";
    Json::Value refused;
    refused["bodyCode"] = "1";
    refused["bodyMsg"] = "no";
    struct Case {
        vktest::ServerReply reply;
        int code;
        std::string text;
        size_t apps;
    };
    for (const auto& c : {Case{Reply("0", ok), 0, "", 2}, Case{Reply("0", wrong), 5, "密码错误", 0},
                          Case{Reply("0", refused), 4, "no", 0}, Case{vktest::ServerReply::Status(500), 3, "", 0}}) {
        // Both queries get the same reply in each round, which shows that they interpret it alike.
        server.Route("POST", kAppsPath, c.reply);
        server.Route("POST", kAppsCodePath, c.reply);
        AppsResult byPassword;
        session->loginAppAndCompany("alice", "Secret1", IntoApps(byPassword));
        AppsResult byCode;
        session->queryUserAppIdsWithVerCode("13800000000", "4321", IntoApps(byCode));
        ASSERT_TRUE(trdtest::PumpUntil([&] { return byPassword.calls && byCode.calls; }));
        for (const AppsResult* r : {&byPassword, &byCode}) {
            EXPECT_EQ(r->code, c.code);
            EXPECT_EQ(r->text, c.text);
            EXPECT_EQ(r->apps.size(), c.apps);
        }
        // Only the successful case has entries, so this condition also guards the indexing below.
        if (c.apps == 2) {
            EXPECT_EQ(byPassword.apps[0], std::make_pair(std::string("A1/One"), true));
            EXPECT_EQ(byPassword.apps[1], std::make_pair(std::string("A2/Two"), false));
        }
    }
    // Takes the first of the four rounds' requests. The user name "alice" arrives as "ALICE" while
    // the password keeps its case, and value_or turns a failed decryption into an ordinary
    // mismatch.
    auto byPassword = server.RequestsTo(kAppsPath).at(0);
    EXPECT_EQ(rsa.DecryptLoginField(byPassword.Query("userName")).value_or(""), "ALICE");
    EXPECT_EQ(rsa.DecryptLoginField(byPassword.Query("password")).value_or(""), "Secret1");
    EXPECT_EQ(byPassword.Query("v"), "2");
    EXPECT_FALSE(byPassword.HasQuery("sid"));
    auto byCode = server.RequestsTo(kAppsCodePath).at(0);
    EXPECT_EQ(rsa.DecryptLoginField(byCode.Query("userName")).value_or(""), "13800000000");
    EXPECT_EQ(rsa.DecryptLoginField(byCode.Query("verCode")).value_or(""), "4321");
}

TEST_F(SessionProfileTest, VerificationCodeRequestReadsTheReturnCode) {
    Start();
    struct Case {
        const char* returnCode;
        int code;
        std::string text;
    };
    // The outer code is "0" in both cases, so returnCode alone decides. With "0" the text is "ok"
    // although the message says "too often"; with "-1" the code is 1 and the message is passed on.
    for (const auto& c : {Case{"0", 0, "ok"}, Case{"-1", 1, "too often"}}) {
        Json::Value reply;
        reply["code"] = "0";
        reply["message"] = "too often";
        reply["returnCode"] = c.returnCode;
        server.Route("POST", kSendCodePath, vktest::ServerReply::Json(reply));
        Result r;
        session->sendVerCode("138 0000", "ignored", "dev-1", Into(r));
        ASSERT_TRUE(Wait(r));
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.text, c.text);
    }
    auto request = server.RequestsTo(kSendCodePath).at(0);
    EXPECT_EQ(request.Query("mobilePhone"), "138 0000");
    EXPECT_EQ(request.Query("requestType"), "2");
    EXPECT_EQ(request.Query("deviceId"), "dev-1");
    // The encrypted field joins phone number and device id without a separator: "138 0000" and
    // "dev-1" give "138 0000dev-1".
    EXPECT_EQ(rsa.DecryptLoginField(request.Query("encryptCode")).value_or(""), "138 0000dev-1");
}

TEST_F(SessionProfileTest, RequestsWhoseFieldsCannotBeEncryptedFailWithoutSending) {
    Start();
    SetRSAEncryptCert("");
    AppsResult apps;
    session->loginAppAndCompany("alice", "pw", IntoApps(apps));
    // Nothing is pumped between call and check, so the failure has to be reported before the
    // method returns.
    EXPECT_EQ(apps.calls, 1);
    EXPECT_EQ(apps.code, 1);
    AppsResult appsByCode;
    session->queryUserAppIdsWithVerCode("1", "2", IntoApps(appsByCode));
    EXPECT_EQ(appsByCode.code, 1);
    Result code;
    session->sendVerCode("1", "", "d", Into(code));
    EXPECT_EQ(code.code, 1);
    EXPECT_EQ(code.text, "");
    EXPECT_EQ(server.RequestCount(), 0u);
}

TEST_F(SessionProfileTest, TaskReportPassesTheReplyThrough) {
    LoggedIn();
    server.Route("POST", kTaskPath, Reply("0", Member("done", "yes")));
    int calls = 0;
    std::string done;
    // The callback gets the whole reply, not just its body, which is why the value is read through
    // "body".
    session->upFinishTask([&](int code, Json::Value& value) {
        ++calls;
        EXPECT_EQ(code, 0);
        done = value["body"]["done"].asString();
    });
    ASSERT_TRUE(trdtest::PumpUntil([&] { return calls > 0; }));
    EXPECT_EQ(done, "yes");
    EXPECT_EQ(server.RequestsTo(kTaskPath).at(0).Query("taskCode"), "4");
}

TEST_F(SessionProfileTest, ChecksRetryEverySecondUntilAnAnswerAndKeepTheBankruptFlag) {
    LoggedIn();
    // The two checks fail in different ways first, one by HTTP status and one by reply code 7, and
    // both must lead to a retry rather than a callback.
    server.RouteSequence("GET", kAnchorPath, {vktest::ServerReply::Status(500), Reply("0", Member("isAnchor", "1"))});
    server.RouteSequence("GET", kBankruptPath,
                         {Reply("7", Json::Value(), "busy"), Reply("0", Member("isBankrupt", "1"))});
    EXPECT_FALSE(session->IsBankrupt());
    // Counted before the checks start, so that two more timers mean both retries are scheduled.
    const size_t timers = TimerCount();
    CheckResult anchor;
    session->IsAnchor(IntoCheck(anchor));
    CheckResult bankrupt;
    session->CheckIsBankrupt(IntoCheck(bankrupt));
    ASSERT_TRUE(WaitForTimers(timers + 2));  // both failed and wait for their retry
    EXPECT_EQ(anchor.calls, 0);
    EXPECT_EQ(bankrupt.calls, 0);
    // Stops one millisecond short of the second. The pumping gives a retry that fires too early
    // the chance to reach the server and be counted.
    Advance(999);
    for (int i = 0; i < 20; ++i) trdtest::PumpOnce();
    EXPECT_EQ(server.RequestsTo(kAnchorPath).size(), 1u);
    // 999 + 1 completes the 1000 ms, and the second scripted replies now answer both checks.
    Advance(1);
    ASSERT_TRUE(trdtest::PumpUntil([&] { return anchor.calls && bankrupt.calls; }));
    EXPECT_EQ(anchor.code, 0);
    EXPECT_TRUE(anchor.answer);
    EXPECT_TRUE(bankrupt.answer);
    EXPECT_TRUE(session->IsBankrupt());
    // Two requests were made, but the caller hears only of the final answer.
    EXPECT_EQ(anchor.calls, 1);
}

TEST_F(SessionProfileTest, RetriesStopAtLogoutWithoutACall) {
    LoggedIn();
    // These routes fail every time, so the retries would go on if logout did not end them.
    server.Route("GET", kAnchorPath, vktest::ServerReply::Status(500));
    server.Route("GET", kSentencePath, vktest::ServerReply::Status(500));
    const size_t timers = TimerCount();
    CheckResult anchor;
    session->IsAnchor(IntoCheck(anchor));
    session->QueryInteractiveSentence();
    ASSERT_TRUE(WaitForTimers(timers + 2));  // both failed and wait for their retry
    // The login itself asked for the sentences too, and the timers counted may be those two: wait until the anchor
    // request and both sentence requests reached the server, so none is still on its way when counting.
    ASSERT_TRUE(trdtest::PumpUntil(
        [&] { return server.RequestsTo(kAnchorPath).size() >= 1 && server.RequestsTo(kSentencePath).size() >= 2; }));
    ASSERT_EQ(DoLogout().code, 0);
    // The counts are taken after logout, so requests made before it do not matter; from here on
    // they must not grow.
    const size_t anchorRequests = server.RequestsTo(kAnchorPath).size();
    const size_t sentenceRequests = server.RequestsTo(kSentencePath).size();
    // The predicate is never true, so this call only lets time pass beyond the retry delay and is
    // expected to give up.
    EXPECT_FALSE(AdvanceUntil([] { return false; }, 1000, 3));
    EXPECT_EQ(server.RequestsTo(kAnchorPath).size(), anchorRequests);
    EXPECT_EQ(server.RequestsTo(kSentencePath).size(), sentenceRequests);
    // Logout drops the pending check silently; its callback is not even called with an error.
    EXPECT_EQ(anchor.calls, 0);
}

TEST_F(SessionProfileTest, InteractiveSentencesRefreshAfterLoginAndReplaceTheList) {
    Start();
    RoutePasswordLogin();
    Json::Value sentences;
    Json::Value one;
    one["id"] = "s1";
    one["sentence"] = "Hello";
    one["interactiveType"] = "3";
    sentences["greeting"].append(one);
    // Set before the login because the login itself starts this query. The first answer fails, so
    // the list can only be filled by the retry.
    server.RouteSequence("GET", kSentencePath, {vktest::ServerReply::Status(500), Reply("0", sentences)});
    ASSERT_EQ(PasswordLogin().code, 0);
    EXPECT_TRUE(session->GetSpecialWords().empty());
    ASSERT_TRUE(AdvanceUntil([&] { return !session->GetSpecialWords().empty(); }));
    // One failed request and one successful retry; no further request follows once the list has
    // arrived.
    EXPECT_EQ(server.RequestsTo(kSentencePath).size(), 2u);
    auto words = session->GetSpecialWords();
    ASSERT_EQ(words.size(), 1u);
    EXPECT_EQ(words[0]->id, "s1");
    EXPECT_EQ(words[0]->sentence, "Hello");
    EXPECT_EQ(words[0]->interactiveType, 3);
}

}  // namespace
}  // namespace sessiontest
