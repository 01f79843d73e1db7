// The live back-end client's stream requests over a scripted transport: the bodies, paths and header sets they send,
// and every code and text their replies hand the caller; the record-info block.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "LiveRequestTestSupport.h"
#include "LogCapture.h"
#include "common/JsonUtil.h"
#include "libVkLiveSdk/LiveRequest.h"
#include "support/RecordedRequest.h"

namespace {

using NS_VelkanliveSdk::LiveRequest;
using NS_VelkanliveSdk::PushStreamInfo;
using NS_VelkanliveSdk::PushStreamItem;
using NS_VelkanliveSdk::RecordInfo;
using NS_VelkanliveSdk::RequestStreamInfo;
using onair_test::LogCapture;
using onair_test::ScriptedAnswer;
using onair_test::ScriptedTransport;

// What one completion delivered. The code starts at -99, which no case here expects, so a
// completion that never ran cannot pass for a result; calls tells a single completion from a
// repeated one.
struct Result {
    int calls = 0;
    int code = -99;
    std::string text;
    std::string data;
    std::vector<RequestStreamInfo> push;
    std::vector<std::shared_ptr<PushStreamInfo>> pull;
};

// Builds a completion that writes into r by reference, so r has to outlive the request. A null
// text is stored as empty, because assigning a null pointer to a std::string is undefined.
LiveRequest::ResultCallback Into(Result& r) {
    return [&r](int code, const char* text) {
        ++r.calls;
        r.code = code;
        r.text = text != nullptr ? text : "";
    };
}

// A request that succeeded at transport level; whether the call succeeds then depends on the JSON
// in the body.
ScriptedAnswer Reply(const std::string& body) { return ScriptedAnswer{0, "success", body}; }
// A failed request without a body. Some calls pass this code and text on to the caller unchanged,
// others replace them with their own.
ScriptedAnswer NetFail() { return ScriptedAnswer{-1, "Couldn't connect to server", ""}; }

std::string Header(const onair_test::SentRequest& s, const std::string& name) {
    for (const auto& h : s.headers)
        if (h.first == name) return h.second;
    return "<none>";
}

// LiveRequest is a single shared instance, so app id, push host, stream table and record block
// would carry over from test to test without the reset on both sides.
class StreamRequestsTest : public ::testing::Test {
protected:
    void SetUp() override {
        onair_test::ResetLiveRequest();
        lr->setAppId("app1");
    }
    void TearDown() override { onair_test::ResetLiveRequest(); }

    // Sends one stream application and returns what its completion delivered. The completion
    // writes into the local r, so it must have run before applyPushStream returns; the scripted
    // transport makes that hold.
    Result Apply(const std::string& room, uint64_t bits) {
        Result r;
        EXPECT_TRUE(lr->applyPushStream(room, bits,
                                        [&r](int code, const char* text, const std::vector<RequestStreamInfo>& push,
                                             const std::vector<std::shared_ptr<PushStreamInfo>>& pull) {
                                            ++r.calls;
                                            r.code = code;
                                            r.text = text;
                                            r.push = push;
                                            r.pull = pull;
                                        }));
        return r;
    }

