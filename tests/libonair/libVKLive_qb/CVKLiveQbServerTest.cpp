// The SDK object with both engines for real against the loopback live back end and the IM and core-library hubs,
// the room engine over the scripted vendor: the init and uninit joins (one answer each, the failing engine's code
// and text, a second init or uninit while one waits, the vendor's time limit on the manual clock, an id too long
// for the room engine), and room entry and leave on both roads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/KeyValueStore.h"
#include "libVKLive/LiveRequest.h"
#include "libim/IMManager.h"
#include "libonair/ImTestSupport.h"
#include "libonair/LogCapture.h"
#include "libonair/SdkHubFixture.h"
#include "libonair/libVKLive/RoomEngineTestSupport.h"
#include "libonair/libVKLive_qb/QbTestSupport.h"

namespace {

using onair_test::LogCapture;
using onair_test::Outcome;
using onair_test::QbOverEngine;
using onair_test::SdkCalls;
using namespace onair_test::backend;

constexpr char kRoomReply[] = R"({"code":"0","msg":"ok","data":{"masterId":"u1","di_v2":1,"mix":0,"meeting":1,
    "multiPush":0,"roomId":77,"msu":"10.1.1.1","msp":1935,"txid":3,"pf":%d,"config":{},"pullStreams":[
    {"uid":"u9","mid":"u1","sn":"s-u9","sid":8,"st":2001,"ss":1,"di_v2":1}]}})";
constexpr char kEntryStream[] = R"({"code":"0","data":{"direction":1,"encrypt":0,"pushStreams":[
    {"url":"rtmp://push/app/s55","streamType":2001,"streamName":"s55","streamId":55}],"pullStreams":[]}})";

std::string RoomReply(int mergeType) {
    char text[1024];
    std::snprintf(text, sizeof text, kRoomReply, mergeType);
    return text;
}

void DeviceChanged(const char*, NS_VelkanliveSdk::AVDeviceType, bool, void*) {}

// The vendor's time limit of these tests: far beyond anything the clock is moved on for the core engine.
constexpr int64_t kVendorLimitMs = 600'000;

class CVKLiveQbServerTest : public onair_test::SdkHubFixture<QbOverEngine>, public onair_test::RoomEngineHarness {
protected:
    void SetUp() override {
        StartEngine();
        QbOverEngine::NextEngine() = engine.get();
        SdkHubFixture::SetUp();
    }
    void TearDown() override {
        SdkHubFixture::TearDown();
        QbOverEngine::NextEngine() = nullptr;
        VKLIVE_COMMON::Settings().Remove("vksdk.room.vendorWaitMs");
        StopEngine();
        VKLIVE_INTER::LiveRequest::getInstance()->reset();
    }
    void BeforeInit() override {
        // The room engine's business client on the loopback back end, as the engine's own tests set it.
        VKLIVE_INTER::LiveRequest::getInstance()->setEnv(1);
        VKLIVE_INTER::LiveRequest::getInstance()->reset();
        Reply(kRtcTokenPath, kRtcTokenReply);
        api->AnswerAtOnce("init", 0, "");
        VKLIVE_COMMON::Settings().SetInt("vksdk.room.vendorWaitMs", kVendorLimitMs);
    }
    // Runs `fn` while the clock moves the core engine's status tick on, never as far as the vendor's time limit.
    void WhileTicking(const std::function<void()>& fn) { WhileAdvancing(fn, clock_->NowMs() + kVendorLimitMs); }
    // Both engines uninitialised, their answers at once.
    void Uninit() {
        api->AnswerAtOnce("uninit", 0, "");
        Outcome done;
        // The core engine's uninit joins its status tick, which sleeps on the clock.
        WhileTicking([&] { sdk_->unInitSdk(done.Fn()); });
        ASSERT_TRUE(done.Wait());
        ASSERT_EQ((SdkCalls{{0, "success"}}), done.Calls());
        Settle();
        server.ClearRequests();
        api->ClearCalls();
    }
    void Init(Outcome& outcome, const std::string& userId = kSelf) {
        sdk_->initSdk("app1", userId.c_str(), onair_test::MakeInitToken(kTokenText).c_str(), "acct", outcome.Fn());
    }
    // Answers pending at the vendor's side, on a thread of its own.
    void Complete(const std::string& op, int code) {
        ASSERT_TRUE(Eventually([&] { return api->Pending(op) >= 1; })) << op;
        OnVendorThread([&] { api->Complete(op, code, ""); });
    }
};

