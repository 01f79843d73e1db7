// The room engine's business client against the loopback server: environment, header lines, the reply envelope,
// initialisation with the real-time token, room entry with media-host resolution, streams, recording and merge
// configurations.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "LiveBackEndPaths.h"
#include "LiveRequestTestSupport.h"
#include "LiveServerFixture.h"
#include "LogCapture.h"
#include "common/JsonUtil.h"
#include "common/KeyValueStore.h"
#include "libVKLive/LiveRequest.h"
#include "support/UnusedPort.h"
#include "util/CUtils.h"

namespace {

using namespace onair_test::backend;

using onair_test::LogCapture;
using onair_test::Waiter;
using namespace VKLIVE_INTER;

// Drives the engine's request client against a local HTTP server that gives scripted replies and
// records what it was sent. Each test scripts a path, starts a request, blocks until its callback
// has run, then checks the callback's values, the recorded request and the state the client keeps.
// That client is a single shared instance whose token, room and live id outlast a request, so it
// is reset around each test. Initialisation comes before entry where tokens matter, and a
// successful entry supplies the live id, user type and txid that later requests send.
constexpr char kRtcPath[] = "/live/sdk/getRtcTokenStr.do";
constexpr char kChangePath[] = "/live/sdk/changeAnchor.do";
constexpr char kOk[] = R"({"code":"0","msg":"ok","data":{}})";

std::string B64(const std::string& text) {
    return vklive::CUtils::base64_encode(reinterpret_cast<const unsigned char*>(text.data()),
                                         static_cast<unsigned int>(text.size()));
}

const std::string kSdkToken = B64("head;" + B64(R"({"at":"acc"})"));
// The init token is built from four fields split by semicolons. The first is the SDK token, itself
// Base64 around another Base64 text; the last, biz7, comes back as bizNo.
const std::string kInitToken = onair_test::MakeInitToken(kSdkToken + ";1400;imsig;biz7");
// One token string carries the credentials of both real-time services. The merge type later picks
// which half getMergeConfig returns.
const std::string kRtcTokenStr =
    B64(R"({"trtc":{"trtcAppId":1400555,"trtcToken":"trtcTok","tlvbAppId":11,"tlvbBizId":22},)"
        R"("zego":{"appId":"zegoApp","key":"zegoKey"}})");

// The outer fps1 of 24 is the common value and superDefinition overrides it with 30. The encrypt
// value stands beside the streams, not in them, yet ends up in each push stream.
const char kEnterReply[] = R"({"code":"0","data":{"roomId":55,"masterId":"anchor1","msu":"media.example.com",
    "msp":1935,"txid":66,"pf":2,"encrypt":1,
    "config":{"fps1":"24","superDefinition":{"fps1":"30"},"highDefinition":{},"standardDefinition":{}},
    "pushStreams":[{"streamType":2001,"streamId":3,"streamName":"p1","url":"rtmp://h/a/p1"}],
    "pullStreams":[{"uid":"g","sid":8,"sn":"g8","ss":1}]}})";

