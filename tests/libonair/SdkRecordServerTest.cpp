// Cloud recording, audience monitoring and the IM SDK texts of the core-library engine against the loopback live back
// end: the refusals in order, the stream names of the listed pushes, the back end's codes handed on unchanged, the
// record list with the SDK's keys, the monitor's state bits and its one completion.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "LiveBackEndPaths.h"
#include "LiveServerFixture.h"
#include "LogCapture.h"
#include "SdkProbe.h"
#include "SdkServerSupport.h"
#include "libVkLiveSdk/LiveRequest.h"
#include "libVkLiveSdk/VelkanLiveInternal.h"
#include "libim/IMTypes.h"

namespace {

using namespace onair_test::backend;
using namespace NS_VelkanliveSdk;
using onair_test::LogCapture;
using onair_test::Outcome;
using onair_test::SdkProbe;
using onair_test::Waiter;
using Calls = onair_test::SdkCalls;

// Logged in, in the room and not monitoring, with no push bit set. A monitor call is accepted from
// this state, but a recording call is refused as not pushing until a test adds one of the
// STARTPUSH bits.
constexpr uint32_t kInRoom = HADLOGIN_USERSTATE | HADENTERLIVE_USERSTATE | NOTMONITORAUDIENCE_USERSTATE;
// The three bits a monitor call may move. An accepted monitor swaps the first for the other two,
// and a refused or stopped one ends with the first alone.
constexpr uint32_t kMonitorBits =
    NOTMONITORAUDIENCE_USERSTATE | MONITORINGAUDIENCE_USERSTATE | HADMONITORAUDIENCE_USERSTATE;
constexpr char kSuccess[] = R"({"code":"0","msg":"ok","data":[]})";

// A record-list reply naming the streams, in order.
std::string RecordReply(const std::vector<std::string>& streamNames) {
    // Entry i carries startTime "t" plus i and taskId "task" plus i, so the third name is found
    // again as task2. Names go in without JSON escaping, so a quote or backslash in one would
    // break the reply.
    std::string body = R"({"code":"0","msg":"ok","data":[)";
    for (size_t i = 0; i < streamNames.size(); ++i) {
        // The comma is written before every entry but the first, so an empty vector still gives a
        // valid empty data array. The std::string on the right turns the chain into string
        // concatenation; two plain literals could not be added.
        body += (i != 0 ? "," : "") + std::string(R"({"appName":"live","domainName":"rec.example","startTime":"t)") +
                std::to_string(i) + R"(","streamName":")" + streamNames[i] + R"(","taskId":"task)" + std::to_string(i) +
                "\"}";
    }
    return body + "]}";
}

// Gives each test a new engine that already counts as initialised, logged in and in the room. The
// engine sits behind a pointer so that TearDown can destroy it before the base fixture is taken
// down.
class SdkRecordServerTest : public onair_test::LiveServerFixture {
protected:
    void SetUp() override {
        LiveServerFixture::SetUp();
        sdk_ = std::make_unique<SdkProbe>();
        // The flag and the state word are written directly instead of running init, login and room
        // entry. The refusal tests overwrite the same two values to choose which check fails.
        sdk_->m_initSdk = true;
        sdk_->sdkState.assign(kInRoom);
        Reply(kRecordStartPath, kSuccess);
        Reply(kRecordEndPath, kSuccess);
    }
    void TearDown() override {
        // The order matters: requests still running may complete into the engine, so they have to
        // end before it is destroyed, and the loopback server goes last.
        Waiter::WaitRequestsEnded();
        sdk_.reset();
        LiveServerFixture::TearDown();
    }
    // A device pushed (or only linked, when `pushing` is false) on a stream with the SDK's key and the back end's name.
    void AddStream(const std::string& key, const std::string& name, bool pushing) {
        auto device = std::make_shared<DeviceInfoEx>();
        VelkanLiveInternal::makeIds(device.get(), "dev-" + key);
        device->kindBits = 0x9;
        auto link = std::make_shared<StreamDeviceInfo>();
        VelkanLiveInternal::setLinkDevice(link, device);
        auto stream = std::make_shared<StreamInfoEx>();
        stream->streamKey = key;
        stream->streamName = name;
        // doUsing is what makes the stream count as pushed. Setting link->stream alone leaves the
        // device linked, and the recording calls then send no name for its key.
        if (pushing) {
            VelkanLiveInternal::doUsing(link, stream);
        } else {
            link->stream = stream;
        }
        // The link is complete before the lock is taken, so whoever reads the list under this lock
        // never meets a half-built entry. Entries keep the order in which a test adds them.
        std::lock_guard<std::mutex> lock(sdk_->m_vtSDInfoListLock);
        sdk_->m_vtSDInfoList.push_back(link);
    }
    // Runs a recording call and waits for its completion and the requests it sent.
    Calls Record(bool start, const char* keys) {
        // The calls are read only after the completion has fired and the requests have ended. A
        // second completion raised by a request would therefore appear in the returned list and
        // fail the comparison, which is how one completion per call is checked.
        Outcome outcome;
        if (start) {
            sdk_->StartRecord("R1", keys, outcome.Fn());
        } else {
            sdk_->endRecord("R1", keys, outcome.Fn());
        }
        EXPECT_TRUE(outcome.Wait());
        Waiter::WaitRequestsEnded();
        return outcome.Calls();
    }
    Calls Monitor(const char* userId, const char* roomId, bool* sent = nullptr) {
        Outcome outcome;
        // The return value tells whether the call was accepted, and the completion tells how it
        // ended. Waiting is right for a refusal too, since a refused call also has to complete.
        const bool accepted = sdk_->MonitorAudience("app1", userId, roomId, outcome.Fn());
        if (sent != nullptr) *sent = accepted;
        EXPECT_TRUE(outcome.Wait());
        Waiter::WaitRequestsEnded();
        return outcome.Calls();
    }
    // Masks out the login and room bits, so that a test can compare the monitor bits for equality
    // whatever else is set.
    uint32_t MonitorState() const { return sdk_->sdkState.get() & kMonitorBits; }

