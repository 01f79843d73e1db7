// The live back-end client's room requests against the loopback server: enter as viewer and anchor, leave, anchor
// change and room status; the room information they keep and the room engine's records taken over.
#include <memory>
#include <string>
#include <vector>

#include "LiveBackEndPaths.h"
#include "LiveRequestTestSupport.h"
#include "LiveServerFixture.h"
#include "LogCapture.h"
#include "common/JsonUtil.h"
#include "common/KeyValueStore.h"
#include "libVKLive/HttpEnterRoomResult.h"
#include "support/UnusedPort.h"

namespace {

using namespace onair_test::backend;

using NS_VelkanliveSdk::AV_PARMS;
using NS_VelkanliveSdk::LiveRoomEnterParam;
using NS_VelkanliveSdk::LiveRoomInfo;
using NS_VelkanliveSdk::PushStreamInfo;
using NS_VelkanliveSdk::RequestStreamInfo;
using onair_test::Waiter;

struct EnterResult {
    // No reply in these tests uses -99, so seeing it means that the callback did not run.
    int code = -99;
    AV_PARMS params;
};

// The helpers turn the client's callback calls into plain return values: each starts a request,
// waits for the callback and hands back what it received. `lr`, `server` and Reply() come from the
// base fixture.
class LiveRoomServerTest : public onair_test::LiveServerFixture {
protected:
    LiveRoomEnterParam Param() {
        LiveRoomEnterParam p;
        p.type = 2;
        p.flag = 1;
        p.needRecord = 0;
        p.largeLive = 1;
        // The company name holds '&' and '=', and the subject holds a space and non-ASCII text.
        // Unescaped they would break the form body apart, so the entry test can tell whether the
        // encoding works.
        p.liveId = "R100";
        p.userId = "u1";
        p.phone = "138";
        p.companyId = "c1";
        p.companyName = "A&B=C Ltd";
        p.liveSubject = "数学 课";
        return p;
    }
    EnterResult Enter(bool anchor, const LiveRoomEnterParam& p) {
        EnterResult r;
        Waiter w;
        // The callback writes into locals by reference, so the wait below has to see it finish
        // before this function returns. `params` is copied because the reference belongs to the
        // caller of the callback.
        auto cb = [&](int code, AV_PARMS& params) {
            r.code = code;
            r.params = params;
            w.Signal();
        };
        if (anchor) {
            // EXPECT is used and not ASSERT, since ASSERT macros return without a value and do not
            // compile in a function that returns one.
            EXPECT_TRUE(lr->enterLiveRoomAnchor(p, cb));
        } else {
            EXPECT_TRUE(lr->enterLiveRoom(p, cb));
        }
        EXPECT_TRUE(w.Wait());
        return r;
    }
    EnterResult Enter(bool anchor = false) { return Enter(anchor, Param()); }
    std::pair<int, std::string> Leave(bool anchor, const std::string& liveId, int type) {
        std::pair<int, std::string> r{-99, ""};
        Waiter w;
        auto cb = [&](int code, const char* text) {
            // Assigning to the pair copies the text into a std::string, so the result does not
            // depend on how long the client's pointer stays valid.
            r = {code, text};
            w.Signal();
        };
        if (anchor) {
            lr->leaveLiveRoomAnchor(liveId, type, cb);
        } else {
            lr->leaveLiveRoom(liveId, type, cb);
        }
        EXPECT_TRUE(w.Wait());
        return r;
    }
    // Points the client at a port taken from `unused`, so that requests fail in transport and not
    // through a server reply. The new address is stored under the key of environment 1 before
    // setEnv selects that environment. The client stays on this address, so call it after the
    // steps of a test that still need the server.
    void FailTransport() {
        VKLIVE_COMMON::Settings().Set("vksdk.live.host.1", "127.0.0.1:" + std::to_string(unused.Port()));
        lr->setEnv(1, false);
    }
    vktest::UnusedPort unused;
};

const char kEnterOk[] = R"({"code":"0","msg":"ok","data":{"masterId":"m1","di_v2":1,"mix":2,"meeting":1,
    "multiPush":1,"roomId":4321,"msu":"media.example.com","msp":1935,"txid":77,
    "config":{"superDefinition":{"fps1":"25","outputwidth1":"1280","outputheight1":"720","videorate1":"900"},
              "colorformat1":"I420","samplerate1":"48000"},
    "pullStreams":[{"uid":"g1","sn":"s-g1","sid":5,"ss":1},{"uid":"g2","sn":"s-g2","sid":6,"ss":1}]}})";