    LiveRequest* lr = LiveRequest::getInstance();
};

// ---- stream application ----

TEST_F(StreamRequestsTest, ApplyBodyListsTheAskedStreamTypesInTableOrder) {
    // The one scripted answer serves all four requests. Each bit of the mask stands for at most
    // one streamType pair, and bits without a type are dropped silently.
    ScriptedTransport t({Reply(R"({"code":"0","data":{}})")});
    // 0x80 gives 9001 and 0x2 gives 2001; the body follows the table and not the order in which
    // the bits are written here.
    Apply("R1", 0x80 | 0x2);
    // 0x1 and 0x20 have no stream type, so these two bodies carry the room alone. That is also why
    // the nine bits of 0x1FF below yield only seven types.
    Apply("R1", 0x1);
    Apply("R1", 0x20);
    Apply("R&1", 0x1FF);
    const auto sent = t.Sent();
    ASSERT_EQ(4u, sent.size());
    EXPECT_EQ("http://live-stg1.quibra.com:49980/live/sdk/applyPushStream.do", sent[0].url);
    EXPECT_EQ("liveId=R1&streamType=2001&streamType=9001", sent[0].body);
    EXPECT_EQ("liveId=R1", sent[1].body);
    EXPECT_EQ("liveId=R1", sent[2].body);
    EXPECT_EQ(
        "liveId=R%261&streamType=2001&streamType=3001&streamType=4001&streamType=6001&streamType=7001&"
        "streamType=9001&streamType=9011",
        sent[3].body);
    // The ampersand in the room id must travel as %26; sent raw, it would end the liveId value and
    // start a new pair.
    EXPECT_EQ("R&1", vktest::PercentDecode(vktest::SplitPairs(sent[3].body)[0].second));
    EXPECT_EQ("app1", Header(sent[0], "appId: "));
    EXPECT_EQ("<none>", Header(sent[0], "Content-Type: "));
}

// Follows one reply into three places: the push list, the pull list with the stream table behind
// it, and the push host.
TEST_F(StreamRequestsTest, ApplyReplyGivesPushAndPullListsWithoutTheMastersStream) {
    NS_VelkanliveSdk::LiveRoomInfo room;
    // The master id has to be set before the request, as the reply's pull streams are checked
    // against it while they are read.
    room.masterId = "anchor";
    lr->setRoomInfo(room);
    // A different starting host makes it visible that the rtmp address in the reply replaces it.
    lr->setPushHost("before");
    ScriptedTransport t({Reply(R"({"code":"0","msg":"","data":{"direction":2,"encrypt":1,
        "pushStreams":[{"url":"rtmp://push.example.com/live/s1?k=v","streamType":2001,"streamName":"s1",
                        "streamId":77,"di_v2":9},
                       "junk"],
        "pullStreams":[{"uid":"anchor","sn":"own","sid":1},{"uid":"guest","sn":"g1","sid":2,"di_v2":4},7]}})")});
    const Result r = Apply("R1", 0x2);
    ASSERT_EQ(1, r.calls);
    EXPECT_EQ(0, r.code);
    EXPECT_EQ("success", r.text);
    ASSERT_EQ(2u, r.push.size());
    EXPECT_EQ("rtmp://push.example.com/live/s1?k=v", r.push[0].url);
    EXPECT_EQ(2001, r.push[0].streamType);
    EXPECT_EQ("s1", r.push[0].streamName);
    EXPECT_EQ(77u, r.push[0].streamId);
    // The direction comes from "direction" beside the lists, here 2, and not from the element's
    // own "di_v2" of 9. "encrypt" is likewise read once and copied to the push entry.
    EXPECT_EQ(2, r.push[0].di);
    EXPECT_EQ(1, r.push[0].encrypt);
    EXPECT_EQ("", r.push[1].url);  // not an object: empty texts and zeros
    EXPECT_EQ(0u, r.push[1].streamId);
    EXPECT_EQ("push.example.com", lr->getPushHost());

    // The master's own stream is left out of both; a non-object element parses to an empty record.
    ASSERT_EQ(2u, r.pull.size());
    EXPECT_EQ("g1", r.pull[0]->sn);
    EXPECT_EQ(4, r.pull[0]->di_v2);
    EXPECT_EQ("", r.pull[1]->sn);
    EXPECT_FALSE(lr->streamInfoHas("own"));
    // Pointer equality: the list handed to the caller shares its records with the stream table, so
    // a later change to one is seen through the other.
    EXPECT_EQ(r.pull[0], lr->streamInfoGet("g1", false));
}

// Covers a stream that is already in the table when the reply names it again, and a push address
// that is not rtmp.
TEST_F(StreamRequestsTest, ApplyKeepsThePushHostWithoutAnRtmpAddressAndReturnsTableRecords) {
    auto existing = lr->streamInfoAdd([] {
        PushStreamInfo s;
        s.sn = "g1";
        s.uid = "guest";
        s.sid = 5;
        return s;
    }());
    lr->setPushHost("keep.example.com");
    ScriptedTransport t({Reply(R"({"code":"0","data":{"pushStreams":[{"url":"http://x/y"}],
        "pullStreams":[{"uid":"guest","sn":"g1","sid":6,"di_v2":3}]}})")});
    const Result r = Apply("R1", 0x2);
    EXPECT_EQ(0, r.code);
    EXPECT_EQ(-1, r.push[0].di);  // no "direction"
    EXPECT_EQ("keep.example.com", lr->getPushHost());
    ASSERT_EQ(1u, r.pull.size());
    // The caller gets the existing record, not a new one. Only di_v2 is taken over from the reply
    // (now 3); sid stays 5 although the reply says 6.
    EXPECT_EQ(existing, r.pull[0]);
    EXPECT_EQ(5, existing->sid);
    EXPECT_EQ(3, existing->di_v2);
}

// One failing answer with the text the caller gets and the text to be found in the log. They are
// separate because the two differ when "data" is missing or not an object.
struct ApplyFailCase {
    const char* name;
    ScriptedAnswer answer;
    const char* text;
    const char* log;
};

// Every failure reports 8230, and only the text tells the stage: transport, server code or data.
// The server code must be the text "0"; a numeric 0 counts as a server failure.
TEST_F(StreamRequestsTest, ApplyFailuresGive8230AndChangeNothing) {
    const std::vector<ApplyFailCase> cases = {
        {"transport", NetFail(), "req stream info. net request failed", "req stream info. net request failed"},
        {"server code", Reply(R"({"code":"20003","data":{}})"), "req stream info. server failed",
         "req stream info. server failed"},
        {"numeric code", Reply(R"({"code":0,"data":{}})"), "req stream info. server failed",
         "req stream info. server failed"},
        {"not json", Reply("<html>"), "req stream info. server failed", "req stream info. server failed"},
        {"no data", Reply(R"({"code":"0"})"), "req stream info. data failed", "req stream info. Failed reading"},
        {"data array", Reply(R"({"code":"0","data":[]})"), "req stream info. data failed",
         "req stream info. Failed reading"},
    };
    lr->setPushHost("keep");
    for (const ApplyFailCase& c : cases) {
        ScriptedTransport t({c.answer});
        LogCapture logs;
        const Result r = Apply("R1", 0x2);
        EXPECT_EQ(1, r.calls) << c.name;
        EXPECT_EQ(8230, r.code) << c.name;
        EXPECT_EQ(c.text, r.text) << c.name;
        EXPECT_TRUE(r.push.empty() && r.pull.empty()) << c.name;
        EXPECT_TRUE(logs.Contains(c.log)) << c.name;
        // The arguments are logged in every case, also when the transport failed before there was
        // any reply to read.
        EXPECT_TRUE(logs.Contains("req stream info. args:'liveId=R1&streamType=2001' ec:")) << c.name;
    }
    // Checked after the loop, so it covers all six failures together: none of them touched the
    // push host or added a stream.
    EXPECT_EQ("keep", lr->getPushHost());
    EXPECT_TRUE(lr->streamInfoList().empty());
}

// ---- push start and pause ----

TEST_F(StreamRequestsTest, StartPush2SendsJsonWithDesktopMuteOnlyForScreenAndWindow) {
    ScriptedTransport t({Reply(R"({"code":"0","data":{}})")});
    std::vector<PushStreamItem> items(3);
    const int types[] = {2001, 3001, 4001};
    for (int i = 0; i < 3; ++i) {
        items[i].streamName = "s" + std::to_string(i);
        // 55 is a marker: the item's own action must not turn up in a start body, neither in the
        // stream objects nor as the top-level action, which is 1.
        items[i].action = 55;
        items[i].streamType = types[i];
        items[i].videoWidth = 1280;
        items[i].videoHeight = 720;
        items[i].audio = 1;
        items[i].mp = 2;
        items[i].tag = 3;
        items[i].rate = 800;
        items[i].vfps = 15;
        items[i].afps = 44;
    }
    Result r;
    EXPECT_TRUE(lr->StartPush2("R1", items, 1, Into(r)));
    EXPECT_EQ(0, r.code);
    EXPECT_EQ("push stream succ", r.text);
    const onair_test::SentRequest s = t.Last();
    EXPECT_EQ("http://live-stg1.quibra.com:49980/live/sdk/startPush2.do", s.url);
    EXPECT_EQ("application/json", Header(s, "Content-Type: "));
    EXPECT_EQ("3", Header(s, "device: "));
    // The JSON is written compactly; no value used here contains a space, so any space would come
    // from the formatting.
    EXPECT_EQ(std::string::npos, s.body.find(' '));
    VKLIVE_COMMON::JsonPtr body = VKLIVE_COMMON::JsonLoad(s.body);
    ASSERT_TRUE(body);
    EXPECT_EQ("R1", VKLIVE_COMMON::JsonGetString(body.get(), "liveId"));
    EXPECT_EQ(1, VKLIVE_COMMON::JsonGetInt(body.get(), "action", -1));
    // Jansson returns borrowed references here, so streams and its elements are valid only while
    // body lives and must not be released.
    const json_t* streams = json_object_get(body.get(), "streams");
    ASSERT_EQ(3u, json_array_size(streams));
    for (size_t i = 0; i < 3; ++i) {
        const json_t* o = json_array_get(streams, i);
        // The default of -1 shows an absent key: the 2001 stream has no desktopMute, while 3001
        // and 4001 carry 1.
        EXPECT_EQ(i == 0 ? -1 : 1, VKLIVE_COMMON::JsonGetInt(o, "desktopMute", -1)) << i;
        EXPECT_EQ(nullptr, json_object_get(o, "action"));
        EXPECT_EQ(types[i], VKLIVE_COMMON::JsonGetInt(o, "streamType", 0));
        EXPECT_EQ("s" + std::to_string(i), VKLIVE_COMMON::JsonGetString(o, "streamName"));
        EXPECT_EQ(1280, VKLIVE_COMMON::JsonGetInt(o, "videoWidth", 0));
        EXPECT_EQ(720, VKLIVE_COMMON::JsonGetInt(o, "videoHeight", 0));
        EXPECT_EQ(1, VKLIVE_COMMON::JsonGetInt(o, "audio", 0));
        EXPECT_EQ(2, VKLIVE_COMMON::JsonGetInt(o, "mp", 0));
        EXPECT_EQ(3, VKLIVE_COMMON::JsonGetInt(o, "tag", 0));
        EXPECT_EQ(800, VKLIVE_COMMON::JsonGetInt(o, "rate", 0));
        EXPECT_EQ(15, VKLIVE_COMMON::JsonGetInt(o, "vfps", 0));
        EXPECT_EQ(44, VKLIVE_COMMON::JsonGetInt(o, "afps", 0));
        // The key count rules out extra keys: ten fields checked above, plus desktopMute for the
        // second and third stream.
        EXPECT_EQ(i == 0 ? 10u : 11u, json_object_size(o));
    }
}

// The flag says whether the answer counts as success. Beyond the code being "0", "data" must be an
// object, and a reply that repeats the "code" key is refused even though both values agree.
TEST_F(StreamRequestsTest, PushReportFailuresGive7002And7003) {
    const std::vector<std::pair<ScriptedAnswer, bool>> cases = {
        {Reply(R"({"code":"0","data":{}})"), true},
        {NetFail(), false},
        {Reply(R"({"code":"0","data":1})"), false},
        {Reply(R"({"code":"1","msg":"no","data":{}})"), false},
        {Reply("not json"), false},
        {Reply(R"({"code":"0","code":"0","data":{}})"), false},
    };
    PushStreamItem item;
    item.streamName = "s1";
    item.action = 4;
    item.tag = 2;
    for (size_t i = 0; i < cases.size(); ++i) {
        // One answer serves both the start and the stop. The stop is sent second, so Last()
        // further down is the stop request.
        ScriptedTransport t({cases[i].first});
        Result start;
        Result stop;
        lr->StartPush2("R1", {item}, 1, Into(start));
        lr->StopPush2("R1", {item}, Into(stop));
        EXPECT_EQ(1, start.calls);
        EXPECT_EQ(1, stop.calls);
        if (cases[i].second) {
            EXPECT_EQ(0, start.code);
            EXPECT_EQ(0, stop.code);
            EXPECT_EQ("stop push stream succ", stop.text);
        } else {
            // The caller gets the same code and text for every kind of failure, whether network,
            // server code or unreadable reply; the server's own "no" is not passed on.
            EXPECT_EQ(7002, start.code) << i;
            EXPECT_EQ("get push stream data", start.text) << i;
            EXPECT_EQ(7003, stop.code) << i;
            EXPECT_EQ("stop push stream fail", stop.text) << i;
        }
        const onair_test::SentRequest s = t.Last();
        EXPECT_EQ("http://live-stg1.quibra.com:49980/live/sdk/pausePush2.do", s.url);
        EXPECT_EQ("application/json", Header(s, "Content-Type: "));
        VKLIVE_COMMON::JsonPtr body = VKLIVE_COMMON::JsonLoad(s.body);
        const json_t* o = json_array_get(json_object_get(body.get(), "streams"), 0);
        // A stop sends just three keys per stream, and unlike a start it includes the item's
        // action.
        EXPECT_EQ(3u, json_object_size(o));
        EXPECT_EQ(4, VKLIVE_COMMON::JsonGetInt(o, "action", 0));
        EXPECT_EQ(2, VKLIVE_COMMON::JsonGetInt(o, "tag", 0));
    }
}

// The failing transport drives every call down its error path, where an empty completion must be
// skipped, as calling an empty std::function throws. The result is still true, and empty stream
// lists do not keep a request from being sent.
TEST_F(StreamRequestsTest, CompletionsMayBeEmpty) {
    ScriptedTransport t({NetFail()});
    EXPECT_TRUE(lr->applyPushStream("R1", 2, nullptr));
    EXPECT_TRUE(lr->StartPush2("R1", {}, 1, nullptr));
    EXPECT_TRUE(lr->StopPush2("R1", {}, nullptr));
    EXPECT_TRUE(lr->StartRecord("R1", {}, nullptr));
    EXPECT_TRUE(lr->EndRecord("R1", {}, nullptr));
    EXPECT_TRUE(lr->monitorAudience("a", "u", "R1", nullptr));
    EXPECT_TRUE(lr->stopMonitorAudience("u", "R1", "x", nullptr));
    EXPECT_TRUE(lr->saveSlaveUserId("R1", "m", "u", nullptr));
    EXPECT_EQ(8u, t.Sent().size());
}

// ---- recording ----

std::string RecordReply(int entries, size_t textLen = 4) {
    // Builds a successful reply whose entries are numbered from 0, so entry 1 has "s1" and
    // "task1". textLen stretches only startTime, which lets a test overrun that one field.
    std::string body = R"({"code":"0","data":[)";
    for (int i = 0; i < entries; ++i) {
        if (i > 0) body += ",";
        const std::string n = std::to_string(i);
        body += R"({"appName":"app)" + n + R"(","domainName":"d)" + n + R"(","startTime":")" +
                std::string(textLen, 't') + R"(","streamName":"s)" + n + R"(","taskId":"task)" + n + "\"}";
    }
    return body + "]}";
}

