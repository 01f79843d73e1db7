// The live back-end layer's request bodies: both back-end clients (the room engine's and the SDK facade's) send the
// shared builders' bodies over the one transport, the push bodies differing only by the style options each client
// names; the request table's paths and body kinds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/JsonUtil.h"
#include "libVKLive/LiveRequest.h"
#include "libVkLiveSdk/LiveRequest.h"
#include "libonair/LiveRequestTestSupport.h"
#include "liveapi/LiveBodies.h"

namespace {

using liveapi::LiveBodies;
using liveapi::LiveCall;
using liveapi::PushEntry;
using onair_test::ScriptedAnswer;
using onair_test::ScriptedTransport;
using onair_test::SentRequest;

// The engine client takes this id from the room entry made in SetUp, while the SDK client gets it
// as an argument of its calls.
constexpr char kRoom[] = "R1";
constexpr char kOk[] = R"({"code":"0","data":{}})";
// SetUp feeds this reply to the engine's enterRoom. Its txid of 66 comes back in the engine's
// leave body, which is why SetUp gives the SDK client the same number.
constexpr char kEnterReply[] = R"({"code":"0","data":{"roomId":5,"txid":66,"msu":"10.0.0.1","config":{}}})";

// The options of each client, as each one names them in its source.
constexpr LiveBodies::Style kEngineStyle{true, true, true, true};
constexpr LiveBodies::Style kSdkStyle{false, false, false, false};

// A stream with every field set; action 4 and reserved 9 are never sent by the push start.
PushEntry Stream(const std::string& name, int type, const std::string& msid) {
    // streamName, msid, action, streamType, videoWidth, videoHeight, audio, mp, reserved, tag, rate, vfps, afps
    return PushEntry{name, msid, 4, type, 1280, 720, 1, 2, 9, 3, 800, 15, 44};
}

// The body with what only the room engine's style adds taken out: every stream's "msid" and a "desktopMute" of 0.
std::string WithoutEngineOptions(const std::string& body) {
    // `root` owns the parsed tree; `streams` and each `s` are borrowed from it, so they need no
    // release here and must not be used once `root` is gone.
    VKLIVE_COMMON::JsonPtr root = VKLIVE_COMMON::JsonLoad(body);
    json_t* streams = json_object_get(root.get(), "streams");
    // Members are removed from the stream objects, not elements from the array, so the index stays
    // right. An empty list passes straight through.
    for (size_t i = 0; i < json_array_size(streams); ++i) {
        json_t* s = json_array_get(streams, i);
        json_object_del(s, "msid");
        // The default of -1 keeps an absent field from reading as 0. A desktopMute of 1 stays in
        // the text, so the comparison fails unless the SDK's body carries it too.
        if (VKLIVE_COMMON::JsonGetInt(s, "desktopMute", -1) == 0) {
            json_object_del(s, "desktopMute");
        }
    }
    // The caller compares text, not trees, so the key order and spacing of this dump have to match
    // the SDK's body exactly.
    return VKLIVE_COMMON::JsonDumpCompact(root.get());
}

// The length test comes first because the subtraction is unsigned and would wrap for a tail longer
// than the text. Matching the end of a URL keeps the tests independent of the host in front of the
// path.
bool EndsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Both clients are reached through getInstance and outlive a test, so what one test leaves in them
// could reach the next. The engine and the shared request state are therefore reset both before
// and after each test.
class LiveBodiesTest : public ::testing::Test {
protected:
    void SetUp() override {
        onair_test::ResetLiveRequest();
        eng->setEnv(1);
        eng->reset();
        // The room engine takes its live id from a room entry (anchor, so its leave uses the anchor path).
        ScriptedTransport t({{0, "success", kEnterReply}, {0, "success", "10.0.0.1"}});
        VKLIVE_INTER::EngineEnterParam p;
        p.type = 1;
        p.liveId = kRoom;
        // The scripted success gives 0, so -99 shows a callback that did not run. The check
        // follows the call directly, which means the answer has to arrive before enterRoom
        // returns.
        int code = -99;
        eng->enterRoom(p, [&code](int c, const VKLIVE_INTER::HttpEnterRoomResult&) { code = c; });
        ASSERT_EQ(0, code);
        ASSERT_EQ(kRoom, eng->getLiveId());
        NS_VelkanliveSdk::LiveRoomInfo room;
        room.txid = 66;
        sdk->setRoomInfo(room);
    }
    void TearDown() override {
        eng->reset();
        onair_test::ResetLiveRequest();
    }