TEST_F(LiveRoomServerTest, ViewerAndAnchorEntriesPostTheirPathsAndBodies) {
    // "/d" answers the client's look-up of the media host. Only the part before the semicolon
    // shows up in the address checked below.
    server.Route("POST", "/d", vktest::ServerReply::Text("10.1.2.3;60"));
    for (bool anchor : {false, true}) {
        // Clearing the record on each pass lets the counts below mean one entry request and one
        // look-up per entry. Otherwise the anchor pass would count the viewer's look-up too.
        server.ClearRequests();
        Reply(anchor ? kEnterAnchorPath : kEnterPath, kEnterOk);
        ASSERT_EQ(0, Enter(anchor).code);
        auto reqs = server.RequestsTo(anchor ? kEnterAnchorPath : kEnterPath);
        ASSERT_EQ(1u, reqs.size());
        const auto& req = reqs[0];
        EXPECT_EQ("POST", req.method);
        const std::vector<std::string> keys = {"liveId",    "type",        "flag",        "needRecord", "phone",
                                               "companyId", "companyName", "liveSubject", "largeLive",  "userId"};
        // The size check must stop the test on a mismatch, because the loop below indexes
        // FormPairs() up to keys.size(). The loop checks the order of the fields as well as their
        // names.
        ASSERT_EQ(keys.size(), req.FormPairs().size());
        for (size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(keys[i], req.FormPairs()[i].first);
        EXPECT_EQ("R100", req.Form("liveId"));
        EXPECT_EQ("2", req.Form("type"));
        EXPECT_EQ("A&B=C Ltd", req.Form("companyName"));  // arrives intact after decoding
        EXPECT_EQ("数学 课", req.Form("liveSubject"));
        EXPECT_EQ("1", req.Form("largeLive"));
        EXPECT_EQ("tok1", req.Header("token"));
        EXPECT_EQ("app1", req.Header("appId"));
        auto dns = server.RequestsTo("/d");
        ASSERT_EQ(1u, dns.size());
        // The look-up carries the host name from `msu` as `dn`, and the address that comes back
        // replaces that name in the media server address.
        EXPECT_EQ("media.example.com", dns[0].Form("dn"));
        EXPECT_EQ("10.1.2.3:1935;", lr->getMediaServerAddr());
    }
}

// Maps the reply to the code given to the callback. Codes 20003 and 20004 give 9700, a "0" whose
// data is missing or not an object gives -1, and the remaining failures give 8012. The failing
// replies include a numeric code and a repeated "code" key. A failure must leave the stored room
// information as it was.
TEST_F(LiveRoomServerTest, EnterResultsByReply) {
    struct Case {
        const char* body;
        int code;
        // True when the entry is expected to store the room information, the live id and the
        // streams.
        bool touched;
    } cases[] = {
        {R"({"code":"5","msg":"no"})", 8012, false},
        {R"({"code":"20003","msg":"refused"})", 9700, false},
        {R"({"code":"20004","msg":"refused"})", 9700, false},
        {R"({"code":"0","msg":"ok"})", -1, false},
        {R"({"code":"0","data":[1]})", -1, false},
        {R"({"code":0,"data":{}})", 8012, false},
        {"not json", 8012, false},
        {R"({"code":"0","code":"0","data":{}})", 8012, false},
        {kEnterOk, 0, true},
    };
    for (const Case& c : cases) {
        // Each row starts from an empty live id and stream table, so the "" expected from
        // getLiveId() after a failure shows that "R100" was not stored.
        onair_test::ResetLiveRequest();
        lr->setEnv(1, false);
        LiveRoomInfo before;
        // A marker that no reply contains: if it is still there after a failed entry, the room
        // information was not overwritten.
        before.masterId = "before";
        before.roomId = 9;
        lr->setRoomInfo(before);
        // Rows that expect 8012 are served with HTTP status 500 and the others with 200, so a row
        // added with code 8012 gets that status as well.
        Reply(kEnterPath, c.body, c.code == 8012 ? 500 : 200);
        const EnterResult r = Enter();
        EXPECT_EQ(c.code, r.code) << c.body;
        if (!c.touched) {
            EXPECT_EQ("before", lr->getMasterId()) << c.body;
            EXPECT_EQ("", lr->getLiveId()) << c.body;
            EXPECT_TRUE(r.params.camera.fps.empty());
            continue;
        }
        EXPECT_EQ("m1", lr->getMasterId());
        EXPECT_EQ("R100", lr->getLiveId());
        // The camera values come from two levels of the config: fps1 and outputwidth1 from inside
        // superDefinition, colorformat1 and samplerate1 from beside it.
        EXPECT_EQ("25", r.params.camera.fps);
        EXPECT_EQ("I420", r.params.camera.colorformat);
        EXPECT_EQ("48000", r.params.camera.samplerate);
        EXPECT_EQ("1280", r.params.camera.outputwidth);
        const LiveRoomInfo info = lr->getRoomInfo();
        EXPECT_EQ(4321, info.roomId);
        EXPECT_EQ(77, info.txid);
        EXPECT_EQ(1, info.meeting);
        EXPECT_EQ(2u, lr->streamInfoList().size());
        EXPECT_TRUE(lr->streamInfoHas("s-g2"));
    }
}

// Here no reply arrives at all, yet the caller sees the same 8012 as for a refused entry, and the
// earlier room information survives.
TEST_F(LiveRoomServerTest, TransportFailureGives8012AndLeavesTheRoomInfo) {
    FailTransport();
    LiveRoomInfo before;
    before.masterId = "before";
    lr->setRoomInfo(before);
    EXPECT_EQ(8012, Enter().code);
    EXPECT_EQ("before", lr->getMasterId());
}

TEST_F(LiveRoomServerTest, MissingIntegersStoreMinusOneAndTheViewerKeepsItsHost) {
    // Only masterId and msu are given, so each integer checked below has to come from the default
    // for a missing field. That default is -1, which keeps a missing value apart from a real 0.
    Reply(kEnterPath, R"({"code":"0","data":{"masterId":"m","msu":"192.0.2.7"}})");
    // An empty look-up answer offers no address, and the viewer entry still succeeds with `msu` as
    // the reply gave it.
    server.Route("POST", "/d", vktest::ServerReply::Text("", 200));
    ASSERT_EQ(0, Enter().code);
    const LiveRoomInfo info = lr->getRoomInfo();
    EXPECT_EQ(-1, info.roomId);
    EXPECT_EQ(-1, info.di_v2);
    EXPECT_EQ(-1, info.mix);
    EXPECT_EQ(-1, info.meeting);
    EXPECT_EQ(-1, info.multiPush);
    EXPECT_EQ(-1, info.msp);
    EXPECT_EQ(-1, info.txid);
    EXPECT_EQ("192.0.2.7", info.msu);
}

// The look-up answer holds no usable address in both steps, which forces the anchor entry on to
// the system resolver. "localhost" resolves there to 127.0.0.1. Names under ".invalid" are
// reserved and do not resolve, so the second entry keeps the name and joins it with the port to
// "nohost.invalid:1;". Neither case makes the entry fail.
TEST_F(LiveRoomServerTest, AnchorFallsBackToTheSystemResolverThenKeepsTheHostName) {
    server.Route("POST", "/d", vktest::ServerReply::Text("no-address"));
    Reply(kEnterAnchorPath, R"({"code":"0","data":{"msu":"localhost","msp":1}})");
    ASSERT_EQ(0, Enter(true).code);
    EXPECT_EQ("127.0.0.1", lr->getRoomInfo().msu);

    Reply(kEnterAnchorPath, R"({"code":"0","data":{"msu":"nohost.invalid","msp":1}})");
    ASSERT_EQ(0, Enter(true).code);
    EXPECT_EQ("nohost.invalid:1;", lr->getMediaServerAddr());
}

TEST_F(LiveRoomServerTest, EnterClearsTheStreamTableBeforeItSends) {
    PushStreamInfo old;
    old.sn = "old";
    lr->streamInfoAdd(old);
    // The entry is refused on purpose. A successful one could have replaced the table from its
    // pull streams, so an empty table after a refusal shows that the call itself drops the old
    // records.
    Reply(kEnterPath, R"({"code":"5"})");
    EXPECT_EQ(8012, Enter().code);
    EXPECT_TRUE(lr->streamInfoList().empty());
}

// Leaving clears the master id, roomId, meeting, multiPush, di_v2, mix and the stream table, but
// keeps msu, msp and txid. This holds for failures too. Success needs both code "0" and a data
// object: a "0" without data and a "3" with data each give 8101.
TEST_F(LiveRoomServerTest, LeaveSendsTxidAndResetsTheInfoWhateverTheOutcome) {
    struct Case {
        bool anchor;
        const char* body;  // nullptr: transport failure
        int code;
        const char* text;
    } cases[] = {
        {false, R"({"code":"0","data":{}})", 0, "leave room succ"},
        {true, R"({"code":"0","data":{}})", 0, "leave room succ"},
        {false, R"({"code":"0"})", 8101, "data leave room fail"},
        {true, R"({"code":"3","data":{}})", 8101, "data leave room fail"},
        {false, nullptr, 8101, "data leave room fail"},
    };
    for (const Case& c : cases) {
        onair_test::ResetLiveRequest();
        // ResetLiveRequest() does not write this setting, so the server's address is stored again
        // for each row. A row after the transport failure would otherwise still use the unused
        // port.
        VKLIVE_COMMON::Settings().Set("vksdk.live.host.1", "127.0.0.1:" + std::to_string(server.HttpPort()));
        if (c.body == nullptr) {
            FailTransport();
        } else {
            lr->setEnv(1, false);
        }
        server.ClearRequests();
        LiveRoomInfo info;
        // The fields have non-zero, non-empty values before the call, so the zeros and empty texts
        // checked afterwards can only come from leaving the room.
        info.masterId = "m";
        info.roomId = 5;
        info.meeting = 1;
        info.multiPush = 1;
        info.di_v2 = 2;
        info.mix = 3;
        info.msu = "1.2.3.4";
        info.msp = 1935;
        info.txid = 88;
        lr->setRoomInfo(info);
        PushStreamInfo s;
        s.sn = "s";
        lr->streamInfoAdd(s);
        const std::string path = c.anchor ? "/live/sdk/leaveLiveRoomAnchor.do" : "/live/sdk/leaveLiveRoom.do";
        if (c.body != nullptr) Reply(path, c.body);
        // The live id and type are arguments of the call, while the txid in the request comes from
        // the room information stored above.
        const auto r = Leave(c.anchor, "R1", 1);
        EXPECT_EQ(c.code, r.first);
        EXPECT_EQ(c.text, r.second);
        const LiveRoomInfo after = lr->getRoomInfo();
        EXPECT_EQ("", after.masterId);
        EXPECT_EQ(0, after.roomId);
        EXPECT_EQ(0, after.meeting);
        EXPECT_EQ(0, after.multiPush);
        EXPECT_EQ(0, after.di_v2);
        EXPECT_EQ(0, after.mix);
        EXPECT_EQ("1.2.3.4", after.msu);
        EXPECT_EQ(1935, after.msp);
        EXPECT_EQ(88, after.txid);
        EXPECT_TRUE(lr->streamInfoList().empty());
        // On a transport failure the request does not reach this server, so there is no body to
        // check.
        if (c.body != nullptr) {
            auto reqs = server.RequestsTo(path);
            ASSERT_EQ(1u, reqs.size());
            // Comparing the whole body fixes the order of the fields and shows that txid 88 is
            // sent, although the call does not pass it.
            EXPECT_EQ("liveId=R1&type=1&txid=88", reqs[0].body);
        }
    }
}

// Unlike leaving a room, a change of anchor succeeds on code "0" without any data. A refusal and a
// transport failure share the code 9400 and differ only in their text.
TEST_F(LiveRoomServerTest, ChangeAnchorResults) {
    auto run = [&]() {
        std::pair<int, std::string> r;
        Waiter w;
        lr->changeAnchor("R1", "u 2", [&](int c, const char* t) {
            r = {c, t};
            w.Signal();
        });
        EXPECT_TRUE(w.Wait());
        return r;
    };
    // The reply for the path is replaced between runs. The request count is taken right after the
    // first run, while exactly one request has been made.
    Reply("/live/sdk/changeAnchor.do", R"({"code":"0"})");
    EXPECT_EQ(std::make_pair(0, std::string("success")), run());
    auto req = server.RequestsTo("/live/sdk/changeAnchor.do");
    ASSERT_EQ(1u, req.size());
    // The space in "u 2" has to survive the form encoding.
    EXPECT_EQ("u 2", req[0].Form("userId"));
    Reply("/live/sdk/changeAnchor.do", R"({"code":"1","data":{}})");
    EXPECT_EQ(std::make_pair(9400, std::string("data failed")), run());
    // This step comes last because the client no longer reaches the server afterwards.
    FailTransport();
    EXPECT_EQ(std::make_pair(9400, std::string("req ChangeAnchor info. server failed")), run());
}

// `direction` appears once beside the lists and is written into each push record as `di`, also
// into the first one, whose own di_v2 is 9. Null entries are skipped: three push entries give two
// records. Of the pull entries only the one with ss 1 is kept, so "stopped" with ss 2 reaches
// neither the callback nor the stream table.
TEST_F(LiveRoomServerTest, RoomStatusListsOnlyLiveStreamsAndPutsTheDirectionIntoPushRecords) {
    Reply("/live/sdk/roomStatus.do", R"({"code":"0","data":{"direction":3,
        "pushStreams":[{"url":"rtmp://h/a/p1","streamType":2001,"streamName":"p1","streamId":1,"di_v2":9},null,
                       {"streamName":"p2","streamId":2}],
        "pullStreams":[{"uid":"a","sn":"live","sid":5,"ss":1},{"uid":"b","sn":"stopped","sid":6,"ss":2},null]}})");
    int code = -99;
    std::string text;
    std::vector<RequestStreamInfo> push;
    std::vector<std::shared_ptr<PushStreamInfo>> pull;
    Waiter w;
    lr->getRoomStatus("R1", [&](int c, const std::string& t, const std::vector<RequestStreamInfo>& p,
                                std::vector<std::shared_ptr<PushStreamInfo>>& q) {
        code = c;
        text = t;
        // The lists are copied out because they arrive by reference and are checked only after the
        // callback has returned.
        push = p;
        pull = q;
        w.Signal();
    });
    ASSERT_TRUE(w.Wait());
    EXPECT_EQ(0, code);
    EXPECT_EQ("success", text);
    // The size has to be asserted before the elements are indexed.
    ASSERT_EQ(2u, push.size());
    EXPECT_EQ(3, push[0].di);
    EXPECT_EQ(3, push[1].di);
    EXPECT_EQ("rtmp://h/a/p1", push[0].url);
    ASSERT_EQ(1u, pull.size());
    EXPECT_EQ("live", pull[0]->sn);
    // The request also has a lasting effect: the live pull stream is now in the client's own
    // table, not just in the list given to the callback.
    EXPECT_TRUE(lr->streamInfoHas("live"));
    EXPECT_FALSE(lr->streamInfoHas("stopped"));
    auto req = server.RequestsTo("/live/sdk/roomStatus.do");
    ASSERT_EQ(1u, req.size());
    EXPECT_EQ("liveId=R1", req[0].body);
}