// The steps share the client's record block and build on each other: two entries stored, kept by a
// reply without data, overwritten by a clamped list, then replaced by one entry and finally
// emptied.
TEST_F(StreamRequestsTest, RecordingFillsClearsKeepsAndClampsTheBlock) {
    // The buffer needs room for the full maximum, not just for the returned count: getRecordInfos
    // also writes the cleared entries behind the last used one, as the checks on block[1] below
    // show.
    auto block = std::make_unique<RecordInfo[]>(LiveRequest::kMaxRecordInfos);
    {
        ScriptedTransport t({Reply(RecordReply(2))});
        Result r;
        lr->StartRecord("R1", {"s0", "s 1"}, Into(r));
        EXPECT_EQ(0, r.code);
        EXPECT_EQ("success", r.text);
        // Each stream name becomes a pair of its own under the same key, and a space is sent as
        // %20, not as a plus sign.
        EXPECT_EQ("liveId=R1&streamNames=s0&streamNames=s%201", t.Last().body);
        EXPECT_EQ("http://live-stg1.quibra.com:49980/live/sdk/live/stream_record_start.do", t.Last().url);
    }
    // With a null buffer only the count is returned, so the block can be queried without copying
    // it.
    EXPECT_EQ(2, lr->getRecordInfos(nullptr));
    EXPECT_EQ(2, lr->getRecordInfos(block.get()));
    EXPECT_STREQ("app1", block[1].appName);
    EXPECT_STREQ("d1", block[1].domainName);
    EXPECT_STREQ("s1", block[1].streamName);
    EXPECT_STREQ("task1", block[1].taskId);
    EXPECT_STREQ("tttt", block[0].startTime);
    {
        // No "data" array: the block stays and the request still succeeds.
        ScriptedTransport t({Reply(R"({"code":"0"})")});
        Result r;
        lr->EndRecord("R1", {"s0"}, Into(r));
        EXPECT_EQ(0, r.code);
        EXPECT_EQ("http://live-stg1.quibra.com:49980/live/sdk/live/stream_record_end.do", t.Last().url);
        EXPECT_EQ(2, lr->getRecordInfos(nullptr));
    }
    {
        // More than 32 entries and long texts: count clamped, texts cut.
        ScriptedTransport t({Reply(RecordReply(40, 2000))});
        Result r;
        lr->StartRecord("R1", {"s0"}, Into(r));
        EXPECT_EQ(0, r.code);
        // Of the 40 entries the first 32 are kept, so the last one stored is number 31.
        EXPECT_EQ(32, lr->getRecordInfos(block.get()));
        // The 2000 characters are cut to 1023, leaving the last byte for the terminator. strnlen
        // bounds the scan to the field should that terminator ever be missing.
        EXPECT_EQ(1023u, strnlen(block[31].startTime, sizeof(block[31].startTime)));
        EXPECT_STREQ("task31", block[31].taskId);
    }
    {
        // An empty array clears the block.
        ScriptedTransport t({Reply(R"({"code":"0","data":[{"appName":1}]})"), Reply(R"({"code":"0","data":[]})")});
        Result r;
        // Takes the first of the two answers, whose single entry has a number as appName. The
        // entry still counts, although none of its texts could be read.
        lr->StartRecord("R1", {}, Into(r));
        EXPECT_EQ(1, lr->getRecordInfos(block.get()));
        EXPECT_STREQ("", block[0].appName);  // a non-text key gives the empty text
        EXPECT_STREQ("", block[1].taskId);   // the rest was cleared
        // Takes the second answer. An end request updates the block just as a start does, so its
        // empty array brings the count to 0.
        lr->EndRecord("R1", {}, Into(r));
        EXPECT_EQ(0, lr->getRecordInfos(block.get()));
        EXPECT_STREQ("", block[0].appName);
    }
}