    // The one request each client sends in `send`, as the shared transport hands it on.
    static SentRequest Sent(const std::function<void()>& send) {
        // The scripted transport lasts for this one call and holds a single answer. The request is
        // returned by value, so the caller can still read it after the transport is gone.
        ScriptedTransport t({{0, "success", kOk}});
        send();
        EXPECT_EQ(1u, t.Sent().size());
        return t.Last();
    }

    VKLIVE_INTER::LiveRequest* eng = VKLIVE_INTER::LiveRequest::getInstance();
    NS_VelkanliveSdk::LiveRequest* sdk = NS_VelkanliveSdk::LiveRequest::getInstance();
};

struct PushCase {
    const char* name;
    std::vector<PushEntry> streams;
    int action;
};

TEST_F(LiveBodiesTest, BothClientsSendTheSharedPushBodies) {
    const std::vector<PushCase> cases = {
        {"camera", {Stream("cam", 2001, "ms1")}, 1},
        {"screen and window", {Stream("scr", 3001, "ms2"), Stream("win", 4001, "")}, 1},
        {"camera beside screen", {Stream("cam", 2001, "ms1"), Stream("scr", 3001, "ms2")}, 2},
        {"audio, media, text escapes", {Stream("a\"b", 1001, "m\\s"), Stream("直播", 6001, "x")}, 0},
        {"no streams", {}, 1},
    };
    for (const PushCase& c : cases) {
        // The engine client supplies the room itself and takes the action first; the SDK client
        // takes room, streams, action. Capturing by reference works because Sent runs the lambda
        // before it returns.
        const SentRequest engStart = Sent([&] { eng->StartPush2(c.action, c.streams, nullptr); });
        const SentRequest sdkStart = Sent([&] { sdk->StartPush2(kRoom, c.streams, c.action, nullptr); });
        // The expected text comes from the builder itself, so these two checks cover the style and
        // arguments each client passes on, not the format of the body.
        EXPECT_EQ(LiveBodies::StartPush(kRoom, c.action, c.streams, kEngineStyle).text(), engStart.body) << c.name;
        EXPECT_EQ(LiveBodies::StartPush(kRoom, c.action, c.streams, kSdkStyle).text(), sdkStart.body) << c.name;
        // One body: the SDK's is the engine's without the engine's own options.
        EXPECT_EQ(sdkStart.body, WithoutEngineOptions(engStart.body)) << c.name;
        EXPECT_TRUE(EndsWith(engStart.url, "/live/sdk/startPush2.do")) << c.name;
        EXPECT_TRUE(EndsWith(sdkStart.url, "/live/sdk/startPush2.do")) << c.name;

        // PausePush takes no style, so the two stop bodies must be equal with nothing stripped
        // from either.
        const SentRequest engStop = Sent([&] { eng->StopPush2(c.streams, nullptr); });
        const SentRequest sdkStop = Sent([&] { sdk->StopPush2(kRoom, c.streams, nullptr); });
        EXPECT_EQ(LiveBodies::PausePush(kRoom, c.streams).text(), engStop.body) << c.name;
        EXPECT_EQ(engStop.body, sdkStop.body) << c.name;
        EXPECT_TRUE(EndsWith(sdkStop.url, "/live/sdk/pausePush2.do")) << c.name;
        EXPECT_TRUE(EndsWith(engStop.url, "/live/sdk/pausePush2.do")) << c.name;
    }
}

struct SharedCase {
    const char* name;
    std::function<void(VKLIVE_INTER::LiveRequest*)> engine;
    std::function<void(NS_VelkanliveSdk::LiveRequest*)> sdk;
    const char* path;
    const char* body;
};

TEST_F(LiveBodiesTest, BothClientsSendTheSameRoomAndStreamBodies) {
    const std::vector<std::string> names = {"s1", "s 2&3"};
    // The rows run in order on one engine client: the room status comes after the anchor leave and
    // still expects liveId=R1, so the live id has to survive the leave. A list becomes one
    // repeated key per element, and "s 2&3" turns into s%202%263, which keeps its ampersand from
    // starting a new parameter.
    const std::vector<SharedCase> cases = {
        {"stream application", [](auto* e) { e->applyPushStream(0x1FF, nullptr); },
         [](auto* s) { s->applyPushStream(kRoom, 0x1FF, nullptr); }, "/live/sdk/applyPushStream.do",
         "liveId=R1&streamType=2001&streamType=3001&streamType=4001&streamType=6001&streamType=7001&"
         "streamType=9001&streamType=9011"},
        {"record start", [&](auto* e) { e->StartRecord(kRoom, names, nullptr); },
         [&](auto* s) { s->StartRecord(kRoom, names, nullptr); }, "/live/sdk/live/stream_record_start.do",
         "liveId=R1&streamNames=s1&streamNames=s%202%263"},
        {"record end", [&](auto* e) { e->EndRecord(kRoom, names, nullptr); },
         [&](auto* s) { s->EndRecord(kRoom, names, nullptr); }, "/live/sdk/live/stream_record_end.do",
         "liveId=R1&streamNames=s1&streamNames=s%202%263"},
        {"anchor change", [](auto* e) { e->changeAnchor("u2", nullptr); },
         [](auto* s) { s->changeAnchor(kRoom, "u2", nullptr); }, "/live/sdk/changeAnchor.do", "liveId=R1&userId=u2"},
        {"anchor leave", [](auto* e) { e->leaveRoom(nullptr); },
         [](auto* s) { s->leaveLiveRoomAnchor(kRoom, 1, nullptr); }, "/live/sdk/leaveLiveRoomAnchor.do",
         "liveId=R1&type=1&txid=66"},
        {"room status", [](auto* e) { e->getRoomStatus(nullptr); }, [](auto* s) { s->getRoomStatus(kRoom, nullptr); },
         "/live/sdk/roomStatus.do", "liveId=R1"},
    };
    for (const SharedCase& c : cases) {
        const SentRequest e = Sent([&] { c.engine(eng); });
        const SentRequest s = Sent([&] { c.sdk(sdk); });
        // Each client is held to the literal body, so a change in the shared builder that alters
        // both alike still fails here.
        EXPECT_EQ(c.body, e.body) << c.name;
        EXPECT_EQ(c.body, s.body) << c.name;
        EXPECT_TRUE(EndsWith(e.url, c.path)) << c.name << " " << e.url;
        EXPECT_TRUE(EndsWith(s.url, c.path)) << c.name << " " << s.url;
    }
}

TEST_F(LiveBodiesTest, RoomEntryDiffersOnlyByTheStyleOptions) {
    liveapi::RoomEntry f;
    f.liveId = "R1";
    f.userId = "u1";
    f.type = 2;
    f.apply = 1;
    f.largeLive = 1;
    f.companyName = "A&B";
    // With the engine's style userId comes second and apply=1 is sent; the SDK's style below puts
    // userId last and leaves apply out, although f.apply is 1 in both. Text fields left unset
    // still appear, with empty values.
    EXPECT_EQ(
        "liveId=R1&userId=u1&type=2&apply=1&flag=0&needRecord=0&phone=&companyId=&companyName=A%26B&"
        "liveSubject=&largeLive=1",
        LiveBodies::EnterRoom(false, f, kEngineStyle).text());
    EXPECT_EQ(
        "liveId=R1&type=2&flag=0&needRecord=0&phone=&companyId=&companyName=A%26B&liveSubject=&largeLive=1&"
        "userId=u1",
        LiveBodies::EnterRoom(false, f, kSdkStyle).text());
    // The first argument picks the call: true gives the anchor's room entry.
    EXPECT_EQ(LiveCall::EnterRoomAnchor, LiveBodies::EnterRoom(true, f, kSdkStyle).call());
}

TEST(LiveCallTableTest, PathsAndBodyKinds) {
    struct Case {
        LiveCall call;
        const char* path;
        bool json;
    } cases[] = {
        {LiveCall::RtcToken, "/live/sdk/getRtcTokenStr.do", false},
        {LiveCall::StartPush, "/live/sdk/startPush2.do", true},
        {LiveCall::PausePush, "/live/sdk/pausePush2.do", true},
        {LiveCall::ApplyMonitor, "/live/sdk/applyMonitor.do", false},
        {LiveCall::StopMonitor, "/live/sdk/applyMonitor.do", false},
        {LiveCall::UploadMonitorLog, "/upload/uploadMonitorLog.do", true},
        {LiveCall::UploadErrorCode, "/upload/uploadErrorCode.do", false},
        {LiveCall::IpInfo, "/service/getIpInfo2.php?ip=myip", false},
        {LiveCall::HttpDns, "", false},
    };
    for (const Case& c : cases) {
        // The comparison is by characters, and a null pointer does not equal "", so HttpDns has to
        // answer an empty string.
        EXPECT_STREQ(c.path, liveapi::LiveBody::Path(c.call)) << c.path;
        EXPECT_EQ(c.json, liveapi::LiveBody::IsJson(c.call)) << c.path;
    }
}

}  // namespace