TEST_F(CVKLiveQbServerTest, BothEnginesInitialisedAnswerOnceWithSuccess) {
    // The fixture's init answered (0, "success") once; both engines were asked.
    EXPECT_EQ(1u, api->CallsOf("init").size());
    EXPECT_EQ(1u, server.RequestsTo(kRtcTokenPath).size());
    Settle();
    EXPECT_EQ(sdk_->m_sUserId, std::string(kSelf));
}

TEST_F(CVKLiveQbServerTest, CoreFailureReachesTheClientOnceWithTheCoresText) {
    Uninit();
    avcore::AvCoreHub::Instance().ScriptReturn("Init", 5);
    Outcome init;
    Init(init);
    ASSERT_TRUE(init.Wait());
    Settle();
    EXPECT_EQ((SdkCalls{{7000, "sdk:init AVCore av sdk fail"}}), init.Calls());
}

TEST_F(CVKLiveQbServerTest, SecondInitWhileWaitingIsRefusedAtOnceAndTheFirstCompletesOnce) {
    Uninit();
    api->HoldAnswers("init");
    Outcome first;
    Outcome second;
    Init(first);
    Init(second);
    EXPECT_EQ((SdkCalls{{9300, "sdk:init env param fail"}}), second.Calls());
    Complete("init", 0);
    ASSERT_TRUE(first.Wait());
    Settle();
    EXPECT_EQ((SdkCalls{{0, "success"}}), first.Calls());
    EXPECT_EQ(1u, second.Calls().size());
    EXPECT_EQ(1u, api->CallsOf("init").size());
}

TEST_F(CVKLiveQbServerTest, SecondUninitWhileWaitingGetsTheFirstsResult) {
    Outcome first;
    Outcome second;
    WhileTicking([&] {
        sdk_->unInitSdk(first.Fn());
        sdk_->unInitSdk(second.Fn());
    });
    Settle();
    EXPECT_TRUE(first.Calls().empty());  // the vendor has not answered
    Complete("uninit", -7);
    ASSERT_TRUE(first.Wait());
    ASSERT_TRUE(second.Wait());
    EXPECT_EQ((SdkCalls{{-7, "failed"}}), first.Calls());
    EXPECT_EQ(first.Calls(), second.Calls());
    EXPECT_EQ(1u, api->CallsOf("uninit").size());
}

TEST_F(CVKLiveQbServerTest, VendorThatNeverAnswersItsInitFailsTheJoinOnceAtTheLimit) {
    Uninit();
    VKLIVE_COMMON::Settings().SetInt("vksdk.room.vendorWaitMs", 3000);
    api->HoldAnswers("init");
    Outcome init;
    Init(init);
    ASSERT_TRUE(Eventually([&] { return api->Pending("init") == 1; }));
    ASSERT_TRUE(AdvanceUntil([&] { return !init.Calls().empty(); }));
    AdvanceBy(5000);
    EXPECT_EQ((SdkCalls{{-1, "merge.onInit ec:-1"}}), init.Calls());
}

TEST_F(CVKLiveQbServerTest, IdTooLongForTheRoomEngineFailsItsHalfWithoutAskingIt) {
    Uninit();
    Outcome init;
    Init(init, std::string(256, 'u'));
    // The failure stops the core engine again, whose uninit joins its status tick on the clock.
    ASSERT_TRUE(AdvanceUntil([&] { return !init.Calls().empty(); }));
    Settle();
    const SdkCalls calls = init.Calls();
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ(-1001, calls[0].first);
    EXPECT_EQ(0u, calls[0].second.rfind("init param(", 0));
    EXPECT_NE(std::string::npos, calls[0].second.find(") is invalid."));
    EXPECT_TRUE(server.RequestsTo(kRtcTokenPath).empty());
    EXPECT_TRUE(api->CallsOf("init").empty());
}

TEST_F(CVKLiveQbServerTest, FailingRoomEngineReplyAnswersFaildAndLeavesTheCoreEngineAlone) {
    Reply(kEnterPath, R"({"code":"5001","msg":"no room","data":{}})");
    LogCapture log;
    Outcome entry;
    sdk_->entryRoom("R1", 1, 1, 0, "u1", "", "", "", "", entry.Fn());
    ASSERT_TRUE(entry.Wait());
    Settle();
    const SdkCalls calls = entry.Calls();
    ASSERT_EQ(1u, calls.size());
    EXPECT_NE(0, calls[0].first);
    EXPECT_EQ("faild", calls[0].second);
    EXPECT_FALSE(log.Contains("entryRoomEx"));
    EXPECT_TRUE(server.RequestsTo(kApplyPath).empty());
}