// The block lives in the client and outlasts the transport that filled it, so the three entries
// stored first can show whether a later failure touched them.
TEST_F(StreamRequestsTest, RecordingFailuresGive7014And7015AndKeepTheBlock) {
    {
        ScriptedTransport t({Reply(RecordReply(3))});
        Result r;
        lr->StartRecord("R1", {"s"}, Into(r));
    }
    // The answers with an empty array matter most: had the code not been checked before "data",
    // they would clear the block. The last one fails because its 0 is a number and not a text.
    const std::vector<ScriptedAnswer> failures = {NetFail(), Reply(R"({"code":"5","data":[]})"), Reply("oops"),
                                                  Reply(R"({"code":0,"data":[]})")};
    for (const ScriptedAnswer& f : failures) {
        ScriptedTransport t({f});
        Result start;
        Result end;
        lr->StartRecord("R1", {"s"}, Into(start));
        lr->EndRecord("R1", {"s"}, Into(end));
        EXPECT_EQ(7014, start.code);
        EXPECT_EQ("startrecord java return failed", start.text);
        EXPECT_EQ(7015, end.code);
        EXPECT_EQ("endrecord java return failed", end.text);
        // Read after both the failed start and the failed end, so neither may have altered the
        // count.
        EXPECT_EQ(3, lr->getRecordInfos(nullptr));
    }
}