    std::unique_ptr<SdkProbe> sdk_;
};

// ---- Recording.

TEST_F(SdkRecordServerTest, RefusalsAnswerTheirCodesInOrderAndSendNothing) {
    struct Row {
        const char* name;
        bool initialised;
        uint32_t state;
        Calls start;
        Calls end;
    };
    // State 0 in the first row fails the login, room and push checks as well, yet 8000 is
    // expected, so the init check comes first. The next two rows set a push bit and lack just one
    // other condition. With nothing pushed, start and end answer different codes, 8010 and 9257.
    const std::vector<Row> rows = {
        {"not initialised", false, 0, {{8000, "open record SDK not init"}}, {{8000, "close record SDK not init"}}},
        {"not logged in",
         true,
         HADENTERLIVE_USERSTATE | STARTPUSHCAMERA_USERSTATE,
         {{8097, "open record not login IM"}},
         {{8097, "close record not login IM"}}},
        {"not in the room",
         true,
         HADLOGIN_USERSTATE | STARTPUSHCAMERA_USERSTATE,
         {{8098, "open record not in live room"}},
         {{8098, "close record not in live room"}}},
        {"nothing pushed",
         true,
         kInRoom,
         {{8010, "open record not in pushing state in live room"}},
         {{9257, "close record not in pushing state in live room"}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        sdk_->m_initSdk = row.initialised;
        sdk_->sdkState.assign(row.state);
        LogCapture log;
        EXPECT_EQ(row.start, Record(true, "K1"));
        EXPECT_EQ(row.end, Record(false, "K1"));
        EXPECT_TRUE(log.Contains("[ERROR] " + row.start[0].second));
        EXPECT_TRUE(log.Contains("[ERROR] " + row.end[0].second));
        // A refusal is also returned as -1, so a caller that passes no completion still learns of
        // it.
        EXPECT_EQ(-1, sdk_->StartRecord("R1", "K1", nullptr));  // an empty completion is skipped
    }
    // Nothing clears the recorded requests between rows, so one check after the loop covers all of
    // them.
    EXPECT_TRUE(server.RequestsTo(kRecordStartPath).empty());
    EXPECT_TRUE(server.RequestsTo(kRecordEndPath).empty());
}

TEST_F(SdkRecordServerTest, MediaOnlyPushLetsARecordingStartButNotEnd) {
    AddStream("K1", "mediaS1", true);
    // The media bit alone satisfies the push check of the start call but not that of the end call.
    // The end path has a success route from SetUp, so the refusal comes from the engine and not
    // from a missing reply.
    sdk_->sdkState.assign(kInRoom | STARTPUSHMEDIA_USERSTATE);
    EXPECT_EQ((Calls{{0, "success"}}), Record(true, "K1"));
    EXPECT_EQ((Calls{{9257, "close record not in pushing state in live room"}}), Record(false, "K1"));
    const auto sent = server.RequestsTo(kRecordStartPath);
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ("liveId=R1&streamNames=mediaS1", sent[0].body);
    EXPECT_TRUE(server.RequestsTo(kRecordEndPath).empty());
}

TEST_F(SdkRecordServerTest, RequestNamesThePushedStreamsOfTheListedKeysInListOrder) {
    AddStream("K1", "s1", true);
    AddStream("K2", "s2", false);  // linked, not pushed
    // The space and the ampersand make form encoding necessary: the name has to arrive as
    // s%203%26, because a bare ampersand would start another field in the body.
    AddStream("K3", "s 3&", true);
    sdk_->sdkState.assign(kInRoom | STARTPUSHCAMERA_USERSTATE);
    LogCapture log;
    // K3 gives "s 3&" and K1 gives s1, in the caller's order and not the order of adding. K2 is
    // linked only, nokey is unknown and the trailing semicolons leave empty pieces; all of these
    // are dropped without failing the call.
    EXPECT_EQ((Calls{{0, "success"}}), Record(true, "K3;K1;K2;nokey;;"));
    EXPECT_TRUE(log.Contains("sdk:startRecord:ec:0"));
    // Keys that name no pushed stream still send the request, with no names.
    EXPECT_EQ((Calls{{0, "success"}}), Record(false, "nokey;K2"));
    EXPECT_TRUE(log.Contains("sdk:endRecord:ec:0"));
    // A null key list is treated like one that matches nothing: the request goes out with the room
    // id alone.
    EXPECT_EQ((Calls{{0, "success"}}), Record(true, nullptr));
    const auto starts = server.RequestsTo(kRecordStartPath);
    ASSERT_EQ(2u, starts.size());
    EXPECT_EQ("liveId=R1&streamNames=s%203%26&streamNames=s1", starts[0].body);
    EXPECT_EQ("liveId=R1", starts[1].body);
    const auto ends = server.RequestsTo(kRecordEndPath);
    ASSERT_EQ(1u, ends.size());
    EXPECT_EQ("liveId=R1", ends[0].body);
}

TEST_F(SdkRecordServerTest, BackEndFailuresReachTheCompletionUnchanged) {
    AddStream("K1", "s1", true);
    // The microphone bit is enough for both start and end, unlike the media bit, so both calls get
    // past the checks and reach the back end.
    sdk_->sdkState.assign(kInRoom | STARTPUSHMIC_USERSTATE);
    struct Row {
        const char* name;
        std::string body;
        int status;
    };
    // A refusal inside a 200 reply, a body that is not JSON and an HTTP error all end in the same
    // pair, 7014 for start and 7015 for end. The 5001 in the first body does not show up in the
    // completion.
    const std::vector<Row> rows = {
        {"refused", R"({"code":"5001","msg":"no","data":[]})", 200},
        {"not json", "<html>", 200},
        {"server error", "{}", 500},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Reply(kRecordStartPath, row.body, row.status);
        Reply(kRecordEndPath, row.body, row.status);
        LogCapture log;
        EXPECT_EQ((Calls{{7014, "startrecord java return failed"}}), Record(true, "K1"));
        EXPECT_EQ((Calls{{7015, "endrecord java return failed"}}), Record(false, "K1"));
        EXPECT_TRUE(log.Contains("sdk:startRecord:ec:7014"));
        EXPECT_TRUE(log.Contains("sdk:endRecord:ec:7015"));
    }
}

TEST_F(SdkRecordServerTest, RecordInfosCarryTheSdksKeysInPlaceOfPushedStreamNames) {
    AddStream("{KEY-1}", "s1", true);
    AddStream("{KEY-3}", "s3", true);
    sdk_->sdkState.assign(kInRoom | STARTPUSHCAMERA_USERSTATE);
    // The pushed names s1 and s3 sit around one that no device pushes. The first and third entries
    // must come back under their keys, while "other" has no key and keeps its name.
    Reply(kRecordStartPath, RecordReply({"s1", "other", "s3"}));
    ASSERT_EQ((Calls{{0, "success"}}), Record(true, "{KEY-1};{KEY-3}"));
    // GetRecordInfos receives only a pointer and no size, so the buffer has to hold the full
    // kMaxRecordInfos entries.
    std::vector<RecordInfo> list(LiveRequest::kMaxRecordInfos);
    ASSERT_EQ(3, sdk_->GetRecordInfos(list.data()));
    EXPECT_STREQ("{KEY-1}", list[0].streamName);
    EXPECT_STREQ("other", list[1].streamName);
    EXPECT_STREQ("{KEY-3}", list[2].streamName);
    EXPECT_STREQ("task2", list[2].taskId);
    EXPECT_STREQ("rec.example", list[0].domainName);
    // Only the copy is rewritten: the back-end client's list keeps the back end's names.
    std::vector<RecordInfo> block(LiveRequest::kMaxRecordInfos);
    ASSERT_EQ(3, lr->getRecordInfos(block.data()));
    EXPECT_STREQ("s1", block[0].streamName);

    // An empty list answers 0 and leaves the copied entries as the block holds them.
    Reply(kRecordStartPath, RecordReply({}));
    // A successful start replaces the list kept from the start before it. The first entry held
    // {KEY-1} until now and reads empty afterwards, so the buffer is written even when the count
    // is 0.
    ASSERT_EQ((Calls{{0, "success"}}), Record(true, "{KEY-1}"));
    EXPECT_EQ(0, sdk_->GetRecordInfos(list.data()));
    EXPECT_STREQ("", list[0].streamName);

    // More entries than the block holds: the 32 it keeps.
    std::vector<std::string> many;
    // Names run from n0 to n39 except at index 31, the last one kept, which is s3. That shows the
    // key replacement reaching the final slot, while entries 32 to 39 are dropped.
    for (int i = 0; i < 40; ++i) many.push_back(i == 31 ? "s3" : "n" + std::to_string(i));
    Reply(kRecordStartPath, RecordReply(many));
    ASSERT_EQ((Calls{{0, "success"}}), Record(true, "{KEY-1}"));
    EXPECT_EQ(32, sdk_->GetRecordInfos(list.data()));
    EXPECT_STREQ("n30", list[30].streamName);
    EXPECT_STREQ("{KEY-3}", list[31].streamName);
    // The kept list still has 32 entries here, so the 0 comes from the null destination.
    EXPECT_EQ(0, sdk_->GetRecordInfos(nullptr));
}

// ---- Audience monitoring.

TEST_F(SdkRecordServerTest, MonitorRefusalsCompleteWithTheirCodeAndChangeNoBit) {
    // The route would accept a monitor, so a call that slipped past a check would complete with
    // success and be noticed.
    Reply(kMonitorPath, R"({"code":"0","data":{"pullStream":"rtmp://pull/a1"}})");
    struct Row {
        const char* name;
        std::function<void(SdkProbe&)> arrange;
        const char* userId;
        const char* roomId;
        Calls expected;
    };
    const std::vector<Row> rows = {
        {"not initialised", [](SdkProbe& s) { s.m_initSdk = false; }, "a1", "R1", {{8000, "SDK not init"}}},
        {"not logged in",
         [](SdkProbe& s) { s.sdkState.clear(HADLOGIN_USERSTATE); },
         "a1",
         "R1",
         {{8007, "not login IM"}}},
        {"not in the room",
         [](SdkProbe& s) { s.sdkState.clear(HADENTERLIVE_USERSTATE); },
         "a1",
         "R1",
         {{8014, "not enter live room"}}},
        {"no user", [](SdkProbe&) {}, nullptr, "R1", {{-1, "monitor audience: user id or room id missing"}}},
        {"no room", [](SdkProbe&) {}, "a1", nullptr, {{-1, "monitor audience: user id or room id missing"}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row starts again from a state that would be accepted and then breaks a single
        // condition, so one row's cleared bit cannot cause the next row's refusal.
        sdk_->m_initSdk = true;
        sdk_->sdkState.assign(kInRoom);
        row.arrange(*sdk_);
        // Read after arrange, so the comparison covers only what the monitor call itself does to
        // the state word.
        const uint32_t before = sdk_->sdkState.get();
        // Starts as the opposite of the expected value, so the check passes only if the call's own
        // result was stored.
        bool sent = true;
        EXPECT_EQ(row.expected, Monitor(row.userId, row.roomId, &sent));
        EXPECT_FALSE(sent);
        EXPECT_EQ(before, sdk_->sdkState.get());
    }
    EXPECT_TRUE(server.RequestsTo(kMonitorPath).empty());
}

TEST_F(SdkRecordServerTest, SentMonitorMovesTheBitsPerReplyAndCompletesOnce) {
    struct Row {
        const char* name;
        std::string reply;
        int status;
        Calls expected;
        uint32_t bits;
    };
    // Code "0" alone does not make a monitor accepted: with an array in place of the data object
    // the call ends in -1 and the state returns to not monitoring, as for a refusal.
    const std::vector<Row> rows = {
        {"accepted",
         R"({"code":"0","data":{"pullStream":"rtmp://pull/a1"}})",
         200,
         {{0, "success"}},
         MONITORINGAUDIENCE_USERSTATE | HADMONITORAUDIENCE_USERSTATE},
        // The back-end client answers -1 for a refusal whose code is a text.
        {"refused", R"({"code":"3","msg":"busy","data":{}})", 200, {{-1, "error"}}, NOTMONITORAUDIENCE_USERSTATE},
        {"no stream object", R"({"code":"0","data":[]})", 200, {{-1, "error"}}, NOTMONITORAUDIENCE_USERSTATE},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        sdk_->sdkState.assign(kInRoom);
        // The engine and the server live across the rows, so the earlier requests are dropped to
        // let the count of one below refer to this row.
        server.ClearRequests();
        Reply(kMonitorPath, row.reply, row.status);
        LogCapture log;
        bool sent = false;
        EXPECT_EQ(row.expected, Monitor("a1", "R1", &sent));
        EXPECT_TRUE(sent);
        EXPECT_EQ(row.bits, MonitorState());
        EXPECT_TRUE(log.Contains("szUserId:a1,szRoomId:R1"));
        EXPECT_TRUE(log.Contains("sdk:monitor audience:ec:" + std::to_string(row.expected[0].first)));
        const auto requests = server.RequestsTo(kMonitorPath);
        ASSERT_EQ(1u, requests.size());
        EXPECT_EQ("appId=app1&liveId=R1&userId=a1", requests[0].body);
    }
}

TEST_F(SdkRecordServerTest, StopMonitorAudienceEndsAnAcceptedMonitor) {
    Reply(kMonitorPath, R"({"code":"0","data":{"pullStream":"rtmp://pull/a1"}})");
    ASSERT_EQ((Calls{{0, "success"}}), Monitor("a1", "R1"));
    ASSERT_EQ(MONITORINGAUDIENCE_USERSTATE | HADMONITORAUDIENCE_USERSTATE, MonitorState());
    // Stopping uses the same path as starting, so the route is changed between the two calls. The
    // completion takes its code and text from the inner data object, hence "stopped".
    Reply(kMonitorPath, R"({"code":"0","data":{"code":0,"msg":"stopped"}})");
    Outcome stopped;
    EXPECT_TRUE(sdk_->StopMonitorAudience("u1", "R1", "a1", stopped.Fn()));
    ASSERT_TRUE(stopped.Wait());
    Waiter::WaitRequestsEnded();
    EXPECT_EQ((Calls{{0, "stopped"}}), stopped.Calls());
    EXPECT_EQ(NOTMONITORAUDIENCE_USERSTATE, MonitorState());
}

// ---- IM SDK texts.

TEST_F(SdkRecordServerTest, ImTextsReachTheBackEndClientWithTheTokenMaskedInTheLog) {
    LogCapture log;
    // The arguments are token, business number, account type and app id. Each is read back through
    // its own getter, so two swapped texts would be caught; the login identifier is the business
    // number followed by the user id, "bz_" and "u1" giving bz_u1.
    sdk_->SetIMSDK("imtoken-secret-77", "bz_", "acct9", "1400009");
    EXPECT_EQ("imtoken-secret-77", lr->getUserSig());
    EXPECT_EQ("bz_", lr->getBizNo());
    EXPECT_EQ("1400009", lr->getIMAppId());
    EXPECT_EQ("acct9", lr->getIMAccountType());
    IMLoginInfo info{};
    lr->getIMLoginInfo(&info, "u1");
    EXPECT_STREQ("acct9", info.accType);
    EXPECT_STREQ("bz_u1", info.identifier);
    // The log keeps the first four characters of the token and replaces the rest with three
    // asterisks. An empty token is logged as nothing, without asterisks, as the null call below
    // shows.
    EXPECT_TRUE(log.Contains("SetIMSDK imtoke=imto***,bizNo=bz_,accounttype=acct9,imAppid=1400009"));
    EXPECT_FALSE(log.Contains("imtoken-secret-77"));

    sdk_->SetIMSDK(nullptr, nullptr, nullptr, nullptr);  // null texts count as empty
    EXPECT_EQ("", lr->getUserSig());
    EXPECT_EQ("", lr->getIMAccountType());
    EXPECT_TRUE(log.Contains("SetIMSDK imtoke=,bizNo=,accounttype=,imAppid="));
}

}  // namespace