class EngineLiveRequestServerTest : public onair_test::LiveServerFixture {
protected:
    // The base part runs first so that the server is there. Only the first setEnv in the process
    // counts, so repeating it here changes nothing, while reset clears what an earlier test left
    // in the shared instance.
    void SetUp() override {
        LiveServerFixture::SetUp();
        eng->setEnv(1);
        eng->reset();
    }
    void TearDown() override {
        // Requests have to end before the reset and before the server goes, or a late completion
        // could write into state already cleared.
        Waiter::WaitRequestsEnded();
        eng->reset();
        LiveServerFixture::TearDown();
    }
    // Turns the asynchronous init into a plain call: the callback stores its values and signals,
    // and the wait holds the locals it refers to in place. The starting code -99 is one that no
    // test expects, so a callback that never came is noticed.
    std::pair<int, std::string> Init(const std::string& token) {
        std::pair<int, std::string> r{-99, ""};
        Waiter w;
        EngineInitParam p;
        p.appId = "engApp";
        p.userId = "u1";
        p.token = token;
        eng->init(p, [&](int c, const std::string& t) {
            r = {c, t};
            w.Signal();
        });
        EXPECT_TRUE(w.Wait());
        return r;
    }
    EngineEnterParam EnterParam(int type = 2) {
        EngineEnterParam p;
        p.type = type;
        p.flag = 1;
        p.needRecord = 1;
        p.apply = 1;
        p.liveId = "R1";
        p.userId = "u1";
        p.phone = "138";
        p.companyId = "c9";
        // The ampersand would split the form body in two if it were not escaped.
        p.companyName = "X&Y";
        p.liveSubject = "s";
        return p;
    }
    // The type chooses the path: 1 enters through the anchor path, the default 2 through the
    // ordinary one.
    std::pair<int, HttpEnterRoomResult> Enter(int type = 2) {
        std::pair<int, HttpEnterRoomResult> r{-99, {}};
        Waiter w;
        eng->enterRoom(EnterParam(type), [&](int c, const HttpEnterRoomResult& res) {
            r = {c, res};
            w.Signal();
        });
        EXPECT_TRUE(w.Wait());
        return r;
    }
    // Requests take different arguments but share this callback type, so the caller passes a
    // lambda that starts the request with the callback it is given.
    std::pair<int, std::string> Simple(const std::function<void(LiveRequest::ResultCallback)>& call) {
        std::pair<int, std::string> r{-99, ""};
        Waiter w;
        call([&](int c, const std::string& t) {
            r = {c, t};
            w.Signal();
        });
        EXPECT_TRUE(w.Wait());
        return r;
    }
    void FailTransport() {
        // Points the host of environment 1 at a port without a listener. The running client picks
        // the new host up on its next request, which then fails before any reply exists.
        VKLIVE_COMMON::Settings().Set("vksdk.live.host.1", "127.0.0.1:" + std::to_string(unused.Port()));
    }
    LiveRequest* eng = LiveRequest::getInstance();
    vktest::UnusedPort unused;
};

TEST_F(EngineLiveRequestServerTest, SecondSetEnvOnlyWarns) {
    // Read and not assumed, because the environment is fixed once for the whole process.
    const int first = eng->getEnv();
    LogCapture log;
    eng->setEnv(3);
    EXPECT_EQ(first, eng->getEnv());
    EXPECT_TRUE(log.Contains("set env(" + std::to_string(first) + ") has done."));
    EXPECT_EQ("http://127.0.0.1:" + std::to_string(server.HttpPort()), eng->getBaseUrl());
}

TEST_F(EngineLiveRequestServerTest, HeaderLinesFollowInitAndEntryWithTheTokenMaskedInLogs) {
    // An empty token string is no failure: init still answers "suc".
    Reply(kRtcPath, R"({"code":"0","data":{"tokenStr":""}})");
    LogCapture log;
    ASSERT_EQ(std::make_pair(0, std::string("suc")), Init(kInitToken));
    auto rtc = server.RequestsTo(kRtcPath);
    ASSERT_EQ(1u, rtc.size());
    // The live id is sent as an empty form field, whereas its header line is left out until there
    // is one.
    EXPECT_EQ("appId=engApp&liveId=&userId=u1", rtc[0].body);
    EXPECT_EQ("engApp", rtc[0].Header("appId"));
    EXPECT_EQ(kSdkToken, rtc[0].Header("token"));
    EXPECT_EQ("4.4.1", rtc[0].Header("version"));
    EXPECT_EQ("3", rtc[0].Header("device"));
    EXPECT_FALSE(rtc[0].Header("imei").empty());
    EXPECT_FALSE(rtc[0].HasHeader("liveId"));  // no live id before the first entry
    EXPECT_FALSE(rtc[0].HasHeader("operator"));
    EXPECT_FALSE(rtc[0].HasHeader("msgType"));
    // The log shows the first four characters and three stars; the next check makes sure that the
    // full token appears in no logged line.
    EXPECT_TRUE(log.Contains("Header: token: " + kSdkToken.substr(0, 4) + "***"));
    EXPECT_FALSE(log.Contains(kSdkToken));

    // Entry asks this path for the address of the media host named in the reply.
    server.Route("POST", "/d", vktest::ServerReply::Text("10.0.0.9"));
    Reply(kEnterPath, kEnterReply);
    // A successful entry stores R1 as the live id, and the following request then carries it both
    // as a header and in its body.
    ASSERT_EQ(0, Enter().first);
    Reply(kChangePath, kOk);
    Simple([&](LiveRequest::ResultCallback cb) { eng->changeAnchor("u2", cb); });
    auto change = server.RequestsTo(kChangePath);
    ASSERT_EQ(1u, change.size());
    EXPECT_EQ("R1", change[0].Header("liveId"));
    EXPECT_EQ("liveId=R1&userId=u2", change[0].body);
}

