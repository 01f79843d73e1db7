// Join-live of the core-library engine against peers of the IM and core-library hubs and the loopback live back end:
// the SDK initialised for real and in a join-live room, as the guest (request, the anchor's answer, its own
// agreement through the join worker, the core library's room login, the way back to watching) and as the anchor (a
// guest's request, the answers by case, the join completed by the next push, saveSlave).
#include <gtest/gtest.h>
#include <jansson.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "LiveBackEndPaths.h"
#include "LiveRequestTestSupport.h"
#include "LiveServerFixture.h"
#include "LogCapture.h"
#include "RecordingLiveControl.h"
#include "SdkProbe.h"
#include "SdkServerSupport.h"
#include "avcore/AvCoreHub.h"
#include "avcore/AvCorePeer.h"
#include "im/ImHub.h"
#include "im/ImPeer.h"
#include "libVkLiveSdk/LiveRequest.h"
#include "libim/IMManager.h"
#include "libim/TXIM.h"
#include "player/PlayerControls.h"
#include "support/TempDir.h"
#include "win/Clock.h"

namespace {

using namespace onair_test::backend;

using namespace NS_VelkanliveSdk;
using onair_test::LogCapture;
using onair_test::Outcome;
using onair_test::RecordingLiveControl;
using onair_test::Waiter;
using vktest::ServerReply;
using Calls = onair_test::SdkCalls;
using Strings = std::vector<std::string>;

constexpr char kRoom[] = "R1";
constexpr char kGroup[] = "biz_R1";
constexpr char kSelf[] = "u1";
constexpr char kServers[] = "10.1.1.1:1935;";
constexpr char kLiveCmd[] = "VKIM_LIVE_CMD_DESC";
constexpr char kOk[] = R"({"code":"0","msg":"ok","data":{}})";
constexpr char kOwnStream[] = R"({"code":"0","data":{"direction":1,"encrypt":0,"pushStreams":[
    {"url":"rtmp://push/app/s55","streamType":2001,"streamName":"s55","streamId":55}],"pullStreams":[]}})";
constexpr char kRoomStatus[] = R"({"code":"0","data":{"direction":1,"pushStreams":[],"pullStreams":[
    {"uid":"anchor","mid":"anchor","sn":"s-anchor","sid":5,"st":2001,"ss":1,"di_v2":1},
    {"uid":"u1","mid":"anchor","sn":"s-own","sid":55,"st":2001,"ss":1,"di_v2":1},
    {"uid":"guest2","mid":"anchor","sn":"s-guest2","sid":56,"st":2001,"ss":1,"di_v2":1}]}})";

// A join-live room (multiPush 1) of anchor `masterId` on the media server 10.1.1.1:1935 with the anchor's stream.
std::string EnterReply(const std::string& masterId) {
    return R"({"code":"0","msg":"ok","data":{"masterId":")" + masterId +
           R"(","di_v2":1,"mix":0,"meeting":0,"multiPush":1,"roomId":77,"msu":"10.1.1.1","msp":1935,"txid":3,
           "pullStreams":[{"uid":"anchor","mid":"anchor","sn":"s-anchor","sid":5,"st":2001,"ss":1,"di_v2":1}]}})";
}

DeviceInfo Device(const std::string& id, int type) {
    DeviceInfo info;
    std::strncpy(info.id, id.c_str(), sizeof(info.id) - 1);
    info.type = type;
    return info;
}

// The live commands a peer received, each as "<cmd>" or "<cmd>:<answer>".
Strings LiveCommands(const im::ImPeer& peer) {
    Strings commands;
    for (const std::string& message : peer.Received()) {
        json_t* root = json_loads(message.c_str(), 0, nullptr);
        const json_t* elem = json_array_get(json_object_get(root, "message_elem_array"), 0);
        const char* desc = json_string_value(json_object_get(elem, "custom_elem_desc"));
        const char* data = json_string_value(json_object_get(elem, "custom_elem_data"));
        if (desc != nullptr && data != nullptr && std::string(desc) == kLiveCmd) {
            json_t* command = json_loads(data, 0, nullptr);
            std::string text = std::to_string(json_integer_value(json_object_get(command, "cmd")));
            if (const json_t* answer = json_object_get(command, "a"))
                text += ":" + std::to_string(json_integer_value(answer));
            commands.push_back(text);
            json_decref(command);
        }
        json_decref(root);
    }
    return commands;
}

