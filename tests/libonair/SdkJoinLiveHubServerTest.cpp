// Join-live of the core-library engine against peers of the IM and core-library hubs and the loopback live back end:
// the SDK initialised for real and in a join-live room, as the guest (request, the anchor's answer, its own
// agreement through the join worker, the core library's room login, the way back to watching) and as the anchor (a
// guest's request, the answers by case, the join completed by the next push, saveSlave); and a lesson from either
// side: on air, a live message, a guest on the microphone, the leave.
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
#include "LogCapture.h"
#include "SdkHubFixture.h"
#include "SdkProbe.h"
#include "SdkServerSupport.h"
#include "avcore/AvCorePeer.h"
#include "im/ImHub.h"
#include "im/ImPeer.h"
#include "libVkLiveSdk/LiveRequest.h"
#include "win/Clock.h"

namespace {

using namespace onair_test::backend;

using namespace NS_VelkanliveSdk;
using onair_test::LogCapture;
using onair_test::Outcome;
using onair_test::SdkCalls;
using onair_test::Waiter;
using Strings = std::vector<std::string>;

constexpr char kRoom[] = "R1";
constexpr char kGroup[] = "biz_R1";
constexpr char kServers[] = "10.1.1.1:1935;";
constexpr char kOwnStream[] = R"({"code":"0","data":{"direction":1,"encrypt":0,"pushStreams":[
    {"url":"rtmp://push/app/s55","streamType":2001,"streamName":"s55","streamId":55}],"pullStreams":[]}})";
constexpr char kRoomStatus[] = R"({"code":"0","data":{"direction":1,"pushStreams":[],"pullStreams":[
    {"uid":"anchor","mid":"anchor","sn":"s-anchor","sid":5,"st":2001,"ss":1,"di_v2":1},
    {"uid":"u1","mid":"anchor","sn":"s-own","sid":55,"st":2001,"ss":1,"di_v2":1},
    {"uid":"guest2","mid":"anchor","sn":"s-guest2","sid":56,"st":2001,"ss":1,"di_v2":1}]}})";

// Room 77 of anchor `masterId` on the media server 10.1.1.1:1935 with the anchor's stream 5: a join-live room
// (multiPush 1), or a meeting room.
std::string EnterReply(const std::string& masterId, bool meeting = false) {
    return R"({"code":"0","msg":"ok","data":{"masterId":")" + masterId + R"(","di_v2":1,"mix":0,"meeting":)" +
           (meeting ? "1" : "0") + R"(,"multiPush":)" + (meeting ? "0" : "1") +
           R"(,"roomId":77,"msu":"10.1.1.1","msp":1935,"txid":3,
           "pullStreams":[{"uid":"anchor","mid":"anchor","sn":"s-anchor","sid":5,"st":2001,"ss":1,"di_v2":1}]}})";
}

class JoinSdk : public onair_test::SdkProbe {
public:
    using VelkanLiveSDKImpl::roomTextId;
};