TEST_F(EngineLiveRequestServerTest, ReplyEnvelopeByTable) {
    // The reply is judged in steps: it has to parse, then the code has to be the text "0", then
    // data has to be an object or an array. A repeated key counts as a parse error. The number 0
    // and an absent code both give -1, since only text is accepted as a code.
    struct Case {
        const char* body;
        int code;
        const char* text;
    } cases[] = {
        {kOk, 0, "success"},
        {"oops", -5001, "json parse error"},
        {R"({"code":"0","code":"0","data":{}})", -5001, "json parse error"},
        {R"({"code":"20003","data":{}})", 20003, "rsp code error"},
        {R"({"code":0,"data":{}})", -1, "rsp code error"},
        {R"({"data":{}})", -1, "rsp code error"},
        {R"({"code":"0"})", -5000, "rsp data is none"},
        {R"({"code":"0","data":"x"})", -5000, "rsp data is none"},
        {R"({"code":"0","data":[]})", 0, "success"},
    };
    for (const Case& c : cases) {
        Reply(kChangePath, c.body);
        EXPECT_EQ(std::make_pair(c.code, std::string(c.text)),
                  Simple([&](LiveRequest::ResultCallback cb) { eng->changeAnchor("u2", cb); }))
            << c.body;
    }
    FailTransport();
    // Without a reply there is no server code to pass on, so the client gives its own -1001.
    EXPECT_EQ(std::make_pair(-1001, std::string("request failed")),
              Simple([&](LiveRequest::ResultCallback cb) { eng->changeAnchor("u2", cb); }));
}