// The failures share code 8230, and the text tells the stage: the server refused, the data was not
// an object, or the request itself failed.
TEST_F(LiveRoomServerTest, RoomStatusFailuresGive8230) {
    struct Case {
        const char* body;
        const char* text;
    } cases[] = {
        {R"({"code":"1","data":{}})", "req stream info. server failed"},
        {R"({"code":"0","data":"x"})", "req stream info. data failed"},
        {nullptr, "req stream info. net request failed"},
    };
    for (const Case& c : cases) {
        if (c.body == nullptr) {
            // Nothing in this loop sets the host back, so the transport failure has to remain the
            // last row.
            FailTransport();
        } else {
            Reply("/live/sdk/roomStatus.do", c.body);
        }
        int code = -99;
        std::string text;
        Waiter w;
        lr->getRoomStatus("R1", [&](int cd, const std::string& t, const std::vector<RequestStreamInfo>& p,
                                    std::vector<std::shared_ptr<PushStreamInfo>>& q) {
            code = cd;
            text = t;
            // The callback still receives both lists on a failure, and they must be empty, not
            // filled with partial results.
            EXPECT_TRUE(p.empty());
            EXPECT_TRUE(q.empty());
            w.Signal();
        });
        ASSERT_TRUE(w.Wait());
        EXPECT_EQ(8230, code);
        EXPECT_EQ(c.text, text);
    }
}