// ---- audience monitoring ----

TEST_F(StreamRequestsTest, MonitorStartResults) {
    struct Case {
        ScriptedAnswer answer;
        int code;
        const char* text;
        const char* data;
    };
    // A missing pullStream is still a success with empty data, but a "data" that is no object
    // fails and explains itself in the data argument. A server code sent as text, "12", is
    // reported as -1, while the number 12 reaches the caller as it is. A network failure passes on
    // the transport's text.
    const std::vector<Case> cases = {
        {Reply(R"({"code":"0","data":{"pullStream":"rtmp://p/s"}})"), 0, "success", "rtmp://p/s"},
        {Reply(R"({"code":"0","data":{}})"), 0, "success", ""},
        {Reply(R"({"code":"0","data":"x"})"), -1, "error", "pullStream is error in data"},
        {Reply(R"({"code":"12","data":{}})"), -1, "error", ""},
        {Reply(R"({"code":12,"data":{}})"), 12, "error", ""},
        {Reply("nope"), -1, "error", ""},
        {NetFail(), -1, "Couldn't connect to server", ""},
    };
    for (const Case& c : cases) {
        ScriptedTransport t({c.answer});
        Result r;
        // This completion takes a third argument for the pull address, so Into() does not fit.
        // Text and data are assigned directly and must therefore not be null, even on failure.
        lr->monitorAudience("app&1", "u1", "R1", [&r](int code, const char* text, const char* data) {
            ++r.calls;
            r.code = code;
            r.text = text;
            r.data = data;
        });
        EXPECT_EQ(1, r.calls);
        EXPECT_EQ(c.code, r.code) << c.answer.body;
        EXPECT_EQ(c.text, r.text) << c.answer.body;
        EXPECT_EQ(c.data, r.data) << c.answer.body;
        // The app id comes from the argument and not from the "app1" set in SetUp, and it is
        // escaped like any other value.
        EXPECT_EQ("appId=app%261&liveId=R1&userId=u1", t.Last().body);
        EXPECT_EQ("http://live-stg1.quibra.com:49980/live/sdk/applyMonitor.do", t.Last().url);
    }
}

TEST_F(StreamRequestsTest, MonitorStopResults) {
    struct Case {
        ScriptedAnswer answer;
        int code;
        const char* text;
    };
    // The reported code is the one inside "data", or -1 if there is none; the outer code only
    // decides the text. An outer "3" with an inner 8 thus gives 8 with "code error", and an outer
    // "0" with an inner 5 gives 5 with the inner message.
    const std::vector<Case> cases = {
        {Reply(R"({"code":"0","data":{"code":5,"msg":"x"}})"), 5, "x"},
        {Reply(R"({"code":"0","data":{}})"), -1, ""},
        {Reply(R"({"code":"0","data":[]})"), -1, ""},
        {Reply(R"({"code":"3","data":{"code":8}})"), 8, "code error"},
        {Reply(R"({"code":"3"})"), -1, "code error"},
        {NetFail(), -1, "Couldn't connect to server"},
    };
    for (const Case& c : cases) {
        ScriptedTransport t({c.answer});
        Result r;
        lr->stopMonitorAudience("u1", "R1", "a1", Into(r));
        EXPECT_EQ(1, r.calls);
        EXPECT_EQ(c.code, r.code) << c.answer.body;
        EXPECT_EQ(c.text, r.text) << c.answer.body;
        // The room travels as roomId here, whereas the start request names it liveId.
        EXPECT_EQ("userId=u1&roomId=R1&audienceId=a1", t.Last().body);
        EXPECT_EQ("http://live-stg1.quibra.com:49980/live/sdk/applyMonitor.do", t.Last().url);
    }
}

// ---- second anchor ----

TEST_F(StreamRequestsTest, SecondAnchorSaveResults) {
    struct Case {
        ScriptedAnswer answer;
        int code;
        const char* text;
    };
    // Two texts share code 9020: "failed" when the outer code is "0" but "data" is null, and
    // "parse data failed" when the outer code is not "0" or the reply is no JSON. A non-text
    // element in userIds does not spoil the success, and a network failure keeps the transport's
    // own code and text.
    const std::vector<Case> cases = {
        {Reply(R"({"code":"0","data":{"userIds":["a","b",3]}})"), 0, "success"},
        {Reply(R"({"code":"0","data":null})"), 9020, "failed"},
        {Reply(R"({"code":"7","data":{}})"), 9020, "parse data failed"},
        {Reply("{"), 9020, "parse data failed"},
        {NetFail(), -1, "Couldn't connect to server"},
    };
    for (const Case& c : cases) {
        ScriptedTransport t({c.answer});
        Result r;
        lr->saveSlaveUserId("R1", "m1", "u1", Into(r));
        EXPECT_EQ(1, r.calls);
        EXPECT_EQ(c.code, r.code) << c.answer.body;
        EXPECT_EQ(c.text, r.text) << c.answer.body;
        // The call takes the mid before the user id, but the body puts userId first; swapping the
        // two arguments would show up here.
        EXPECT_EQ("liveId=R1&userId=u1&mid=m1", t.Last().body);
        EXPECT_EQ("http://live-stg1.quibra.com:49980/live/sdk/saveSlaveUserId.do", t.Last().url);
    }
}

}  // namespace