class JoinSdk : public onair_test::SdkProbe {
public:
    using VelkanLiveSDKImpl::roomTextId;
};

class SdkJoinLiveHubServerTest : public onair_test::LiveServerFixture {
protected:
    void SetUp() override {
        LiveServerFixture::SetUp();
        avcore::AvCoreHub::Instance().Reset();
        im::ImHub::Instance().Reset();
        playersdk::PlayerControls::Instance().Reset();
        playersdk::PlayerControls::Instance().SetAudioSink([](const playersdk::Samples&) {});
        IMManager::setIMCallback(nullptr);
        engine_ = std::make_shared<RecordingLiveControl>();
        engine_->SetDevices(4, {Device("dshow:cam#3A1", 4)});
        engine_->SetDevices(1, {Device("wasapi:mic1", 1)});
        engine_->SetConnectionCode(0);
        SetLiveControl(engine_);
        Reply(kLargePath, R"({"code":"0","data":{"largeLive":0,"enableAAC":1}})");
        Reply(kConfigPath, R"({"code":"0","data":{"config":{"superDefinition":{"fps1":"25"}}}})");
        Reply(kAnalyticsPath, R"({"code":"0","data":{"isUploadFile":0,"isUpload2":0}})");
        server.Route(
            "POST", kIpPath,
            ServerReply::Text(R"({"code":0,"data":{"ip":"203.0.113.5","isp":"cm"}})", 200, "application/json"));
        for (const char* path : {kLeavePath, kLeaveAnchorPath, kStopPushPath}) Reply(path, kOk);
        Reply(kStartPushPath, R"({"code":"0","msg":"push stream succ","data":{}})");
        Reply(kApplyPath, kOwnStream);
        sdk_ = std::make_unique<JoinSdk>();
        sdk_->SetEnvMode(0);
        sdk_->SetLogPath(dir_.Path().c_str());
        sdk_->SetLiveRoomEventCallback(&events_);
        Outcome init;
        sdk_->initSdk("app1", kSelf, onair_test::MakeInitToken(kTokenText).c_str(), "acct", init.Fn());
        ASSERT_TRUE(init.Wait());
        ASSERT_EQ((Calls{{0, "success"}}), init.Calls());
        Settle();
    }
    void TearDown() override {
        Settle();
        avcore::AvCoreHub::Instance().Reset();
        IMManager::setIMCallback(nullptr);
        IMManager::getInstance()->setAnchorCheck(nullptr);
        im::ImHub::Instance().Drain();
        onair_test::WhileAdvancing(clock_, [&] { sdk_.reset(); });
        im::ImHub::Instance().Reset();
        playersdk::PlayerControls::Instance().Reset();
        SetLiveControl(nullptr);
        LiveServerFixture::TearDown();
    }
    void Settle() {
        Waiter::WaitRequestsEnded();
        static_cast<TXIM*>(IMManager::getInstance())->WaitEntryThreads(10'000);
        im::ImHub::Instance().Drain();
        avcore::AvCoreHub::Instance().Drain();
        Waiter::WaitRequestsEnded();
        engine_->Flush();
        im::ImHub::Instance().Drain();
    }
    // Enters R1 (anchor "anchor") with the role and forgets what entry left behind.
    void Enter(int role) {
        Reply(role == 1 ? kEnterAnchorPath : kEnterPath, EnterReply(role == 1 ? kSelf : "anchor"));
        Outcome entered;
        sdk_->entryRoom(kRoom, role, 1, 0, role == 1 ? kSelf : "other-user", "phone", "c1", "company", "subject",
                        entered.Fn());
        ASSERT_TRUE(entered.Wait());
        Settle();
        ASSERT_EQ(0, entered.Calls().at(0).first) << entered.Calls()[0].second;
        events_.Take();
        server.ClearRequests();
        avcore::AvCoreHub::Instance().ClearCalls();
    }
    std::shared_ptr<im::ImPeer> ImPeer(const std::string& identifier) {
        auto peer = im::ImHub::Instance().AddPeer();
        EXPECT_EQ(0, peer->Login(identifier));
        EXPECT_EQ(0, peer->Join(kGroup));
        return peer;
    }
    // Moves the clock on, deadline by deadline (the worker's pause, the status tick), until `pred` holds.
    bool AdvanceUntil(const std::function<bool()>& pred) {
        return Eventually([&] {
            Settle();
            if (pred()) return true;
            if (const std::optional<uint64_t> deadline = clock_->PendingDeadline()) {
                clock_->Advance(*deadline - clock_->NowMs());
            }
            return false;
        });
    }
    // Lets at least `ms` pass on the clock, deadline by deadline, and what that starts settle.
    void AdvanceBy(uint64_t ms) {
        const uint64_t until = clock_->NowMs() + ms;
        AdvanceUntil([&] { return clock_->NowMs() >= until; });
    }
    static bool Eventually(const std::function<bool()>& pred) {
        for (int i = 0; i < 4000; ++i) {
            if (pred()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return pred();
    }
    // The live commands the peer received once it has `count` of them (the worker sends on its own thread).
    Strings CommandsOnceThere(const im::ImPeer& peer, size_t count) {
        Eventually([&] {
            Settle();
            return LiveCommands(peer).size() >= count;
        });
        return LiveCommands(peer);
    }
    static Strings CoreArgs(const std::string& call) {
        const auto calls = avcore::AvCoreHub::Instance().CallsOf(call);
        return calls.empty() ? Strings{} : calls.back().args;
    }
    static size_t CoreCount(const std::string& call) { return avcore::AvCoreHub::Instance().CallsOf(call).size(); }
    size_t JoinRequests() {
        std::lock_guard<std::mutex> lock(sdk_->m_joinRequestLock);
        return sdk_->m_joinRequests.size();
    }
    void DropOwnPush() {
        std::lock_guard<std::mutex> lock(sdk_->m_presetPushLock);
        sdk_->m_presetPush.reset();
    }

    win::ScopedManualClock clock_;
    vktest::TempDir dir_;
    std::shared_ptr<RecordingLiveControl> engine_;
    onair_test::RecordingRoomEvent events_;
    std::unique_ptr<JoinSdk> sdk_;
};

// ---- As the guest.

TEST_F(SdkJoinLiveHubServerTest, GuestRequestReachesTheAnchorOnlyWhenItPushes) {
    auto anchor = ImPeer("biz_anchor");
    Enter(2);
    // No anchor in the room, then an anchor without a stream: nothing is sent.
    lr->roomInfoUpdate(std::string());
    EXPECT_EQ(9030, sdk_->RequestJoinLive());
    lr->roomInfoUpdate(std::string("anchor"));
    auto stream = lr->streamInfoDel("s-anchor", true);
    ASSERT_NE(nullptr, stream);
    EXPECT_EQ(9030, sdk_->RequestJoinLive());
    Settle();
    EXPECT_TRUE(LiveCommands(*anchor).empty());

    lr->streamInfoAdd(*stream);
    EXPECT_EQ(0, sdk_->RequestJoinLive());
    Settle();
    EXPECT_EQ((Strings{"8"}), LiveCommands(*anchor));
}

TEST_F(SdkJoinLiveHubServerTest, GuestAgreedByTheAnchorJoinsTheCoreRoomAsRoleTwoAndHearsItOnce) {
    auto anchor = ImPeer("biz_anchor");
    Enter(2);
    ASSERT_EQ(0, sdk_->RequestJoinLive());
    Settle();
    ASSERT_EQ((Strings{"8"}), LiveCommands(*anchor));
    // The anchor agrees: the guest waits for its own agreement (108).
    anchor->SendCustom(1, "biz_u1", R"({"cmd":9,"vs":1,"a":1})", kLiveCmd);
    Settle();
    EXPECT_TRUE(events_.Take().empty());
    EXPECT_EQ(1, sdk_->m_joinStep.load());
    // The client starts the guest's join: the worker hands command 108 to the SDK itself.
    sdk_->StartSlaveJoinLive();
    ASSERT_TRUE(Eventually([&] { return !server.RequestsTo(kApplyPath).empty(); }));
    Settle();
    EXPECT_EQ("liveId=R1&streamType=2001", server.RequestsTo(kApplyPath).at(0).body);
    EXPECT_EQ((Strings{kServers, "other"}), CoreArgs("SetServerInfo"));
    EXPECT_EQ((Strings{"77", "55", "2", "2"}), CoreArgs("LoginRoom"));
    EXPECT_EQ((Strings{"joinRespond:1:anchor"}), events_.Take());
    EXPECT_TRUE(avcore::AvCoreHub::Instance().Client().LoggedIn());
    AdvanceBy(1000);
    EXPECT_TRUE(events_.Take().empty());
}

TEST_F(SdkJoinLiveHubServerTest, GuestRefusedByTheAnchorHearsTheRefusal) {
    auto anchor = ImPeer("biz_anchor");
    Enter(2);
    anchor->SendCustom(1, "biz_u1", R"({"cmd":9,"vs":1,"a":0})", kLiveCmd);
    Settle();
    EXPECT_EQ((Strings{"joinRespond:0:anchor"}), events_.Take());
    EXPECT_EQ(0u, CoreCount("LoginRoom"));
}

TEST_F(SdkJoinLiveHubServerTest, UnJoinTakesTheGuestsRoleAndReportsEveryStreamButItsOwn) {
    Enter(2);
    sdk_->m_role.store(1);
    Reply(kRoomStatusPath, kRoomStatus);
    EXPECT_EQ(0, sdk_->RequestUnJoinLive());
    EXPECT_EQ(2, sdk_->m_role.load());
    Settle();
    EXPECT_EQ("liveId=R1", server.RequestsTo(kRoomStatusPath).at(0).body);
    EXPECT_EQ((Strings{"update:1:R1:s-anchor:s-guest2"}), events_.Take());

    // A failed status request, or a room with only the own stream, reports nothing; the role is 2 anyway.
    for (const char* reply : {R"({"code":"3","msg":"no"})", R"({"code":"0","data":{"pushStreams":[],"pullStreams":[
            {"uid":"u1","mid":"anchor","sn":"s-own","sid":55,"st":2001,"ss":1,"di_v2":1}]}})"}) {
        SCOPED_TRACE(reply);
        sdk_->m_role.store(1);
        Reply(kRoomStatusPath, reply);
        EXPECT_EQ(0, sdk_->RequestUnJoinLive());
        Settle();
        EXPECT_EQ(2, sdk_->m_role.load());
        EXPECT_TRUE(events_.Take().empty());
    }
}