// Two overloads are covered. The one taking a stream record copies mid to masterId, mtn to meeting
// and mp to multiPush. The one taking a string changes only the master id, and an empty string
// clears it. The steps build on each other, so their order matters.
TEST_F(LiveRoomServerTest, RoomInfoUpdatesFromLiveSystemMessages) {
    LiveRoomInfo info;
    info.di_v2 = 4;
    lr->setRoomInfo(info);
    // The capture has to exist before the first update, since the log line of that update is
    // checked too.
    onair_test::LogCapture log;
    PushStreamInfo s;
    s.mid = "anchor1";
    s.mtn = 1;
    s.mp = 1;
    lr->roomInfoUpdate(s);
    LiveRoomInfo after = lr->getRoomInfo();
    EXPECT_EQ("anchor1", after.masterId);
    EXPECT_EQ(1, after.meeting);
    EXPECT_EQ(1, after.multiPush);
    // di_v2 was set before the update and the record does not set it, so the 4 must remain. It is
    // also the second value in the log text.
    EXPECT_EQ(4, after.di_v2);
    EXPECT_TRUE(log.Contains("roomInfoUpdate.(id,di,LM,meeting,mix) old:(''/4/0/0/0) new:('anchor1'/4/1/1/0)"));
    lr->roomInfoUpdate(std::string());
    EXPECT_EQ("", lr->getMasterId());
    EXPECT_TRUE(log.Contains("roomInfoUpdate.has (id) old:('anchor1')"));
    lr->roomInfoUpdate(std::string("anchor2"));
    EXPECT_EQ("anchor2", lr->getMasterId());
    // The 4/1/1/0 after the new id shows that clearing and setting the id left the other values
    // alone.
    EXPECT_TRUE(log.Contains("roomInfoUpdate.hasn't (id) old:('') new:('anchor2'/4/1/1/0)"));
}