class SdkJoinLiveHubServerTest : public onair_test::SdkHubFixture<JoinSdk> {
protected:
    void BeforeInit() override {
        engine_->SetDevices(4, {Device("dshow:cam#3A1", 4)});
        engine_->SetDevices(1, {Device("wasapi:mic1", 1)});
        engine_->SetConnectionCode(0);
        Reply(kStopPushPath, kOkReply);
        Reply(kStartPushPath, R"({"code":"0","msg":"push stream succ","data":{}})");
        Reply(kApplyPath, kOwnStream);
    }
    // Enters R1 with the role (1: as its anchor, else anchor "anchor" is) and forgets what entry left behind.
    void Enter(int role, bool meeting = false) {
        Reply(role == 1 ? kEnterAnchorPath : kEnterPath, EnterReply(role == 1 ? kSelf : "anchor", meeting));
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
    // Pushes the camera and the microphone; the code of the start's answer.
    int PushCameraAndMic() {
        std::vector<DeviceInfo> list(150);
        for (int type : {1, 4}) {
            int count = 150;
            EXPECT_EQ(0, sdk_->getDeviceList(type, list.data(), &count));
        }
        EXPECT_EQ(0, sdk_->openCamera("cam:1", 0));
        EXPECT_EQ(0, sdk_->openMic("mic1"));
        Outcome pushed;
        char key[64] = {};
        sdk_->startPushStream("cam:1;mic1", 2, key, pushed.Fn());
        EXPECT_TRUE(pushed.Wait());
        Settle();
        const SdkCalls calls = pushed.Calls();
        EXPECT_EQ(1u, calls.size());
        return calls.empty() ? -1 : calls[0].first;
    }
    // Three frames of the camera handed to the SDK by the local engine.
    void CameraFrames() {
        std::vector<uint8_t> pixels(16 * 8 * 3 / 2, 0x80);
        VideoFrame video;
        video.format = 1;
        video.width = 16;
        video.height = 8;
        video.sourceKind = 1;
        video.size = static_cast<int32_t>(pixels.size());
        video.data = pixels.data();
        for (int i = 0; i < 3; ++i) engine_->DeliverVideoFrame("dshow:cam#3A1", video);
        Settle();
    }
    size_t JoinRequests() {
        std::lock_guard<std::mutex> lock(sdk_->m_joinRequestLock);
        return sdk_->m_joinRequests.size();
    }
    void DropOwnPush() {
        std::lock_guard<std::mutex> lock(sdk_->m_presetPushLock);
        sdk_->m_presetPush.reset();
    }
};

// ---- As the guest.

TEST_F(SdkJoinLiveHubServerTest, GuestRequestReachesTheAnchorOnlyWhenItPushes) {
    auto anchor = GroupPeer("biz_anchor", kGroup);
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
    auto anchor = GroupPeer("biz_anchor", kGroup);
    Enter(2);
    ASSERT_EQ(0, sdk_->RequestJoinLive());
    Settle();
    ASSERT_EQ((Strings{"8"}), LiveCommands(*anchor));
    // The anchor agrees: the guest waits for its own agreement (108).
    anchor->SendCustom(1, "biz_u1", R"({"cmd":9,"vs":1,"a":1})", kLiveCmdDesc);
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
    auto anchor = GroupPeer("biz_anchor", kGroup);
    Enter(2);
    anchor->SendCustom(1, "biz_u1", R"({"cmd":9,"vs":1,"a":0})", kLiveCmdDesc);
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

TEST_F(SdkJoinLiveHubServerTest, AnchorHearsAGuestsRequest) {
    auto guest = GroupPeer("biz_guest", kGroup);
    Enter(1);
    guest->SendCustom(1, "biz_u1", R"({"cmd":8,"vs":1})", kLiveCmdDesc);
    Settle();
    EXPECT_EQ((Strings{"joinRequest:guest:R1"}), events_.Take());
    EXPECT_TRUE(sdk_->reqLM.load());
}

// The anchor's answers, in order: each row acts on the state the rows before it left.
struct AnswerRow {
    const char* name;
    const char* user;
    int result;
    bool ownPush;
    Strings guestHears;  // everything "guest" has received so far
    Strings otherHears;  // everything "other" has received so far
    int mode;            // the join-live mode afterwards
    size_t entries;      // agreed requests waiting
    size_t logins;       // core-library room logins so far
    size_t answers;      // agreements the worker has answered so far
    size_t posts;        // agreements posted to the worker so far
};

class SdkJoinLiveAnswerTest : public SdkJoinLiveHubServerTest {
protected:
    // The capture goes before the SDK object: it would hand later lines to the object's log file.
    void TearDown() override {
        log_.reset();
        SdkJoinLiveHubServerTest::TearDown();
    }
    void Run(const std::vector<AnswerRow>& rows) {
        auto guest = GroupPeer("biz_guest", kGroup);
        auto other = GroupPeer("biz_other", kGroup);
        Enter(1);
        log_.emplace();  // after the SDK installed its own log handler
        for (const AnswerRow& row : rows) {
            SCOPED_TRACE(row.name);
            if (!row.ownPush) DropOwnPush();
            sdk_->RespondJoinLiveRequest(row.user, row.result);
            // Everything the row makes happen, on a loaded machine too; then a second for anything beyond it.
            AdvanceUntil([&] {
                return LiveCommands(*guest).size() >= row.guestHears.size() &&
                       LiveCommands(*other).size() >= row.otherHears.size() &&
                       log_->Count("anchor respone join live") >= row.answers &&
                       log_->Count("joinSwitchStart.ResponeJoinRequest lmState:") >= row.posts;
            });
            AdvanceBy(1000);
            EXPECT_EQ(row.guestHears, LiveCommands(*guest));
            EXPECT_EQ(row.otherHears, LiveCommands(*other));
            EXPECT_EQ(row.mode, sdk_->lm.load());
            EXPECT_EQ(row.entries, JoinRequests());
            EXPECT_EQ(row.logins, CoreCount("LoginRoom"));
            EXPECT_EQ(row.answers, log_->Count("anchor respone join live"));
            EXPECT_EQ(row.posts, log_->Count("joinSwitchStart.ResponeJoinRequest lmState:"));
        }
    }

    std::optional<LogCapture> log_;
};

TEST_F(SdkJoinLiveAnswerTest, AnswersFollowTheTable) {
    Run({
        {"no user id", nullptr, 1, true, {}, {}, 0, 0, 0, 0, 0},
        {"an empty user id", "", 1, true, {}, {}, 0, 0, 0, 0, 0},
        {"a refusal answers at once, without the worker or the core library",
         "other",
         0,
         true,
         {},
         {"9:0"},
         0,
         0,
         0,
         0,
         0},
        {"the agreement logs into the core room, then the worker answers",
         "guest",
         1,
         true,
         {"9:1"},
         {"9:0"},
         1,
         1,
         1,
         1,
         1},
        {"a second agreement for the guest adds nothing and posts nothing",
         "guest",
         1,
         true,
         {"9:1"},
         {"9:0"},
         1,
         1,
         1,
         1,
         1},
        {"another guest's agreement in mode 1 is answered without a new login",
         "other",
         1,
         true,
         {"9:1"},
         {"9:0", "9:1"},
         1,
         2,
         1,
         2,
         2},
    });
    EXPECT_EQ((Strings{"77", "55", "2", "1"}), CoreArgs("LoginRoom"));
}

TEST_F(SdkJoinLiveAnswerTest, AnAgreementWithoutAnOwnPushStreamAnswersNobody) {
    Run({
        {"agreed without an own push stream", "guest", 1, false, {}, {}, 1, 1, 0, 0, 0},
        {"the mode stays 1: a later agreement posts its answer", "other", 1, false, {}, {"9:1"}, 1, 2, 0, 1, 1},
    });
    bool emptyLine = false;
    for (const auto& line : log_->Lines()) emptyLine |= line.text.ends_with("[INFO] ");
    EXPECT_TRUE(emptyLine);
}

TEST_F(SdkJoinLiveHubServerTest, AnchorsNextPushCompletesTheJoin) {
    auto guest = GroupPeer("biz_guest", kGroup);
    Enter(1);
    guest->SendCustom(1, "biz_u1", R"({"cmd":8,"vs":1})", kLiveCmdDesc);
    Settle();
    sdk_->RespondJoinLiveRequest("guest", 1);
    Settle();
    ASSERT_EQ((Strings{"9:1"}), CommandsOnceThere(*guest, 1));

    ASSERT_EQ(0, PushCameraAndMic());
    EXPECT_EQ(1u, CoreCount("StartPublishExternal"));
    EXPECT_EQ(2, sdk_->lm.load());
    ASSERT_TRUE(AdvanceUntil([&] { return JoinRequests() == 0; }));
    EXPECT_FALSE(sdk_->reqLM.load());
    EXPECT_TRUE(sdk_->m_hasComplete.load());
}

TEST_F(SdkJoinLiveHubServerTest, SaveSlaveAgreesAndEnablesJoinLive) {
    auto guest = GroupPeer("biz_guest", kGroup);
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

// ---- A lesson.

// Live messages a listener heard, as texts.
class HeardMessages : public ILiveQuestionEvent {
public:
    void OnReceiveLiveMessage(const char* data, int size, void*) override {
        std::lock_guard<std::mutex> lock(mutex_);
        texts_.emplace_back(data, std::strlen(data));
        sizes_.push_back(size);
    }
    Strings Texts() {
        std::lock_guard<std::mutex> lock(mutex_);
        return texts_;
    }

private:
    std::mutex mutex_;
    Strings texts_;
    std::vector<int> sizes_;
};

// Frames of a pulled stream the client asked for, as "user/stream WxH".
struct PlayedFrames {
    static void OnFrame(const char* userId, const char* streamName, VideoFrame* frame, void* userData) {
        auto* self = static_cast<PlayedFrames*>(userData);
        std::lock_guard<std::mutex> lock(self->mutex);
        self->frames.push_back(std::string(userId) + "/" + streamName + " " + std::to_string(frame->width) + "x" +
                               std::to_string(frame->height));
    }
    size_t Count() {
        std::lock_guard<std::mutex> lock(mutex);
        return frames.size();
    }
    std::mutex mutex;
    Strings frames;
};

TEST_F(SdkJoinLiveHubServerTest, LessonAsTheAnchor) {
    auto viewerAv = avcore::AvCoreHub::Instance().AddPeer("viewer");
    auto guestAv = avcore::AvCoreHub::Instance().AddPeer("guest");
    auto guest = GroupPeer("biz_guest", kGroup);
    auto platform = GroupPeer("administrator", kGroup);
    Enter(1);
    EXPECT_TRUE(avcore::AvCoreHub::Instance().Client().LoggedIn());

    // On air: a viewer in the media room sees the camera.
    ASSERT_EQ(0, viewerAv->Login(kServers, 77));
    ASSERT_EQ(0, viewerAv->Play(55));
    ASSERT_EQ(0, PushCameraAndMic());
    EXPECT_EQ("55", CoreArgs("StartPublishExternal").at(0));
    CameraFrames();
    EXPECT_TRUE(Eventually([&] { return viewerAv->ReceivedOf(avcore::Delivery::Kind::kVideo).size() == 3; }));

    // A live message goes out five times under one id, a second apart; the viewer gets it once.
    sdk_->sendLiveMessage("question 1", 11);
    ASSERT_TRUE(AdvanceUntil([&] { return CoreCount("sendLiveMessage") == 5; }));
    AdvanceBy(3000);
    const auto sends = avcore::AvCoreHub::Instance().CallsOf("sendLiveMessage");
    ASSERT_EQ(5u, sends.size());
    for (const auto& send : sends) EXPECT_EQ(sends[0].args, send.args);
    const auto heard = viewerAv->ReceivedOf(avcore::Delivery::Kind::kLiveMessage);
    ASSERT_EQ(1u, heard.size());
    EXPECT_EQ(std::string("question 1", 11), heard[0].data);

    // A guest asks to join and is taken on the microphone.
    guest->SendCustom(1, "biz_u1", R"({"cmd":8,"vs":1})", kLiveCmdDesc);
    Settle();
    ASSERT_EQ((Strings{"joinRequest:guest:R1"}), events_.Take());
    sdk_->RespondJoinLiveRequest("guest", 1);
    ASSERT_EQ((Strings{"9:1"}), CommandsOnceThere(*guest, 1));

    // The guest publishes, the platform tells the room, and the anchor receives the guest's stream.
    ASSERT_EQ(0, guestAv->Login(kServers, 77));
    ASSERT_EQ(0, guestAv->Publish(56));
    platform->SendCustom(1, "biz_u1",
                         R"({"cmd":1,"vs":1,"uid":"guest","mid":"u1","sn":"s-guest","sid":56,"st":2001,"ss":1,)"
                         R"("di_v2":1})",
                         kLiveCmdDesc);
    Settle();
    EXPECT_EQ((Strings{"update:1:R1:s-guest"}), events_.Take());
    PlayedFrames played;
    ASSERT_EQ(0, sdk_->StartPullStream("s-guest", LIVE_STREAM_TC_ORIGINAL));
    ASSERT_TRUE(sdk_->SetPlayVideoCallback("s-guest", VIDEO_FORMAT_ARGB32, &PlayedFrames::OnFrame, &played));
    Settle();
    EXPECT_EQ("56", CoreArgs("StartPlay").at(0));
    const std::string i420(4 * 2 * 3 / 2, '\x40');
    for (int i = 0; i < 3; ++i) ASSERT_EQ(0, guestAv->SendVideo(56, 4, 2, i420));
    Settle();
    EXPECT_TRUE(Eventually([&] { return played.Count() == 3; }));
    EXPECT_EQ("guest/s-guest 4x2", played.frames.at(0));

    // The lesson ends.
    Outcome left;
    sdk_->leaveRoom(kRoom, left.Fn());
    ASSERT_TRUE(left.Wait());
    Settle();
    EXPECT_EQ((SdkCalls{{0, "leave live room succ"}}), left.Calls());
    EXPECT_FALSE(avcore::AvCoreHub::Instance().Client().LoggedIn());
    EXPECT_FALSE(sdk_->IsRunning());
}

TEST_F(SdkJoinLiveHubServerTest, LessonAsAViewer) {
    auto anchorAv = avcore::AvCoreHub::Instance().AddPeer("anchor");
    ASSERT_EQ(0, anchorAv->Login(kServers, 77));
    ASSERT_EQ(0, anchorAv->Publish(5));
    auto anchor = GroupPeer("biz_anchor", kGroup);
    HeardMessages heard;
    sdk_->SetLiveQuestionCallback(&heard, nullptr);
    // A viewer who may join on the microphone (role 3) in a meeting room: the core library plays the anchor.
    Enter(3, true);
    EXPECT_TRUE(avcore::AvCoreHub::Instance().Client().LoggedIn());
    PlayedFrames played;
    ASSERT_EQ(0, sdk_->StartPullStream("s-anchor", LIVE_STREAM_TC_ORIGINAL));
    ASSERT_TRUE(sdk_->SetPlayVideoCallback("s-anchor", VIDEO_FORMAT_ARGB32, &PlayedFrames::OnFrame, &played));
    Settle();
    const std::string i420(4 * 2 * 3 / 2, '\x40');
    ASSERT_EQ(0, anchorAv->SendVideo(5, 4, 2, i420));
    EXPECT_TRUE(Eventually([&] { return played.Count() == 1; }));

    // The anchor's live message arrives five times under one id and reaches the client once.
    const std::string id(16, '\x2a');
    for (int i = 0; i < 5; ++i) ASSERT_EQ(0, anchorAv->SendLiveMessage(id, "question 1"));
    Settle();
    EXPECT_TRUE(Eventually([&] { return heard.Texts().size() == 1; }));
    EXPECT_EQ((Strings{"question 1"}), heard.Texts());

    // The viewer asks to join, the anchor agrees, and the client starts the guest's join.
    ASSERT_EQ(0, sdk_->RequestJoinLive());
    ASSERT_EQ((Strings{"8"}), CommandsOnceThere(*anchor, 1));
    anchor->SendCustom(1, "biz_u1", R"({"cmd":9,"vs":1,"a":1})", kLiveCmdDesc);
    Settle();
    sdk_->StartSlaveJoinLive();
    ASSERT_TRUE(Eventually([&] {
        Settle();
        return CoreCount("LoginRoom") == 1;
    }));
    Settle();
    EXPECT_EQ((Strings{"77", "55", "2", "2"}), CoreArgs("LoginRoom"));
    EXPECT_EQ((Strings{"joinRespond:1:anchor"}), events_.Take());

    // On the microphone: the anchor plays the guest's stream.
    ASSERT_EQ(0, anchorAv->Play(55));
    ASSERT_EQ(0, PushCameraAndMic());
    CameraFrames();
    EXPECT_TRUE(Eventually([&] { return anchorAv->ReceivedOf(avcore::Delivery::Kind::kVideo).size() == 3; }));

    Outcome left;
    sdk_->leaveRoom(kRoom, left.Fn());
    ASSERT_TRUE(left.Wait());
    Settle();
    EXPECT_EQ((SdkCalls{{0, "leave live room succ"}}), left.Calls());
}

}  // namespace