// ---- As the anchor.

TEST_F(SdkJoinLiveHubServerTest, AnchorAnswersRequestsByCase) {
    auto guest = ImPeer("biz_guest");
    auto other = ImPeer("biz_other");
    Enter(1);
    LogCapture log;
    guest->SendCustom(1, "biz_u1", R"({"cmd":8,"vs":1})", kLiveCmd);
    Settle();
    EXPECT_EQ((Strings{"joinRequest:guest:R1"}), events_.Take());
    EXPECT_TRUE(sdk_->reqLM.load());

    // A refusal answers at once, without the worker or the core library.
    sdk_->RespondJoinLiveRequest("other", 0);
    Settle();
    EXPECT_EQ((Strings{"9:0"}), LiveCommands(*other));
    EXPECT_EQ(0, sdk_->lm.load());
    EXPECT_EQ(0u, JoinRequests());
    EXPECT_EQ(0u, CoreCount("LoginRoom"));

    // The agreement logs into the core room with the own stream, then the worker answers.
    sdk_->RespondJoinLiveRequest("guest", 1);
    Settle();
    EXPECT_EQ(1, sdk_->lm.load());
    EXPECT_EQ((Strings{"77", "55", "2", "1"}), CoreArgs("LoginRoom"));
    EXPECT_EQ((Strings{"9:1"}), CommandsOnceThere(*guest, 1));
    EXPECT_EQ(1u, JoinRequests());

    // A second agreement for the guest adds nothing and posts nothing.
    sdk_->RespondJoinLiveRequest("guest", 1);
    AdvanceBy(1000);
    EXPECT_EQ(1u, JoinRequests());
    EXPECT_EQ(1u, CoreCount("LoginRoom"));
    EXPECT_EQ(1u, log.Count("joinSwitchStart.ResponeJoinRequest lmState"));
    EXPECT_EQ((Strings{"9:1"}), LiveCommands(*guest));
}