// Room information and streams can also come from the room engine's result in place of an HTTP
// reply. The host name is still looked up, here with an answer that has no semicolon, and joined
// with port 1935.
TEST_F(LiveRoomServerTest, RoomEngineResultGivesRoomInfoAndStreams) {
    server.Route("POST", "/d", vktest::ServerReply::Text("10.9.8.7"));
    VKLIVE_INTER::HttpEnterRoomResult result;
    result.room.masterId = "m9";
    result.room.roomId = 12;
    result.room.meeting = 1;
    result.room.multiPush = 1;
    result.room.msu = "media.example.com";
    result.room.msp = 1935;
    result.room.txid = 44;
    auto pull = std::make_shared<VKLIVE_INTER::PullStreamInfo>();
    pull->uid = "g";
    pull->sn = "sn-g";
    pull->sid = 31;
    pull->pusherId = 2;
    pull->mainSub = 2;
    pull->st = 2001;
    // Set only to show that this field is not taken over: the stored record must have an empty
    // msid.
    pull->msid = "not-copied";
    result.pull.push_back(std::make_shared<VKLIVE_INTER::CStream>(pull));
    // The result is taken over in two calls, one for the room and one for the streams.
    lr->setRoomInfo(result.room);
    lr->streamInfoAddAll(result);
    const LiveRoomInfo info = lr->getRoomInfo();
    EXPECT_EQ("m9", info.masterId);
    EXPECT_EQ(12, info.roomId);
    EXPECT_EQ(44, info.txid);
    EXPECT_EQ("10.9.8.7:1935;", lr->getMediaServerAddr());
    auto rec = lr->streamInfoGet("sn-g", false);
    // Stops the test if the record is missing, because the lines below dereference it.
    ASSERT_TRUE(rec);
    EXPECT_EQ(31, rec->sid);
    // The engine's mainSub is stored under the name `ms`, while sid and st keep their names.
    EXPECT_EQ(2, rec->ms);
    EXPECT_EQ(2001, rec->st);
    EXPECT_EQ("", rec->msid);
}

}  // namespace