// A code that is no integer as the back end writes it makes the reply malformed for every request: none of them
// completes as a success, however complete the rest of the reply is (the entry installs no room, no anchor).
TEST_F(EngineLiveRequestServerTest, EveryRequestRefusesACodeThatIsNoInteger) {
    // Each data part is complete enough for its request to succeed, so a failure below can come
    // only from the code. The Base64 text fits into the JSON string unescaped, as its alphabet has
    // neither quotes nor backslashes.
    const std::string rtcData = std::string(R"({"tokenStr":")") + kRtcTokenStr + R"("})";
    const std::string enterData = R"({"roomId":55,"masterId":"anchor1","msu":"10.0.0.9","msp":1935,"txid":66,)"
                                  R"("config":{},"pushStreams":[],"pullStreams":[]})";
    const std::string statusData = R"({"roomId":3,"pullStreams":[]})";
    const std::string applyData = R"({"encrypt":0,"pushStreams":[],"pullStreams":[]})";
    auto body = [](const std::string& code, const std::string& data) {
        // The code is put between quotes, so every case is JSON text and passes the type check;
        // what is tested is its content.
        return R"({"code":")" + code + R"(","msg":"m","data":)" + data + "}";
    };
    // The status and apply callbacks have their own signatures, so these two helpers wait for them
    // and keep only the code. That gives all rows of the table the same form.
    auto status = [&](const std::function<void(LiveRequest::StatusCallback)>& call) {
        int code = -99;
        Waiter w;
        call([&](int c, const std::string&, const RoomStatus&) {
            code = c;
            w.Signal();
        });
        EXPECT_TRUE(w.Wait());
        return code;
    };
    auto apply = [&]() {
        int code = -99;
        Waiter w;
        eng->applyPushStream(0x2, [&](int c, const std::string&, const Streams&, const Streams&) {
            code = c;
            w.Signal();
        });
        EXPECT_TRUE(w.Wait());
        return code;
    };
    PushStreamArg cam;
    cam.streamName = "cam";
    // Each row pairs a path and its data with a function that runs the request and answers its
    // code, so both loops below can treat all requests alike.
    struct Request {
        const char* name;
        const char* path;
        std::string data;
        std::function<int()> run;
    } requests[] = {
        {"rtc token", kRtcPath, rtcData, [&] { return Init(kInitToken).first; }},
        {"entry", kEnterPath, enterData, [&] { return Enter().first; }},
        {"room status", kRoomStatusPath, statusData,
         [&] { return status([&](LiveRequest::StatusCallback cb) { eng->getRoomStatus(cb); }); }},
        {"apply push", kApplyPath, applyData, apply},
        {"start push", kStartPushPath, "{}",
         [&] { return Simple([&](LiveRequest::ResultCallback cb) { eng->StartPush2(1, {cam}, cb); }).first; }},
        {"stop push", kStopPushPath, "{}",
         [&] { return Simple([&](LiveRequest::ResultCallback cb) { eng->StopPush2({cam}, cb); }).first; }},
        {"record start", kRecordStartPath, "[]",
         [&] { return Simple([&](LiveRequest::ResultCallback cb) { eng->StartRecord("R1", {"s"}, cb); }).first; }},
        {"record end", kRecordEndPath, "[]",
         [&] { return Simple([&](LiveRequest::ResultCallback cb) { eng->EndRecord("R1", {"s"}, cb); }).first; }},
        {"change anchor", kChangePath, "{}",
         [&] { return Simple([&](LiveRequest::ResultCallback cb) { eng->changeAnchor("u2", cb); }).first; }},
        {"leave", kLeavePath, "{}",
         [&] { return Simple([&](LiveRequest::ResultCallback cb) { eng->leaveRoom(cb); }).first; }},
    };
    server.Route("POST", "/d", vktest::ServerReply::Text("10.0.0.9"));
    // The same replies with the code "0" succeed: only the code makes the difference.
    for (const Request& r : requests) {
        // This pass also proves the table itself: a wrong path or incomplete data would fail here
        // and not be mistaken for a refused code.
        Reply(r.path, body("0", r.data));
        EXPECT_EQ(0, r.run()) << r.name;
    }
    // The pass above entered a room and stored its anchor and live id. They have to be cleared, or
    // the checks for empty values below would fail.
    eng->reset();
    // A lenient number parser would read "00", "-0", "+0", " 0" and "0 " as zero, and "abc" or
    // empty text too, which would look like success. 99999999999 does not fit a 32-bit integer.
    for (const char* code : {"abc", "", "00", "error", "--5", "-0", "+0", " 0", "0 ", "99999999999"}) {
        for (const Request& r : requests) {
            Reply(r.path, body(code, r.data));
            EXPECT_NE(0, r.run()) << r.name << " with code '" << code << "'";
        }
        // The entry ran with this code among the requests, so an empty anchor and live id show
        // that it stored nothing from its otherwise complete reply.
        EXPECT_EQ("", eng->getRoom().masterId) << code;
        EXPECT_EQ("", eng->getLiveId()) << code;
    }
    // A negative code is the server's failure code, passed on.
    Reply(kChangePath, body("-5", "{}"));
    EXPECT_EQ(std::make_pair(-5, std::string("rsp code error")),
              Simple([&](LiveRequest::ResultCallback cb) { eng->changeAnchor("u2", cb); }));
}

TEST_F(EngineLiveRequestServerTest, InitResultsAndMergeConfigurations) {
    // Empty text and a token of three fields where four are needed are refused before anything is
    // sent, as the request count of 0 shows. This local refusal says "faild", while a failed
    // request below says "fail".
    EXPECT_EQ(std::make_pair(-1, std::string("faild")), Init(""));
    EXPECT_EQ(std::make_pair(-1, std::string("faild")), Init(onair_test::MakeInitToken("a;b;c")));
    EXPECT_EQ(0u, server.RequestCount());

    // The server's code 5 is not handed on; init answers -1 for it.
    Reply(kRtcPath, R"({"code":"5","data":{}})");
    EXPECT_EQ(std::make_pair(-1, std::string("fail")), Init(kInitToken));

    Reply(kRtcPath, std::string(R"({"code":"0","data":{"tokenStr":")") + kRtcTokenStr + R"("}})");
    EXPECT_EQ(std::make_pair(0, std::string("suc")), Init(kInitToken));
    // The fields of the init token and the content of the RTC token string meet in this one
    // object.
    const TokenInfo token = eng->getToken();
    EXPECT_EQ("biz7", token.bizNo);
    EXPECT_EQ("", token.at);  // the RTC token string's JSON has no "at"
    EXPECT_EQ("engApp", eng->getAppId());

    MergeConfig cfg;
    // Type 1 selects the trtc half of the token string. Its numbers come back as text: 1400555, 11
    // and 22.
    eng->setRoomMergeType(1);
    ASSERT_TRUE(eng->getMergeConfig(cfg));
    EXPECT_EQ("1400555", cfg.appId);
    EXPECT_EQ("trtcTok", cfg.token);
    EXPECT_EQ("11", cfg.third);
    EXPECT_EQ("22", cfg.fourth);
    eng->setRoomMergeType(2);
    ASSERT_TRUE(eng->getMergeConfig(cfg));
    EXPECT_EQ("zegoApp", cfg.appId);
    EXPECT_EQ("zegoKey", cfg.token);
    // The same object is filled again, so the third field has to be emptied or it would still hold
    // 11 from the first type.
    EXPECT_EQ("", cfg.third);
    // Type 0 has no configuration. The call answers false and must not touch the caller's object.
    MergeConfig untouched{"keep", "", "", ""};
    eng->setRoomMergeType(0);
    EXPECT_FALSE(eng->getMergeConfig(untouched));
    EXPECT_EQ("keep", untouched.appId);
}

TEST_F(EngineLiveRequestServerTest, EntryFillsResultRoomAndResolvesTheMediaHost) {
    server.Route("POST", "/d", vktest::ServerReply::Text("10.0.0.9;300"));
    Reply(kEnterAnchorPath, kEnterReply);
    const auto r = Enter(1);
    ASSERT_EQ(0, r.first);
    const HttpEnterRoomResult& res = r.second;
    EXPECT_EQ(55, res.room.roomId);
    // The result keeps the host name as the server sent it, while the room stored in the client
    // holds the resolved address, as checked further down.
    EXPECT_EQ("media.example.com", res.room.msu);
    EXPECT_EQ("24", res.config.camera().common.fps);
    EXPECT_EQ("30", res.config.camera().superDefinition.fps);
    ASSERT_EQ(1u, res.push.size());
    // Copied from the encrypt value beside the stream lists, as the stream entry itself has none.
    EXPECT_EQ(1, res.push[0]->pushInfo()->encrypt);
    // A pushed stream takes the room's anchor and the room configuration of this very reply.
    EXPECT_EQ("anchor1", res.push[0]->userId());
    EXPECT_EQ("30", res.push[0]->config().superDefinition.fps);
    ASSERT_EQ(1u, res.pull.size());
    EXPECT_EQ("g8", res.pull[0]->streamName());
    const RoomInfo room = eng->getRoom();
    EXPECT_EQ("10.0.0.9", room.msu);
    EXPECT_EQ(66, room.txid);
    EXPECT_EQ("R1", eng->getLiveId());
    EXPECT_EQ(1, eng->getUserType());
    EXPECT_EQ("24", eng->getRoomConfig().camera().common.fps);
    auto req = server.RequestsTo(kEnterAnchorPath);
    ASSERT_EQ(1u, req.size());
    const std::vector<std::string> keys = {"liveId",      "userId",      "type",     "apply",
                                           "flag",        "needRecord",  "phone",    "companyId",
                                           "companyName", "liveSubject", "largeLive"};
    ASSERT_EQ(keys.size(), req[0].FormPairs().size());
    // The fields are compared by position, so their order is fixed along with their names and
    // their number.
    for (size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(keys[i], req[0].FormPairs()[i].first);
    EXPECT_EQ("X&Y", req[0].Form("companyName"));
    EXPECT_EQ("1", req[0].Form("apply"));
    EXPECT_EQ("0", req[0].Form("largeLive"));

    // HTTP DNS fails: the system resolver answers, else the host name stays.
    server.Route("POST", "/d", vktest::ServerReply::Text("bad"));
    // "bad" is no address, so the client falls back on the system resolver, which knows localhost.
    // The name under .invalid is reserved never to resolve and so stays as it is.
    Reply(kEnterPath, R"({"code":"0","data":{"msu":"localhost","config":{}}})");
    ASSERT_EQ(0, Enter().first);
    EXPECT_EQ("127.0.0.1", eng->getRoom().msu);
    Reply(kEnterPath, R"({"code":"0","data":{"msu":"nohost.invalid","config":{}}})");
    ASSERT_EQ(0, Enter().first);
    EXPECT_EQ("nohost.invalid", eng->getRoom().msu);
}

TEST_F(EngineLiveRequestServerTest, EntryClearsItsStateWhenSentAndFailsOnABadConfiguration) {
    server.Route("POST", "/d", vktest::ServerReply::Text("10.0.0.9"));
    Reply(kEnterAnchorPath, kEnterReply);
    // A good entry comes first so that there is state to lose: live id R1, user type 1 and txid
    // 66.
    ASSERT_EQ(0, Enter(1).first);
    // The reply has the code "0" but no config, which alone makes the entry fail with -5003. The
    // room parsed before that still reaches the caller.
    Reply(kEnterPath, R"({"code":"0","data":{"roomId":9,"masterId":"m"}})");
    const auto r = Enter();
    EXPECT_EQ(-5003, r.first);
    EXPECT_EQ(9, r.second.room.roomId);
    // The old entry's values are gone although the new one failed, so a failed entry leaves the
    // client outside any room and not in the previous one.
    EXPECT_EQ("", eng->getLiveId());
    EXPECT_EQ(0, eng->getUserType());
    EXPECT_EQ("", eng->getRoomConfig().camera().common.fps);

    // The code is looked at before the data, so 20004 is reported although the data is missing
    // too.
    Reply(kEnterPath, R"({"code":"20004"})");
    const auto refused = Enter();
    EXPECT_EQ(20004, refused.first);
    EXPECT_TRUE(refused.second.pull.empty());
    EXPECT_EQ(0, eng->getRoom().txid);

    // A leave after the failed entry sends an empty live id, type 0 and txid 0.
    Reply("/live/sdk/leaveLiveRoom.do", kOk);
    EXPECT_EQ(std::make_pair(0, std::string("success")),
              Simple([&](LiveRequest::ResultCallback cb) { eng->leaveRoom(cb); }));
    auto leave = server.RequestsTo("/live/sdk/leaveLiveRoom.do");
    ASSERT_EQ(1u, leave.size());
    EXPECT_EQ("liveId=&type=0&txid=0", leave[0].body);
}

TEST_F(EngineLiveRequestServerTest, AnchorLeaveUsesTheAnchorPathAndTxid) {
    server.Route("POST", "/d", vktest::ServerReply::Text("10.0.0.9"));
    Reply(kEnterAnchorPath, kEnterReply);
    ASSERT_EQ(0, Enter(1).first);
    // After an entry of type 1 the leave goes to the anchor path. The reply has no data, yet the
    // answer is 3, because a failing code ends the check early.
    Reply("/live/sdk/leaveLiveRoomAnchor.do", R"({"code":"3"})");
    EXPECT_EQ(std::make_pair(3, std::string("rsp code error")),
              Simple([&](LiveRequest::ResultCallback cb) { eng->leaveRoom(cb); }));
    auto leave = server.RequestsTo("/live/sdk/leaveLiveRoomAnchor.do");
    ASSERT_EQ(1u, leave.size());
    // The live id, type and txid all come from the stored entry; the caller passes only the
    // callback.
    EXPECT_EQ("liveId=R1&type=1&txid=66", leave[0].body);
    EXPECT_EQ("R1", eng->getLiveId());  // leaving changes nothing
}

TEST_F(EngineLiveRequestServerTest, ApplyPushStreamBodiesAndLists) {
    Reply("/live/sdk/applyPushStream.do", R"({"code":"0","data":{"encrypt":1,
        "pushStreams":[{"streamType":2001,"streamId":4,"streamName":"p"}],
        "pullStreams":[{"sid":1,"ss":1},{"sid":2,"ss":2001}]}})");
    struct Case {
        // Bits 0x6 ask for both stream types, sent as one repeated field. Neither 0 nor 0x21 names
        // a known type, so the field is left out, but the request is still sent.
        unsigned bits;
        const char* body;
    } cases[] = {{0x6, "liveId=&streamType=2001&streamType=3001"}, {0, "liveId="}, {0x21, "liveId="}};
    for (const Case& c : cases) {
        // Without clearing, request 0 would still be the one from the first case.
        server.ClearRequests();
        int code = -99;
        size_t pushCount = 0;
        size_t pullCount = 0;
        int encrypt = -1;
        Waiter w;
        eng->applyPushStream(c.bits, [&](int cd, const std::string&, const Streams& push, const Streams& pull) {
            code = cd;
            pushCount = push.size();
            pullCount = pull.size();
            if (!push.empty()) encrypt = push[0]->pushInfo()->encrypt;
            w.Signal();
        });
        ASSERT_TRUE(w.Wait());
        EXPECT_EQ(0, code);
        EXPECT_EQ(1u, pushCount);
        // The reply has two pull entries and one arrives, so the list is filtered before the
        // callback sees it.
        EXPECT_EQ(1u, pullCount);
        EXPECT_EQ(1, encrypt);
        auto req = server.WaitForRequest(0);
        ASSERT_TRUE(req);
        EXPECT_EQ(c.body, req->body);
    }
}

TEST_F(EngineLiveRequestServerTest, PushReportsSendCompactJsonInOrder) {
    Reply("/live/sdk/startPush2.do", kOk);
    Reply("/live/sdk/pausePush2.do", kOk);
    // The camera's arguments are copied for the screen and only name and type are changed, so any
    // other difference in the two sent entries is derived by the client.
    PushStreamArg cam;
    cam.streamName = "cam";
    cam.msid = "ms1";
    cam.action = 4;
    cam.streamType = 2001;
    cam.videoWidth = 640;
    cam.videoHeight = 480;
    cam.audio = 1;
    cam.tag = 2;
    cam.rate = 800;
    cam.vfps = 15;
    cam.afps = 44;
    PushStreamArg screen = cam;
    screen.streamName = "scr";
    screen.streamType = 3001;
    EXPECT_EQ(0, Simple([&](LiveRequest::ResultCallback cb) { eng->StartPush2(1, {cam, screen}, cb); }).first);
    EXPECT_EQ(0, Simple([&](LiveRequest::ResultCallback cb) { eng->StopPush2({cam}, cb); }).first);
    auto start = server.RequestsTo("/live/sdk/startPush2.do");
    ASSERT_EQ(1u, start.size());
    // Compared character by character, so key order and the lack of spaces count. The top action
    // is the first argument of StartPush2; the stream's own action 4 is not sent here. desktopMute
    // is 1 for the screen entry alone, although the test sets it for neither.
    EXPECT_EQ(R"({"liveId":"","action":1,"streams":[)"
              R"({"streamName":"cam","streamType":2001,"videoWidth":640,"videoHeight":480,"audio":1,"mp":0,)"
              R"("desktopMute":0,"msid":"ms1","tag":2,"rate":800,"vfps":15,"afps":44},)"
              R"({"streamName":"scr","streamType":3001,"videoWidth":640,"videoHeight":480,"audio":1,"mp":0,)"
              R"("desktopMute":1,"msid":"ms1","tag":2,"rate":800,"vfps":15,"afps":44}]})",
              start[0].body);
    EXPECT_EQ("application/json", start[0].Header("Content-Type"));
    auto stop = server.RequestsTo("/live/sdk/pausePush2.do");
    ASSERT_EQ(1u, stop.size());
    // The stop report sends just the name, action and tag of each stream.
    EXPECT_EQ(R"({"liveId":"","streams":[{"streamName":"cam","action":4,"tag":2}]})", stop[0].body);
}

TEST_F(EngineLiveRequestServerTest, RecordTasksFillZeroAndClampTheTable) {
    auto task = [](int i, size_t textLen = 4) {
        return "{\"appName\":\"a" + std::to_string(i) + "\",\"taskId\":\"" + std::string(textLen, 't') + "\"}";
    };
    // Builds a reply of n tasks named a0, a1 and so on. The text length stretches only the task
    // id, so that the limit on stored text can be reached.
    auto arrayOf = [&](int n, size_t textLen = 4) {
        std::string body = R"({"code":"0","data":[)";
        for (int i = 0; i < n; ++i) body += (i ? "," : "") + task(i, textLen);
        return body + "]}";
    };
    // The table has the full number of entries because getRecordInfos takes a bare pointer and is
    // told no size. A null pointer asks for the count alone.
    std::vector<LiveRequest::RecordTask> table(LiveRequest::kMaxRecordTasks);
    Reply("/live/sdk/live/stream_record_start.do", arrayOf(5));
    EXPECT_EQ(std::make_pair(0, std::string("success")), Simple([&](LiveRequest::ResultCallback cb) {
                  eng->StartRecord("R1", {"s1", "s 2"}, cb);
              }));
    EXPECT_EQ(5, eng->getRecordInfos(nullptr));
    Reply("/live/sdk/live/stream_record_end.do", arrayOf(3));
    Simple([&](LiveRequest::ResultCallback cb) { eng->EndRecord("R1", {"s1"}, cb); });
    // Starting and ending a recording share one table. The three new tasks replace the earlier
    // five, so entries 3 and 4 come back empty and not with old names.
    EXPECT_EQ(3, eng->getRecordInfos(table.data()));
    EXPECT_STREQ("a2", table[2].appName);
    EXPECT_STREQ("", table[3].appName);
    EXPECT_STREQ("", table[4].taskId);
    auto start = server.RequestsTo("/live/sdk/live/stream_record_start.do");
    ASSERT_EQ(1u, start.size());
    // Each stream name repeats the field, and the space is escaped as %20.
    EXPECT_EQ("liveId=R1&streamNames=s1&streamNames=s%202", start[0].body);

    // Both limits are passed at once: 40 tasks are cut to 32, and a task id of 2000 characters to
    // 1023 plus its closing zero.
    Reply("/live/sdk/live/stream_record_start.do", arrayOf(40, 2000));
    Simple([&](LiveRequest::ResultCallback cb) { eng->StartRecord("R1", {}, cb); });
    EXPECT_EQ(32, eng->getRecordInfos(table.data()));
    EXPECT_EQ(1023u, std::strlen(table[31].taskId));

    Reply("/live/sdk/live/stream_record_start.do", R"({"code":"0","data":{}})");
    Simple([&](LiveRequest::ResultCallback cb) { eng->StartRecord("R1", {}, cb); });
    EXPECT_EQ(32, eng->getRecordInfos(nullptr));  // an object leaves the table
    Reply("/live/sdk/live/stream_record_start.do", R"({"code":"1","data":[]})");
    EXPECT_EQ(std::make_pair(1, std::string("rsp code error")),
              Simple([&](LiveRequest::ResultCallback cb) { eng->StartRecord("R1", {}, cb); }));
    // A refused request leaves the table alone as well, even though its data is an empty array.
    EXPECT_EQ(32, eng->getRecordInfos(nullptr));
}

TEST_F(EngineLiveRequestServerTest, RoomStatusParsesTheRoomAndThePullList) {
    Reply("/live/sdk/roomStatus.do", R"({"code":"0","data":{"roomId":3,"pf":1,
        "pullStreams":[{"sid":1,"ss":1},{"sid":2,"ss":2001},{"sid":3}]}})");
    int code = -99;
    RoomStatus got;
    Waiter w;
    eng->getRoomStatus([&](int c, const std::string&, const RoomStatus& s) {
        code = c;
        // Copied, because the callback receives the status only by reference.
        got = s;
        w.Signal();
    });
    ASSERT_TRUE(w.Wait());
    EXPECT_EQ(0, code);
    EXPECT_EQ(3, got.room.roomId);
    // The reply says 1, but the room status does not take this value over.
    EXPECT_EQ(0, got.room.pf);
    // Three pull entries were sent and two are kept.
    EXPECT_EQ(2u, got.pull.size());
}

}  // namespace