TEST_F(SdkJoinLiveHubServerTest, AnAgreementWithoutAnOwnPushStreamAnswersNobody) {
    auto guest = ImPeer("biz_guest");
    Enter(1);
    DropOwnPush();
    LogCapture log;
    sdk_->RespondJoinLiveRequest("guest", 1);
    AdvanceBy(1000);
    EXPECT_EQ(1, sdk_->lm.load());
    EXPECT_EQ(1u, JoinRequests());
    EXPECT_EQ(0u, CoreCount("LoginRoom"));
    EXPECT_FALSE(log.Contains("joinSwitchStart"));
    EXPECT_TRUE(LiveCommands(*guest).empty());
    bool emptyLine = false;
    for (const auto& line : log.Lines()) emptyLine |= line.text.size() >= 7 && line.text.ends_with("[INFO] ");
    EXPECT_TRUE(emptyLine);
}

TEST_F(SdkJoinLiveHubServerTest, AnchorsNextPushCompletesTheJoin) {
    auto guest = ImPeer("biz_guest");
    Enter(1);
    guest->SendCustom(1, "biz_u1", R"({"cmd":8,"vs":1})", kLiveCmd);
    Settle();
    sdk_->RespondJoinLiveRequest("guest", 1);
    Settle();
    ASSERT_EQ((Strings{"9:1"}), CommandsOnceThere(*guest, 1));

    std::vector<DeviceInfo> list(150);
    for (int type : {1, 4}) {
        int count = 150;
        ASSERT_EQ(0, sdk_->getDeviceList(type, list.data(), &count));
    }
    ASSERT_EQ(0, sdk_->openCamera("cam:1", 0));
    ASSERT_EQ(0, sdk_->openMic("mic1"));
    Outcome pushed;
    char key[64] = {};
    sdk_->startPushStream("cam:1;mic1", 2, key, pushed.Fn());
    ASSERT_TRUE(pushed.Wait());
    Settle();
    ASSERT_EQ(0, pushed.Calls().at(0).first) << pushed.Calls()[0].second;
    EXPECT_EQ(1u, CoreCount("StartPublishExternal"));
    EXPECT_EQ(2, sdk_->lm.load());
    ASSERT_TRUE(AdvanceUntil([&] { return JoinRequests() == 0; }));
    EXPECT_FALSE(sdk_->reqLM.load());
    EXPECT_TRUE(sdk_->m_hasComplete.load());
}

TEST_F(SdkJoinLiveHubServerTest, SaveSlaveAgreesAndEnablesJoinLive) {
    auto guest = ImPeer("biz_guest");
    Enter(1);
    sdk_->m_joinLive.store(false);
    sdk_->saveSlave("guest", true);
    EXPECT_EQ((Strings{"9:1"}), CommandsOnceThere(*guest, 1));
    ASSERT_TRUE(AdvanceUntil([&] { return sdk_->m_joinLive.load(); }));
    AdvanceBy(1000);
    EXPECT_EQ((Strings{"completeJoin:0"}), events_.Take());
    EXPECT_TRUE(sdk_->m_joinLive.load());
    EXPECT_EQ(1, sdk_->lm.load());
}

}  // namespace