TEST_F(CVKLiveQbServerTest, RoomWithoutAVendorContinuesOnTheCoreEngine) {
    Reply(kEnterPath, RoomReply(0));
    Reply(kEnterAnchorPath, RoomReply(0));
    Reply(kApplyPath, kEntryStream);
    int user = 0;
    sdk_->keep(sdk_->m_deviceChange, &DeviceChanged, static_cast<void*>(&user));  // as SetDeviceChangeCallback keeps
    EXPECT_EQ(nullptr, sdk_->m_listeners.deviceChange().fn);
    LogCapture log;
    Outcome entry;
    sdk_->entryRoom("R1", 1, 1, 0, "u1", "", "", "", "", entry.Fn());
    ASSERT_TRUE(AdvanceUntil([&] { return !entry.Calls().empty(); }));
    Settle();
    ASSERT_EQ(1u, entry.Calls().size());
    EXPECT_EQ(0, entry.Calls()[0].first);
    EXPECT_NE("succ", entry.Calls()[0].second);  // the core engine's own answer
    EXPECT_FALSE(sdk_->vendorSelected());
    EXPECT_TRUE(log.Contains("-> " + [&] {
        char text[32];
        std::snprintf(text, sizeof text, "%p)", static_cast<void*>(static_cast<IMCallback*>(sdk_.get())));
        return std::string(text);
    }()));
    // Anchor-side commands count from the room's anchor only.
    EXPECT_TRUE(IMManagerTestAccess::AnchorCheckTakes(IMManager::getInstance(), "u1"));
    EXPECT_FALSE(IMManagerTestAccess::AnchorCheckTakes(IMManager::getInstance(), "u9"));
    EXPECT_EQ(&DeviceChanged, sdk_->m_listeners.deviceChange().fn);
    EXPECT_EQ(&user, sdk_->m_listeners.deviceChange().userData);
    EXPECT_EQ("R1", sdk_->m_sRoomId);

    Outcome leave;
    sdk_->leaveRoom("R1", leave.Fn());
    ASSERT_TRUE(AdvanceUntil([&] { return !leave.Calls().empty(); }));
    EXPECT_EQ(1u, leave.Calls().size());
    // The core engine asked the back end to leave.
    EXPECT_FALSE(server.RequestsTo(kLeaveAnchorPath).empty() && server.RequestsTo(kLeavePath).empty());
}

TEST_F(CVKLiveQbServerTest, RoomWithAVendorAnswersSuccThenUpdatesStreamsAndLeavesThroughTheRoomEngine) {
    Reply(kEnterPath, RoomReply(2));
    Reply(kEnterAnchorPath, RoomReply(2));
    api->AnswerAtOnce("login", 0, "");
    api->AnswerAtOnce("EnterRoom", 0, "");
    api->AnswerAtOnce("logout", 0, "");
    int user = 0;
    sdk_->keep(sdk_->m_deviceChange, &DeviceChanged, static_cast<void*>(&user));
    sdk_->VelkanLiveSDKImpl::SetDeviceChangeCallback(&DeviceChanged, &user);
    LogCapture log;
    bool updatedBeforeAnswer = true;
    Outcome entry;
    // The room's streams reach the room engine's stream report, which the fixture's room-event sink makes it write.
    constexpr char kStreamsAdded[] = "stream.update cb ui stream updated (add). idx:0/1";
    sdk_->entryRoom("R1", 1, 1, 0, "u1", "", "", "", "",
                    entry.Fn([&] { updatedBeforeAnswer = log.Contains(kStreamsAdded); }));
    ASSERT_TRUE(AdvanceUntil([&] { return !entry.Calls().empty(); }));
    Settle();
    EXPECT_EQ((SdkCalls{{0, "succ"}}), entry.Calls());
    EXPECT_FALSE(updatedBeforeAnswer);
    EXPECT_TRUE(log.Contains(kStreamsAdded));
    EXPECT_TRUE(sdk_->vendorSelected());
    EXPECT_EQ(nullptr, sdk_->m_listeners.deviceChange().fn);  // the core engine reports no device changes
    EXPECT_EQ("R1", sdk_->m_sRoomId);

    Outcome leave;
    sdk_->leaveRoom("R1", leave.Fn());
    ASSERT_TRUE(AdvanceUntil([&] { return !leave.Calls().empty(); }));
    EXPECT_EQ(1u, leave.Calls().size());
    // The room engine left; the core engine's own leave did not run, its room state is out of the room.
    EXPECT_FALSE(log.Contains("sdk:leaveRoom rId:"));
    EXPECT_TRUE(sdk_->sdkState.has(NS_VelkanliveSdk::NOTENTERLIVE_USERSTATE));
    EXPECT_FALSE(sdk_->sdkState.has(NS_VelkanliveSdk::LEAVINGLIVE_USERSTATE));
}

}  // namespace
